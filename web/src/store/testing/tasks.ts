// Small task factory for tests.
import type { Task } from "../tasks";

let seq = 0;

export function makeTask(fields: Partial<Task> = {}): Task {
  seq += 1;
  return {
    id: `t${seq}`,
    name: `Task ${seq}`,
    category: "Personal",
    urgency: "Medium",
    frequency: "One-time",
    startDate: "2026-03-01",
    dueTime: "",
    completedDates: [],
    tag: "",
    workoutType: "",
    exerciseType: "",
    durationMin: "",
    tripId: null,
    eventId: null,
    targetCount: null,
    progress: {},
    completedBy: {},
    ...fields,
  };
}
