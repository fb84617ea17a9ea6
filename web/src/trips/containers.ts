// What the trips and events screen derives from its containers and tasks: date order, the day
// distance, and the linked tasks in their order. A missing date is "no date", never an error.
import { daysFromToday, formatShortDate, type DateKey } from "../store/dates";
import { isCompletedOn, type Task } from "../store/tasks";
import type { Event, Trip } from "../store/mappers";

export type ContainerMode = "trip" | "event";
export type Container = Trip | Event;

export const modeInfo = {
  trip: { kind: "Travel", singular: "Trip", link: "tripId", placeholder: "e.g. Lisbon" },
  event: { kind: "Events", singular: "Event", link: "eventId", placeholder: "e.g. Sam's Birthday" },
} as const;

const isDateKey = (v: unknown): v is DateKey => typeof v === "string" && /^\d{4}-\d{2}-\d{2}$/.test(v);

/** The trip's start date or the event's date, or null when it has none. */
export function containerDate(c: Container): DateKey | null {
  const d = "startDate" in c ? c.startDate : (c as Event).date;
  return isDateKey(d) ? d : null;
}

/** Earliest first, compared as text; equal dates keep their order; undated last. */
export function sortContainers<C extends Container>(list: readonly C[]): C[] {
  return [...list].sort((a, b) => {
    const x = containerDate(a) ?? "";
    const y = containerDate(b) ?? "";
    if (x === y) return 0;
    if (!x) return 1;
    if (!y) return -1;
    return x < y ? -1 : 1;
  });
}

export function dayDistance(c: Container, today: DateKey): number | null {
  const d = containerDate(c);
  return d === null ? null : daysFromToday(d, today);
}

/** The list row's countdown: "12d away", "Today", "Past"; empty without a date. */
export function listCountdown(d: number | null): string {
  if (d === null) return "";
  return d > 0 ? `${d}d away` : d === 0 ? "Today" : "Past";
}

/** The detail's countdown: "12 days away", "Today", "3 days ago"; empty without a date. */
export function detailCountdown(d: number | null): string {
  if (d === null) return "";
  return d > 0 ? `${d} days away` : d === 0 ? "Today" : `${-d} days ago`;
}

export const shortDateOf = (c: Container): string => {
  const d = containerDate(c);
  return d === null ? "" : formatShortDate(d);
};

const urgencyRank: Record<string, number> = { High: 0, Medium: 1, Low: 2 };

/** A linked task is judged on its own start date (today's when it has none). */
export const linkedDay = (t: Task, today: DateKey): DateKey => (isDateKey(t.startDate) ? t.startDate : today);
export const linkedDone = (t: Task, today: DateKey): boolean => isCompletedOn(t, linkedDay(t, today));

/** The container's tasks: open before done, then High to Low, ties in task-list order. */
export function linkedTasks(tasks: readonly Task[], mode: ContainerMode, id: string, today: DateKey): Task[] {
  const link = modeInfo[mode].link;
  return tasks
    .filter((t) => t[link] === id)
    .map((t, i) => ({ t, i, done: linkedDone(t, today) ? 1 : 0, rank: urgencyRank[t.urgency] ?? 3 }))
    .sort((a, b) => a.done - b.done || a.rank - b.rank || a.i - b.i)
    .map((x) => x.t);
}
