// Which task the Today form edits, if any: opening a task in it, and saving or adding on submit.
import { useState, type FormEvent } from "react";
import type { DateKey } from "../store/dates";
import type { Task } from "../store/tasks";
import { parseTargetCount } from "./operations";
import { usePlannerState } from "./usePlanner";

export function useTaskEditor(today: DateKey) {
  const { form, setForm, setShowForm, updateTask, addTask } = usePlannerState();
  const [editingTaskId, setEditingTaskId] = useState<string | null>(null);

  const startEditTask = (task: Task) => {
    setForm({
      name: task.name,
      category: task.category,
      urgency: task.urgency,
      frequency: task.frequency,
      startDate: task.startDate,
      dueTime: task.dueTime || "",
      targetCount: task.targetCount ? String(task.targetCount) : "",
    });
    setEditingTaskId(task.id);
    setShowForm(true);
  };

  const cancelTaskForm = () => {
    setEditingTaskId(null);
    setShowForm(false);
  };

  const submitTaskForm = (e: FormEvent<HTMLFormElement>) => {
    e.preventDefault();
    if (!form.name.trim()) return;
    // A count that is not a positive whole number is refused, as the input's own rules do.
    if (form.targetCount.trim() !== "" && parseTargetCount(form.targetCount) === null) {
      e.currentTarget.reportValidity?.();
      return;
    }
    if (editingTaskId) {
      updateTask(editingTaskId, {
        name: form.name.trim(),
        category: form.category,
        urgency: form.urgency,
        frequency: form.frequency,
        startDate: form.startDate || today,
        dueTime: form.dueTime,
        targetCount: parseTargetCount(form.targetCount),
      });
      setForm((f) => ({ ...f, name: "" }));
      cancelTaskForm();
    } else {
      addTask(e);
    }
  };

  return { editingTaskId, startEditTask, cancelTaskForm, submitTaskForm };
}

export type TaskEditor = ReturnType<typeof useTaskEditor>;
