// Figures derived from the task list alone. Every function takes the one
// `today` key the caller holds, so all figures agree about which day it is,
// even right after midnight.

import { type DateKey, addDays } from "../store/dates";
import { type Task, isCompletedOn, isScheduledOn } from "../store/tasks";

export interface CompletionStats {
  scheduled: number;
  completed: number;
  pct: number;
}

export interface RecapWeek extends CompletionStats {
  bestCategory: string | null;
}

export interface WeeklyRecap {
  thisWeek: RecapWeek;
  lastWeek: RecapWeek;
  trend: number;
}

export interface StreakInfo {
  count: number;
  graceUsed: boolean;
}

export interface Badge {
  id: string;
  label: string;
}

export interface OverduePair {
  task: Task;
  dateKey: DateKey;
}

/** Completed over scheduled as a whole percentage (halves up), 0 when nothing was scheduled. */
export const percent = (completed: number, scheduled: number): number =>
  // Multiplied first: 23/40*100 is 57.4999… in floating point and would round down.
  scheduled === 0 ? 0 : Math.round((completed * 100) / scheduled);

/** The tasks that fall on `day`, in list order. */
export const tasksOn = (tasks: Task[], day: DateKey): Task[] => tasks.filter((t) => isScheduledOn(t, day));

/** How many tasks of `day` are not completed on it. */
export const openCountOn = (tasks: Task[], day: DateKey): number =>
  tasksOn(tasks, day).filter((t) => !isCompletedOn(t, day)).length;

/** Some Self-Care task of today is still open. */
export const selfCareOpenOn = (tasks: Task[], today: DateKey): boolean =>
  tasks.some((t) => t.category === "Self-Care" && isScheduledOn(t, today) && !isCompletedOn(t, today));

/** Completion rate of the 7 days from 6 days ago to today. */
export function stats(tasks: Task[], today: DateKey): CompletionStats {
  let scheduled = 0;
  let completed = 0;
  for (let back = 6; back >= 0; back -= 1) {
    const day = addDays(today, -back);
    for (const task of tasks) {
      if (!isScheduledOn(task, day)) continue;
      scheduled += 1;
      if (isCompletedOn(task, day)) completed += 1;
    }
  }
  return { scheduled, completed, pct: percent(completed, scheduled) };
}

/** Every recorded completion, scheduled or not. */
export const totalCompletedEver = (tasks: Task[]): number =>
  tasks.reduce((sum, t) => sum + (Array.isArray(t.completedDates) ? t.completedDates.length : 0), 0);

function recapWeek(tasks: Task[], today: DateKey, startBack: number): RecapWeek {
  let scheduled = 0;
  let completed = 0;
  // Map keeps insertion order: the first category to get a completion in the
  // walk (most recent first) wins a tie.
  const perCategory = new Map<string, number>();
  for (let back = startBack; back < startBack + 7; back += 1) {
    const day = addDays(today, -back);
    for (const task of tasks) {
      if (!isScheduledOn(task, day)) continue;
      scheduled += 1;
      if (!isCompletedOn(task, day)) continue;
      completed += 1;
      perCategory.set(task.category, (perCategory.get(task.category) ?? 0) + 1);
    }
  }
  let bestCategory: string | null = null;
  let best = 0;
  for (const [category, n] of perCategory) {
    if (n > best) {
      best = n;
      bestCategory = category;
    }
  }
  return { scheduled, completed, pct: percent(completed, scheduled), bestCategory };
}

/** Rolling windows counted back from today: days 0–6 and 7–13. */
export function weeklyRecap(tasks: Task[], today: DateKey): WeeklyRecap {
  const thisWeek = recapWeek(tasks, today, 0);
  const lastWeek = recapWeek(tasks, today, 7);
  return { thisWeek, lastWeek, trend: thisWeek.pct - lastWeek.pct };
}

export const STREAK_WINDOW_DAYS = 60;

/**
 * Walk back from today over at most 60 days. Today while still open is
 * skipped; a day with nothing scheduled ends the walk (today excepted); one
 * missed day is forgiven, the second ends the walk.
 */
export function streakInfo(tasks: Task[], today: DateKey): StreakInfo {
  let count = 0;
  let graceUsed = false;
  for (let back = 0; back < STREAK_WINDOW_DAYS; back += 1) {
    const day = addDays(today, -back);
    const scheduled = tasksOn(tasks, day);
    const anyScheduled = scheduled.length > 0;
    const anyDone = scheduled.some((t) => isCompletedOn(t, day));
    if (back === 0 && !anyDone) continue;
    if (!anyScheduled) break;
    if (anyDone) {
      count += 1;
    } else if (!graceUsed) {
      graceUsed = true;
    } else {
      break;
    }
  }
  return { count, graceUsed };
}

export const currentStreak = (tasks: Task[], today: DateKey): number => streakInfo(tasks, today).count;
export const graceUsed = (tasks: Task[], today: DateKey): boolean => streakInfo(tasks, today).graceUsed;

