// Task operations: pure list-to-list functions that App applies through an
// updater on its task list (setTasks((prev) => toggleComplete(prev, id, day))).
// A record that an operation does not change is returned as the same object,
// and a list with no change is returned as the same array, so the sync writes
// only what really changed.

import type { DateKey } from "../store/dates";
import { type NewId, type NewTaskFields, type Task, isCounted, newTask, randomId } from "../store/tasks";

/** Replace the task with `id` by `change(task)`; the same array when nothing changed. */
function replaceTask(tasks: Task[], id: string, change: (task: Task) => Task): Task[] {
  let changed = false;
  const next = tasks.map((task) => {
    if (task.id !== id) return task;
    const updated = change(task);
    if (updated !== task) changed = true;
    return updated;
  });
  return changed ? next : tasks;
}

const dates = (task: Task): DateKey[] => (Array.isArray(task.completedDates) ? task.completedDates : []);

/** Remove the day from the task's completion dates if present, else append it. */
export function toggleComplete(tasks: Task[], id: string, day: DateKey): Task[] {
  return replaceTask(tasks, id, (task) => {
    const done = dates(task);
    return {
      ...task,
      completedDates: done.includes(day) ? done.filter((d) => d !== day) : [...done, day],
    };
  });
}

export function deleteTask(tasks: Task[], id: string): Task[] {
  const next = tasks.filter((task) => task.id !== id);
  return next.length === tasks.length ? tasks : next;
}

/** Shallow merge of `fields` into the task; completions and progress survive. */
export function updateTask(tasks: Task[], id: string, fields: Partial<Omit<Task, "id">>): Task[] {
  return replaceTask(tasks, id, (task) => {
    const keys = Object.keys(fields) as (keyof typeof fields)[];
    if (keys.every((k) => Object.is(task[k], fields[k]))) return task;
    return { ...task, ...fields, id: task.id };
  });
}

/** Counted progress of one day, clamped to 0..targetCount; completes or reopens the day. */
export function incrementTaskProgress(tasks: Task[], id: string, day: DateKey, delta: number): Task[] {
  return replaceTask(tasks, id, (task) => {
    if (!isCounted(task)) return task;
    const target = task.targetCount as number;
    const progress = task.progress ?? {};
    const current = progress[day] ?? 0;
    const next = Math.min(target, Math.max(0, current + delta));
    const done = dates(task);
    const has = done.includes(day);
    const reached = next >= target;
    const completedDates = reached && !has ? [...done, day] : !reached && has ? done.filter((d) => d !== day) : done;
    if (next === current && completedDates === done) return task;
    return { ...task, completedDates, progress: { ...progress, [day]: next } };
  });
}

/** The Today screen's task form. `targetCount` is the count input's text. */
export interface TaskForm extends Pick<Task, "name" | "category" | "urgency" | "frequency" | "startDate" | "dueTime"> {
  targetCount: string;
}

export function initialTaskForm(today: DateKey): TaskForm {
  return {
    name: "",
    category: "Personal",
    urgency: "Medium",
    frequency: "One-time",
    startDate: today,
    dueTime: "",
    targetCount: "",
  };
}

/** The form after a task was added: same category, everything else fresh. */
export function resetTaskForm(form: TaskForm, today: DateKey): TaskForm {
  return { ...initialTaskForm(today), category: form.category };
}

/** The count text as a positive whole number, or null when empty or not a count. */
export function parseTargetCount(text: string | number | null | undefined): number | null {
  if (text === null || text === undefined || String(text).trim() === "") return null;
  const n = Number(text);
  return Number.isInteger(n) && n > 0 ? n : null;
}

/** A new task from the Today form, or null when the name is blank. */
export function taskFromForm(form: TaskForm, today: DateKey, newId: NewId = randomId): Task | null {
  if (!form.name.trim()) return null;
  const { name, category, urgency, frequency, startDate, dueTime } = form;
  return newTask(
    { name, category, urgency, frequency, startDate, dueTime, targetCount: parseTargetCount(form.targetCount) },
    today,
    newId,
  );
}

/** A list kind's task: the kind gives the category; the target may still be the form's text. */
export type CategoryTaskFields = Omit<NewTaskFields, "category" | "targetCount"> & {
  targetCount?: number | string | null;
};

/** A new task in a list kind, a trip or an event. Callers refuse an empty name. */
export function newCategoryTask(
  category: string,
  fields: CategoryTaskFields,
  today: DateKey,
  newId: NewId = randomId,
): Task {
  return newTask(
    { ...fields, name: fields.name ?? "", category, targetCount: parseTargetCount(fields.targetCount) },
    today,
    newId,
  );
}

export function addCategoryTask(
  tasks: Task[],
  category: string,
  fields: CategoryTaskFields,
  today: DateKey,
  newId: NewId = randomId,
): Task[] {
  return [...tasks, newCategoryTask(category, fields, today, newId)];
}

/**
 * Add the draft to the categories. `selected` is the name to make the form's
 * category, or null when nothing was added (empty or already there).
 */
export function addCategory(categories: string[], draft: string): { categories: string[]; selected: string | null } {
  const name = draft.trim();
  if (!name || categories.includes(name)) return { categories, selected: null };
  return { categories: [...categories, name], selected: name };
}

/** Finished one-time tasks of past days: completed on their own date, dated before today. */
export function tasksToAutoClear(tasks: Task[], today: DateKey): Task[] {
  return tasks.filter(
    (t) => t.frequency === "One-time" && !!t.startDate && t.startDate < today && dates(t).includes(t.startDate),
  );
}

/** The list without those tasks; the same array when there are none. */
export function autoClear(tasks: Task[], today: DateKey): Task[] {
  const gone = new Set(tasksToAutoClear(tasks, today).map((t) => t.id));
  return gone.size === 0 ? tasks : tasks.filter((t) => !gone.has(t.id));
}
