// The ten list kinds and the rules and figures that differ by kind. Everything is computed from the
// tasks in memory; a kind's tasks are those whose category is its key, in the task list's order.
import {
  BookMarked,
  BookOpen,
  Briefcase,
  Dumbbell,
  Home,
  PartyPopper,
  Pill,
  Plane,
  ShoppingCart,
  UtensilsCrossed,
  type LucideIcon,
} from "lucide-react";
import { addDays, daysFromToday, todayKey, type DateKey } from "../store/dates";
import { dateKeyHash } from "../planner/stats";
import {
  defaultFrequencies,
  isCompletedOn,
  isScheduledOn,
  type Frequency,
  type Task,
  type Urgency,
} from "../store/tasks";

export interface ListKind {
  key: string;
  icon: LucideIcon;
  desc: string;
}

export const listKinds: readonly ListKind[] = [
  {
    key: "Workout",
    icon: Dumbbell,
    desc: "Training splits, recovery days, and movement goals — kept alongside everything else you're running.",
  },
  { key: "Food", icon: UtensilsCrossed, desc: "Meal prep and nutrition goals, without a separate app to check." },
  {
    key: "Grocery",
    icon: ShoppingCart,
    desc: "A real shopping list — quick-add items, check them off at the store, clear the cart when you're done.",
  },
  {
    key: "Medication",
    icon: Pill,
    desc: "Doses to remember, tracked like everything else — set a daily count for anything you take more than once a day.",
  },
  { key: "Business", icon: Briefcase, desc: "Client work, launches, and admin — the operator's list." },
  {
    key: "Home",
    icon: Home,
    desc: "Cleaning rotations, maintenance reminders, and seasonal to-dos for the space you live in.",
  },
  { key: "Travel", icon: Plane, desc: "Packing lists, pre-trip prep, and itinerary tasks for wherever you're headed." },
  {
    key: "Study",
    icon: BookOpen,
    desc: "Course deadlines, reading goals, and skill-building habits, tracked like everything else.",
  },
  {
    key: "Events",
    icon: PartyPopper,
    desc: "Weddings, parties, launches — countdown-style tasks for the thing you're planning.",
  },
  { key: "Reading", icon: BookMarked, desc: "Just books — what you're reading now, and what's next." },
];

export const listKindOf = (key: string): ListKind | undefined => listKinds.find((k) => k.key === key);

export const kcalPerMinute: Readonly<Record<string, number>> = {
  Running: 11,
  Weights: 6,
  "HIIT Circuit": 12,
  Yoga: 3,
  Walking: 4,
  Cycling: 8,
  Other: 6,
};
export const exerciseTypes: readonly string[] = Object.keys(kcalPerMinute);
export const workoutTypes: readonly string[] = ["General", "High-Intensity", "Recovery"];
export const workoutFrequencies: readonly Frequency[] = ["One-time", "Daily", "Every Other Day", "Weekly"];
export const homeFrequencies: readonly Frequency[] = ["One-time", "Daily", "Weekly", "Monthly", "Seasonal"];

export const tagLabels: Readonly<Record<string, string>> = {
  Business: "Project",
  Study: "Subject",
  Home: "Room / Area",
  Grocery: "Quantity",
  Medication: "Dosage / notes",
};

export const healthyFoods: readonly string[] = [
  "Spinach",
  "Blueberries",
  "Greek yogurt",
  "Salmon",
  "Avocado",
  "Sweet potatoes",
  "Almonds",
  "Broccoli",
  "Chicken breast",
  "Oats",
  "Eggs",
  "Bell peppers",
  "Lentils",
  "Bananas",
];

/** The frequencies a kind's form offers; Grocery shows none. */
export function frequenciesFor(kind: string): readonly Frequency[] {
  if (kind === "Grocery") return [];
  if (kind === "Workout") return workoutFrequencies;
  if (kind === "Home") return homeFrequencies;
  return defaultFrequencies;
}

export const tasksOfKind = (tasks: readonly Task[], kind: string): Task[] => tasks.filter((t) => t.category === kind);

/** The day a list row shows and toggles: a one-time task's own date, else today. */
export function listRowDate(task: Pick<Task, "frequency" | "startDate">, today: DateKey = todayKey()): DateKey {
  return task.frequency === "One-time" ? task.startDate : today;
}

