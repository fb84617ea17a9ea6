// Stand-ins for the planner's date keys and task record, kept to the same names and shapes so
// that the planner modules replace them one for one.

export type DateKey = string;

export function todayKey(now: Date = new Date()): DateKey {
  const y = now.getFullYear();
  const m = String(now.getMonth() + 1).padStart(2, "0");
  const d = String(now.getDate()).padStart(2, "0");
  return `${y}-${m}-${d}`;
}

export function resolvedTimeZone(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || "UTC";
  } catch {
    return "UTC";
  }
}

export const defaultCategories: readonly string[] = ["Self-Care", "Business", "Home", "Personal", "Health"];

export interface Task {
  id: string;
  name: string;
  category: string;
  urgency: string;
  frequency: string;
  startDate: DateKey;
  dueTime: string;
  completedDates: DateKey[];
  tag: string;
  workoutType: string;
  exerciseType: string;
  durationMin: string | number;
  tripId: string | null;
  eventId: string | null;
  targetCount: number | null;
  progress: Record<DateKey, number>;
  completedBy: Record<DateKey, string>;
}
