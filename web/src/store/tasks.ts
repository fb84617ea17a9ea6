// The task record, its value tables and the two rules every list asks:
// whether a task falls on a day, and whether it is done on it.

import { type DateKey, dayOfMonth, daysBetween, monthsBetween, weekdayOf } from "./dates";

export const defaultCategories: readonly string[] = ["Self-Care", "Business", "Home", "Personal", "Health"];

export const urgencies = ["Low", "Medium", "High"] as const;
export type Urgency = (typeof urgencies)[number];

export const urgencyColors: Readonly<Record<Urgency, string>> = {
  High: "#C4674A",
  Medium: "#C9A576",
  Low: "#7C9470",
};

export const frequencies = ["One-time", "Daily", "Weekly", "Every Other Day", "Monthly", "Seasonal"] as const;
export type Frequency = (typeof frequencies)[number];

export const defaultFrequencies: readonly Frequency[] = ["One-time", "Daily", "Weekly"];

export interface Task {
  id: string;
  name: string;
  category: string;
  /** One of `urgencies`; kept as text since stored rows may hold anything. */
  urgency: string;
  /** One of `frequencies`; any other value falls on no day. */
  frequency: string;
  /** First day (the only day of a one-time task). A task without one is never scheduled. */
  startDate: DateKey;
  /** "HH:MM" or empty text. */
  dueTime: string;
  completedDates: DateKey[];
  tag: string;
  workoutType: string;
  exerciseType: string;
  /** Minutes as typed or as stored; empty text when none. */
  durationMin: string | number;
  tripId: string | null;
  eventId: string | null;
  /** Positive whole number for a counted task, else null. */
  targetCount: number | null;
  progress: Record<DateKey, number>;
  /** Set by the backend when a share recipient completes the task; never written by the client. */
  completedBy: Record<DateKey, string>;
}

export type NewId = () => string;
export const randomId: NewId = () => crypto.randomUUID();

/** What a new task is made of; the rest of the record starts empty. */
export interface NewTaskFields {
  name: string;
  category: string;
  urgency: string;
  frequency: string;
  /** Blank or absent: today. */
  startDate?: DateKey;
  dueTime?: string;
  tag?: string;
  workoutType?: string;
  exerciseType?: string;
  durationMin?: string | number;
  tripId?: string | null;
  eventId?: string | null;
  targetCount?: number | null;
}

/** A new task record, its name trimmed, with no completions or progress. */
export function newTask(fields: NewTaskFields, today: DateKey, newId: NewId = randomId): Task {
  return {
    id: newId(),
    name: fields.name.trim(),
    category: fields.category,
    urgency: fields.urgency,
    frequency: fields.frequency,
    startDate: fields.startDate || today,
    dueTime: fields.dueTime ?? "",
    completedDates: [],
    tag: fields.tag ?? "",
    workoutType: fields.workoutType ?? "",
    exerciseType: fields.exerciseType ?? "",
    durationMin: fields.durationMin ?? "",
    tripId: fields.tripId ?? null,
    eventId: fields.eventId ?? null,
    targetCount: fields.targetCount ?? null,
    progress: {},
    completedBy: {},
  };
}

/** The task falls on day `d`. */
export function isScheduledOn(task: Pick<Task, "startDate" | "frequency">, d: DateKey): boolean {
  const start = task.startDate;
  if (typeof start !== "string" || start === "" || typeof d !== "string") return false;
  if (d < start) return false;
  switch (task.frequency) {
    case "One-time":
      return d === start;
    case "Daily":
      return true;
    case "Weekly":
      return weekdayOf(d) === weekdayOf(start);
    case "Every Other Day":
      return daysBetween(start, d) % 2 === 0;
    case "Monthly":
      return dayOfMonth(d) === dayOfMonth(start);
    case "Seasonal":
      return monthsBetween(start, d) % 3 === 0 && dayOfMonth(d) === dayOfMonth(start);
    default:
      return false;
  }
}

/** The day is among the task's completion dates (whether or not it is scheduled then). */
export function isCompletedOn(task: Pick<Task, "completedDates">, d: DateKey): boolean {
  return Array.isArray(task.completedDates) && task.completedDates.includes(d);
}

/** A counted task has a positive target. */
export function isCounted(task: Pick<Task, "targetCount">): boolean {
  return typeof task.targetCount === "number" && task.targetCount > 0;
}
