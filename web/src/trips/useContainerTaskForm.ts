// The form that adds a task to the open trip or event, or edits one of its tasks.
import { useState, type FormEvent } from "react";
import type { CategoryTaskFields } from "../planner/operations";
import type { DateKey } from "../store/dates";
import type { Task } from "../store/tasks";
import { modeInfo, type Container, type ContainerMode } from "./containers";

export interface ContainerTaskForm {
  name: string;
  urgency: string;
  frequency: string;
  startDate: string;
  dueTime: string;
}

const freshTaskForm = (today: string): ContainerTaskForm => ({
  name: "",
  urgency: "Medium",
  frequency: "One-time",
  startDate: today,
  dueTime: "",
});

export interface UseContainerTaskFormOptions {
  mode: ContainerMode;
  today: DateKey;
  updateTask: (id: string, fields: Partial<Omit<Task, "id">>) => void;
  addCategoryTask: (category: string, fields: CategoryTaskFields) => void;
}

export function useContainerTaskForm({ mode, today, updateTask, addCategoryTask }: UseContainerTaskFormOptions) {
  const [taskFormOpen, setTaskFormOpen] = useState(false);
  const [editingId, setEditingId] = useState<string | null>(null);
  const [taskForm, setTaskForm] = useState<ContainerTaskForm>(() => freshTaskForm(today));
  const info = modeInfo[mode];

  const closeTaskForm = () => {
    setEditingId(null);
    setTaskForm(freshTaskForm(today));
    setTaskFormOpen(false);
  };

  const editTask = (t: Task) => {
    setTaskForm({
      name: t.name,
      urgency: t.urgency,
      frequency: t.frequency,
      startDate: t.startDate,
      dueTime: t.dueTime ?? "",
    });
    setEditingId(t.id);
    setTaskFormOpen(true);
  };

  const submitTaskForm = (e: FormEvent, open: Container) => {
    e.preventDefault();
    if (!taskForm.name.trim()) return;
    if (editingId) {
      updateTask(editingId, {
        name: taskForm.name.trim(),
        urgency: taskForm.urgency,
        frequency: taskForm.frequency,
        startDate: taskForm.startDate || today,
        dueTime: taskForm.dueTime,
      });
    } else {
      addCategoryTask(info.kind, { ...taskForm, [info.link]: open.id });
    }
    closeTaskForm();
  };

  return {
    taskFormOpen,
    openTaskForm: () => setTaskFormOpen(true),
    editingId,
    taskForm,
    setTaskForm,
    closeTaskForm,
    editTask,
    submitTaskForm,
  };
}

export type ContainerTaskFormState = ReturnType<typeof useContainerTaskForm>;
