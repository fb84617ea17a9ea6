// The shared list's items as shown: each on its reference day, open ones first.
import { isCompletedOn, type Task } from "../store/tasks";

export function referenceDateOf(task: Pick<Task, "frequency" | "startDate">, today: string): string {
  return task.frequency === "One-time" ? task.startDate : today;
}

/** The task with `day` done or open as `done` asks, as the backend's procedure sets it. */
export function toggledItem(task: Task, day: string, viewer: string, done: boolean): Task {
  const had = task.completedDates.includes(day);
  if (had === done) return task;
  const completedBy = { ...task.completedBy };
  if (done) completedBy[day] = viewer;
  else delete completedBy[day];
  return {
    ...task,
    completedDates: done ? [...task.completedDates, day] : task.completedDates.filter((d) => d !== day),
    completedBy,
  };
}

export interface ShownItem {
  t: Task;
  day: string;
  done: boolean;
}

/** Open items first, each group in the stored order. */
export function shownItems(items: readonly Task[], today: string): ShownItem[] {
  return items
    .map((t, i) => ({ t, i, day: referenceDateOf(t, today) }))
    .map((r) => ({ ...r, done: isCompletedOn(r.t, r.day) }))
    .sort((a, b) => Number(a.done) - Number(b.done) || a.i - b.i)
    .map(({ t, day, done }) => ({ t, day, done }));
}