export const badgeDefinitions: readonly (Badge & { earned: (streak: number, total: number) => boolean })[] = [
  { id: "streak3", label: "3-Day Streak", earned: (streak) => streak >= 3 },
  { id: "streak7", label: "7-Day Streak", earned: (streak) => streak >= 7 },
  { id: "done25", label: "25 Tasks Done", earned: (_, total) => total >= 25 },
  { id: "done100", label: "100 Tasks Done", earned: (_, total) => total >= 100 },
];

/** Badges for a streak and a completion total, in table order (also used for other members). */
export function badgesFor(streak: number, total: number): Badge[] {
  return badgeDefinitions.filter((b) => b.earned(streak, total)).map(({ id, label }) => ({ id, label }));
}

export const earnedBadges = (tasks: Task[], today: DateKey): Badge[] =>
  badgesFor(currentStreak(tasks, today), totalCompletedEver(tasks));

/** Up to the 4 most recent (task, day) pairs left open on the 6 days before today, oldest first. */
export function overdue(tasks: Task[], today: DateKey): OverduePair[] {
  const pairs: OverduePair[] = [];
  for (let back = 6; back >= 1; back -= 1) {
    const dateKey = addDays(today, -back);
    for (const task of tasks) {
      if (isScheduledOn(task, dateKey) && !isCompletedOn(task, dateKey)) pairs.push({ task, dateKey });
    }
  }
  return pairs.slice(-4);
}

export const dailyQuotes: readonly string[] = [
  "Discipline is just remembering what you want.",
  "Small, done today, beats perfect, done someday.",
  "You don't rise to your goals. You fall to your systems.",
  "The list is not the point. Who it makes you is.",
  "Consistency is the quietest kind of confidence.",
  "Start before you're ready. Ready rarely comes first.",
  "The day is easier once the list stops living in your head.",
];

export const selfCareNudges: readonly string[] = [
  "A quiet moment for yourself keeps the rest of the list standing. Your Self-Care task is still open today.",
  "Discipline includes rest. You haven't checked off anything under Self-Care today.",
  "Before the next task — has today held any care for you?",
];

export function dateKeyHash(key: DateKey): number {
  let h = 0;
  for (let i = 0; i < key.length; i += 1) h = (h * 31 + key.charCodeAt(i)) % 997;
  return h;
}

export const quoteOfTheDay = (key: DateKey): string => dailyQuotes[dateKeyHash(key) % dailyQuotes.length];

/** One of the self-care nudges, drawn with `random` (a number in [0, 1)). */
export function nudgeText(random: () => number = Math.random): string {
  const i = Math.floor(random() * selfCareNudges.length);
  return selfCareNudges[Math.min(selfCareNudges.length - 1, Math.max(0, i))];
}

/** The Today screen's share-card draw: shown on 40 % of visits. */
export const drawShareCard = (random: () => number = Math.random): boolean => random() < 0.4;

/**
 * The all-done celebration trigger: show once when today has tasks and none is
 * open; re-armed when a task of today opens again. Returns the new armed flag
 * and whether to show the celebration now.
 */
export function celebrationStep(
  celebrated: boolean,
  todayCount: number,
  openToday: number,
): { celebrated: boolean; show: boolean } {
  if (todayCount > 0 && openToday === 0 && !celebrated) return { celebrated: true, show: true };
  if (openToday > 0) return { celebrated: false, show: false };
  return { celebrated, show: false };
}

/** Everything the screens show about the task list, for one today key. */
export interface PlannerFigures {
  tasksTodayReal: Task[];
  openTodayCount: number;
  selfCareOpenToday: boolean;
  stats: CompletionStats;
  totalCompletedEver: number;
  weeklyRecap: WeeklyRecap;
  streakInfo: StreakInfo;
  currentStreak: number;
  graceUsed: boolean;
  earnedBadges: Badge[];
  overdue: OverduePair[];
}

export function plannerFigures(tasks: Task[], today: DateKey): PlannerFigures {
  const tasksTodayReal = tasksOn(tasks, today);
  const streak = streakInfo(tasks, today);
  const total = totalCompletedEver(tasks);
  return {
    tasksTodayReal,
    openTodayCount: tasksTodayReal.filter((t) => !isCompletedOn(t, today)).length,
    selfCareOpenToday: selfCareOpenOn(tasks, today),
    stats: stats(tasks, today),
    totalCompletedEver: total,
    weeklyRecap: weeklyRecap(tasks, today),
    streakInfo: streak,
    currentStreak: streak.count,
    graceUsed: streak.graceUsed,
    earnedBadges: badgesFor(streak.count, total),
    overdue: overdue(tasks, today),
  };
}

/** A day's rows: open before done, then more urgent first; list order otherwise. */
export function sortDayTasks(tasks: Task[], day: DateKey): Task[] {
  const rank = (t: Task) => ["Low", "Medium", "High"].indexOf(t.urgency);
  return [...tasks].sort((a, b) => Number(isCompletedOn(a, day)) - Number(isCompletedOn(b, day)) || rank(b) - rank(a));
}
