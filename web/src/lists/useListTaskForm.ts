// The state of a task kind's add and edit form. A Grocery item is always a one-time, Medium item of today.
import { useEffect, useState, type FormEvent } from "react";
import type { CategoryTaskFields } from "../planner/operations";
import type { DateKey } from "../store/dates";
import type { Task } from "../store/tasks";
import { editedFields, initialListTaskForm, listTaskFormOf, type ListTaskForm } from "./listTaskForm";

export interface UseListTaskFormOptions {
  category: string;
  /** The kind's tasks. */
  mine: Task[];
  today: DateKey;
  updateTask: (id: string, fields: Partial<Omit<Task, "id">>) => void;
  addCategoryTask: (category: string, fields: CategoryTaskFields) => void;
}

export function useListTaskForm({ category, mine, today, updateTask, addCategoryTask }: UseListTaskFormOptions) {
  const [formOpen, setFormOpen] = useState(false);
  const [editingId, setEditingId] = useState<string | null>(null);
  const [listTaskForm, setForm] = useState<ListTaskForm>(() => initialListTaskForm(today));

  // The task being edited left the list: the form adds again.
  useEffect(() => {
    if (editingId && !mine.some((t) => t.id === editingId)) setEditingId(null);
  }, [editingId, mine]);

  const set = (fields: Partial<ListTaskForm>) => setForm((f) => ({ ...f, ...fields }));
  const resetListTaskForm = () => {
    setEditingId(null);
    setForm(initialListTaskForm(today));
    setFormOpen(false);
  };
  const startEditListTask = (t: Task) => {
    setForm(listTaskFormOf(t));
    setEditingId(t.id);
    setFormOpen(true);
  };
  const submitListTask = (e: FormEvent) => {
    e.preventDefault();
    const name = listTaskForm.name.trim();
    if (!name) return;
    if (editingId && mine.some((t) => t.id === editingId)) {
      updateTask(editingId, editedFields(listTaskForm, name, today));
    } else {
      const grocery = category === "Grocery" ? { frequency: "One-time", urgency: "Medium", startDate: today } : {};
      addCategoryTask(category, { ...listTaskForm, ...grocery });
    }
    resetListTaskForm();
  };

  return {
    formOpen,
    openForm: () => setFormOpen(true),
    editingId,
    listTaskForm,
    set,
    resetListTaskForm,
    startEditListTask,
    submitListTask,
  };
}

export type ListTaskFormState = ReturnType<typeof useListTaskForm>;
