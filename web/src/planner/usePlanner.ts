// The planner's state and operations: task operations on App's task list, the Today screen's
// form and choices, the calendar's mode, the derived figures, the celebration and auto-clear.
import { useEffect, useMemo, useRef, useState, type Dispatch, type FormEvent, type SetStateAction } from "react";
import { computeWeekKeys, type DateKey } from "../store/dates";
import * as ops from "./operations";
import { initialTaskForm, type CategoryTaskFields, type TaskForm } from "./operations";
import { celebrationStep, nudgeText as pickNudgeText, plannerFigures, tasksOn } from "./stats";
import { defaultCategories, type Task } from "../store/tasks";
import { stateContext } from "../ui/stateContext";

export type CalendarMode = "weekly" | "monthly";

export interface UsePlannerOptions {
  tasks: Task[];
  setTasks: Dispatch<SetStateAction<Task[]>>;
  today: DateKey;
  loaded: boolean;
  autoClearCompleted: boolean;
}

export function usePlanner({ tasks, setTasks, today, loaded, autoClearCompleted }: UsePlannerOptions) {
  // The calendar keeps the week the window opened in.
  const [weekKeys] = useState(() => computeWeekKeys(today));
  const [categories, setCategories] = useState<string[]>(() => [...defaultCategories]);
  const [newCategoryDraft, setNewCategoryDraft] = useState("");
  const [showAddCategory, setShowAddCategory] = useState(false);
  const [selectedDate, setSelectedDate] = useState(today);
  const [calendarMode, setCalendarMode] = useState<CalendarMode>("weekly");
  const [showForm, setShowForm] = useState(false);
  const [form, setForm] = useState<TaskForm>(() => initialTaskForm(today));
  const [bannerDismissed, setBannerDismissed] = useState(false);
  const [showCelebration, setShowCelebration] = useState(false);
  const [nudgeDismissed, setNudgeDismissed] = useState(false);
  const [nudgeText] = useState(() => pickNudgeText());

  // Task operations build on the latest list, so several started together all apply.
  const toggleComplete = (id: string, day: DateKey) => setTasks((prev) => ops.toggleComplete(prev, id, day));
  const deleteTask = (id: string) => setTasks((prev) => ops.deleteTask(prev, id));
  const updateTask = (id: string, fields: Partial<Omit<Task, "id">>) =>
    setTasks((prev) => ops.updateTask(prev, id, fields));
  const incrementTaskProgress = (id: string, day: DateKey, delta: number) =>
    setTasks((prev) => ops.incrementTaskProgress(prev, id, day, delta));
  const addCategoryTask = (category: string, fields: CategoryTaskFields) =>
    setTasks((prev) => ops.addCategoryTask(prev, category, fields, today));
  const addTask = (e?: FormEvent) => {
    e?.preventDefault();
    const task = ops.taskFromForm(form, today);
    if (!task) return;
    setTasks((prev) => [...prev, task]);
    setForm(ops.resetTaskForm(form, today));
    setShowForm(false);
  };
  const addCategory = () => {
    const { categories: next, selected } = ops.addCategory(categories, newCategoryDraft);
    if (selected) {
      setCategories(next);
      setForm((f) => ({ ...f, category: selected }));
    }
    setNewCategoryDraft("");
    setShowAddCategory(false);
  };
  const applyCategories = (stored: string[] | undefined) => {
    if (stored !== undefined) setCategories(stored.length ? stored : [...defaultCategories]);
  };

  const figures = useMemo(() => plannerFigures(tasks, today), [tasks, today]);
  const tasksToday = useMemo(() => tasksOn(tasks, selectedDate), [tasks, selectedDate]);

  // All-done celebration: once when today's tasks are all done, re-armed when one opens again.
  const celebratedRef = useRef(false);
  const todayCount = figures.tasksTodayReal.length;
  useEffect(() => {
    const step = celebrationStep(celebratedRef.current, todayCount, figures.openTodayCount);
    celebratedRef.current = step.celebrated;
    if (step.show) setShowCelebration(true);
  }, [todayCount, figures.openTodayCount]);

  // Auto-clear of finished one-time tasks of past days.
  useEffect(() => {
    if (!loaded || !autoClearCompleted) return;
    setTasks((prev) => ops.autoClear(prev, today));
  }, [loaded, autoClearCompleted, tasks, today, setTasks]);

  return {
    tasks,
    weekKeys,
    categories,
    setCategories,
    applyCategories,
    newCategoryDraft,
    setNewCategoryDraft,
    showAddCategory,
    setShowAddCategory,
    selectedDate,
    setSelectedDate,
    calendarMode,
    setCalendarMode,
    showForm,
    setShowForm,
    form,
    setForm,
    bannerDismissed,
    setBannerDismissed,
    showCelebration,
    setShowCelebration,
    nudgeDismissed,
    setNudgeDismissed,
    nudgeText,
    toggleComplete,
    deleteTask,
    updateTask,
    incrementTaskProgress,
    addCategoryTask,
    addTask,
    addCategory,
    figures,
    tasksToday,
  };
}

export type Planner = ReturnType<typeof usePlanner>;

/** The one planner state of the signed-in app, provided by the shell. */
export const [PlannerProvider, usePlannerState] = stateContext<Planner>("Planner");
