// The add and edit form of a task kind's list: its fields as text, from a task and back.
import type { DateKey } from "../store/dates";
import type { Task } from "../store/tasks";

export interface ListTaskForm {
  name: string;
  urgency: string;
  frequency: string;
  startDate: string;
  dueTime: string;
  tag: string;
  workoutType: string;
  exerciseType: string;
  durationMin: string;
  targetCount: string;
}

export const initialListTaskForm = (today: string): ListTaskForm => ({
  name: "",
  urgency: "Medium",
  frequency: "One-time",
  startDate: today,
  dueTime: "",
  tag: "",
  workoutType: "General",
  exerciseType: "Other",
  durationMin: "",
  targetCount: "",
});

export const listTaskFormOf = (t: Task): ListTaskForm => ({
  name: t.name,
  urgency: t.urgency,
  frequency: t.frequency,
  startDate: t.startDate,
  dueTime: t.dueTime || "",
  tag: t.tag || "",
  workoutType: t.workoutType || "General",
  exerciseType: t.exerciseType || "Other",
  durationMin: t.durationMin === null || t.durationMin === undefined ? "" : String(t.durationMin),
  targetCount: t.targetCount ? String(t.targetCount) : "",
});

/** The fields an edit stores: the name trimmed, and a target count only when it is a whole number above 0. */
export function editedFields(form: ListTaskForm, name: string, today: DateKey): Partial<Omit<Task, "id">> {
  const target = Number(form.targetCount);
  return {
    name,
    urgency: form.urgency,
    frequency: form.frequency,
    startDate: form.startDate || today,
    dueTime: form.dueTime || "",
    tag: form.tag || "",
    workoutType: form.workoutType || "",
    exerciseType: form.exerciseType || "",
    durationMin: form.durationMin || "",
    targetCount: form.targetCount.trim() === "" || !Number.isInteger(target) || target <= 0 ? null : target,
  };
}