/** "High" for a Business one-time task due today or tomorrow; the stored urgency otherwise. */
export function effectiveUrgency(
  task: Pick<Task, "frequency" | "startDate" | "urgency">,
  kind: string,
  today: DateKey = todayKey(),
): string {
  if (kind === "Business" && task.frequency === "One-time" && task.urgency !== "High" && task.startDate) {
    const d = daysFromToday(task.startDate, today);
    if (d === 0 || d === 1) return "High";
  }
  return task.urgency;
}

/** Minutes as a number, or null unless a finite number above 0. */
export function minutesOf(duration: string | number | null | undefined): number | null {
  if (duration === null || duration === undefined || String(duration).trim() === "") return null;
  const n = Number(duration);
  return Number.isFinite(n) && n > 0 ? n : null;
}

export const kcalRate = (exerciseType: string): number =>
  Object.prototype.hasOwnProperty.call(kcalPerMinute, exerciseType) ? kcalPerMinute[exerciseType] : kcalPerMinute.Other;

/** A row's own estimate, or null without a usable duration. */
export function rowKcal(task: Pick<Task, "exerciseType" | "durationMin">): number | null {
  const minutes = minutesOf(task.durationMin);
  return minutes === null ? null : Math.round(kcalRate(task.exerciseType) * minutes);
}

function weekMinutes(tasks: readonly Task[], today: DateKey, perTask: (t: Task, minutes: number) => number): number {
  let sum = 0;
  for (let back = -6; back <= 0; back += 1) {
    const day = addDays(today, back);
    for (const t of tasks) {
      const minutes = minutesOf(t.durationMin);
      if (minutes !== null && isScheduledOn(t, day) && isCompletedOn(t, day)) sum += perTask(t, minutes);
    }
  }
  return sum;
}

export function weekKcal(tasks: readonly Task[], kind: string, today: DateKey = todayKey()): number {
  if (kind !== "Workout") return 0;
  return Math.round(weekMinutes(tasks, today, (t, m) => kcalRate(t.exerciseType) * m));
}

export function weekStudyHours(tasks: readonly Task[], kind: string, today: DateKey = todayKey()): number {
  if (kind !== "Study") return 0;
  return Math.round((weekMinutes(tasks, today, (_t, m) => m) / 60) * 10) / 10;
}

const norm = (name: string): string => (name ?? "").trim().toLowerCase();

/**
 * The Food name completed four or more times as a one-time task in the last ten days, unless it was
 * dismissed or a Daily Food task of that name exists already.
 */
export function foodHabitSuggestion(
  tasks: readonly Task[],
  dismissed: readonly string[],
  today: DateKey = todayKey(),
): { name: string; count: number } | null {
  const counts = new Map<string, number>();
  for (const t of tasks) {
    if (t.category !== "Food" || t.frequency !== "One-time" || !t.startDate) continue;
    if (daysFromToday(t.startDate, today) < -10 || !isCompletedOn(t, t.startDate)) continue;
    const key = norm(t.name);
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  let best: string | null = null;
  let bestCount = 0;
  for (const [name, count] of counts) {
    if (count > bestCount) {
      best = name;
      bestCount = count;
    }
  }
  if (best === null || bestCount < 4 || dismissed.some((d) => norm(d) === best)) return null;
  const food = tasks.filter((t) => t.category === "Food");
  if (food.some((t) => t.frequency === "Daily" && norm(t.name) === best)) return null;
  const first = food.find((t) => norm(t.name) === best);
  return { name: first ? first.name : best, count: bestCount };
}

export function grocerySuggestions(key: DateKey, n: number): string[] {
  const start = dateKeyHash(key) % healthyFoods.length;
  return Array.from({ length: n }, (_, i) => healthyFoods[(start + i) % healthyFoods.length]);
}

export function groceryAddOns(tasks: readonly Task[], kind: string, today: DateKey = todayKey()): string[] {
  if (kind !== "Grocery") return [];
  const onList = new Set(tasks.filter((t) => t.category === "Grocery").map((t) => norm(t.name)));
  return grocerySuggestions(today, 4).filter((food) => !onList.has(food.toLowerCase()));
}

export const urgencyRank = (u: string): number => (u === "High" ? 0 : u === "Medium" ? 1 : u === "Low" ? 2 : 3);
export type { Urgency };
