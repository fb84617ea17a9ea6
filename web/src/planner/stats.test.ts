import "../store/testing/timeZone";
import { describe, expect, it } from "vitest";
import { addDays } from "../store/dates";
import {
  badgesFor,
  celebrationStep,
  dateKeyHash,
  earnedBadges,
  nudgeText,
  overdue,
  percent,
  plannerFigures,
  quoteOfTheDay,
  selfCareNudges,
  sortDayTasks,
  stats,
  streakInfo,
  totalCompletedEver,
  weeklyRecap,
} from "./stats";
import streakCases from "./streakCases.json";
import type { Task } from "../store/tasks";
import { makeTask } from "../store/testing/tasks";

// Today sits just after the spring-forward change (8 March 2026 in New York).
const TODAY = "2026-03-10";
const ago = (n: number) => addDays(TODAY, -n);
type StreakCase = (typeof streakCases.cases)[number];
const daily = (startBack: number, doneBack: number[], fields: Partial<Task> = {}) =>
  makeTask({ frequency: "Daily", startDate: ago(startBack), completedDates: doneBack.map(ago), ...fields });

describe("empty list", () => {
  it("every figure is zero or empty", () => {
    const f = plannerFigures([], TODAY);
    expect(f.stats).toEqual({ scheduled: 0, completed: 0, pct: 0 });
    expect(f.streakInfo).toEqual({ count: 0, graceUsed: false });
    expect(f.earnedBadges).toEqual([]);
    expect(f.overdue).toEqual([]);
    expect(f.weeklyRecap).toEqual({
      thisWeek: { scheduled: 0, completed: 0, pct: 0, bestCategory: null },
      lastWeek: { scheduled: 0, completed: 0, pct: 0, bestCategory: null },
      trend: 0,
    });
  });
});

describe("streakInfo", () => {
  // The same table drives the database's figures for group members.
  const caseTasks = (tasks: StreakCase["tasks"]) =>
    tasks.map((t) =>
      makeTask({
        frequency: t.frequency,
        startDate: t.startBack === null ? "" : ago(t.startBack),
        completedDates: t.doneBack.map(ago),
      }),
    );
  it.each(streakCases.cases.map((c) => [c.name, c] as const))("%s", (_, c) => {
    const tasks = caseTasks(c.tasks);
    expect(streakInfo(tasks, streakCases.today)).toEqual({ count: c.count, graceUsed: c.graceUsed });
    expect(stats(tasks, streakCases.today).completed).toBe(c.week);
    expect(totalCompletedEver(tasks)).toBe(c.total);
  });

  it("the shared table is for this file's today", () => {
    expect(streakCases.today).toBe(TODAY);
  });
});

describe("stats", () => {
  it("counts task-days over the last seven days and rounds halves up", () => {
    // 8 task-days scheduled (one daily task for 7 days + a one-time today), 1 done: 12.5 % → 13.
    const tasks = [daily(30, [3]), makeTask({ startDate: TODAY })];
    expect(stats(tasks, TODAY)).toEqual({ scheduled: 8, completed: 1, pct: 13 });
  });

  it.each([
    [23, 40, 58],
    [1, 8, 13],
    [7, 40, 18],
    [29, 40, 73],
    [1, 3, 33],
    [2, 3, 67],
    [0, 0, 0],
  ])("%i of %i gives %i %%", (completed, scheduled, pct) => {
    expect(percent(completed, scheduled)).toBe(pct);
  });

  it("ignores completions on days the task does not fall on", () => {
    const t = makeTask({ frequency: "Weekly", startDate: ago(7), completedDates: [ago(1), ago(2)] });
    expect(stats([t], TODAY)).toEqual({ scheduled: 1, completed: 0, pct: 0 });
  });
});

describe("weeklyRecap", () => {
  it("compares the rolling weeks and picks the category met first from today back on a tie", () => {
    const health = daily(20, [5], { category: "Health" });
    const home = daily(20, [1], { category: "Home" });
    const work = daily(20, [8, 9, 10], { category: "Business" });
    const r = weeklyRecap([health, home, work], TODAY);
    expect(r.thisWeek).toEqual({ scheduled: 21, completed: 2, pct: 10, bestCategory: "Home" });
    expect(r.lastWeek).toEqual({ scheduled: 21, completed: 3, pct: 14, bestCategory: "Business" });
    expect(r.trend).toBe(-4);
  });

  it("the most completions win over the earliest one", () => {
    const a = daily(20, [0], { category: "A" });
    const b = daily(20, [3, 4], { category: "B" });
    expect(weeklyRecap([a, b], TODAY).thisWeek.bestCategory).toBe("B");
  });
});

describe("badges", () => {
  it.each([
    [2, 24, []],
    [3, 0, ["streak3"]],
    [7, 25, ["streak3", "streak7", "done25"]],
    [6, 100, ["streak3", "done25", "done100"]],
  ])("streak %i, total %i", (streak, total, ids) => {
    expect(badgesFor(streak, total).map((b) => b.id)).toEqual(ids);
  });

  it("counts every recorded completion toward the total", () => {
    const t = makeTask({ completedDates: Array.from({ length: 25 }, (_, i) => ago(100 + i)) });
    expect(earnedBadges([t], TODAY)).toEqual([{ id: "done25", label: "25 Tasks Done" }]);
  });
});

describe("overdue", () => {
  it("keeps the four most recent open pairs, oldest first", () => {
    const tasks = [daily(10, []), daily(10, []), daily(10, [])];
    const pairs = overdue(tasks, TODAY).map((p) => [p.task.id, p.dateKey]);
    expect(pairs).toEqual([
      [tasks[2].id, ago(2)],
      [tasks[0].id, ago(1)],
      [tasks[1].id, ago(1)],
      [tasks[2].id, ago(1)],
    ]);
  });

  it("never looks at today or beyond six days back", () => {
    const old = makeTask({ startDate: ago(7) });
    const todays = makeTask({ startDate: TODAY });
    expect(overdue([old, todays], TODAY)).toEqual([]);
  });
});

describe("daily texts", () => {
  it.each([
    ["2026-03-07", 856, "You don't rise to your goals. You fall to your systems."],
    ["2026-01-01", 91, "Discipline is just remembering what you want."],
  ])("quote of %s", (key, hash, quote) => {
    expect(dateKeyHash(key)).toBe(hash);
    expect(quoteOfTheDay(key)).toBe(quote);
  });

  it.each([
    [0, 0],
    [0.34, 1],
    [0.9999, 2],
    [1, 2],
  ])("nudge for random %d is #%i", (r, i) => {
    expect(nudgeText(() => r)).toBe(selfCareNudges[i]);
  });
});

describe("celebrationStep", () => {
  it("fires once when today is all done and re-arms when a task reopens", () => {
    let armed = false;
    const shown: boolean[] = [];
    for (const [count, open] of [
      [0, 0],
      [2, 1],
      [2, 0],
      [2, 0],
      [2, 1],
      [2, 0],
    ]) {
      const s = celebrationStep(armed, count, open);
      armed = s.celebrated;
      shown.push(s.show);
    }
    expect(shown).toEqual([false, false, true, false, false, true]);
  });
});

describe("sortDayTasks", () => {
  it("open before done, then by urgency, stable otherwise", () => {
    const doneHigh = makeTask({ urgency: "High", completedDates: [TODAY] });
    const low = makeTask({ urgency: "Low" });
    const high = makeTask({ urgency: "High" });
    const med1 = makeTask({ urgency: "Medium" });
    const med2 = makeTask({ urgency: "Medium" });
    expect(sortDayTasks([doneHigh, low, med1, high, med2], TODAY)).toEqual([high, med1, med2, low, doneHigh]);
  });
});

describe("plannerFigures", () => {
  it("derives everything from the one today key", () => {
    const selfCare = daily(1, [1], { category: "Self-Care" });
    const f = plannerFigures([selfCare], TODAY);
    expect(f.tasksTodayReal).toEqual([selfCare]);
    expect(f.openTodayCount).toBe(1);
    expect(f.selfCareOpenToday).toBe(true);
    expect(f.currentStreak).toBe(1);
    // The next day the same list reads differently, consistently.
    const next = plannerFigures([selfCare], addDays(TODAY, 1));
    expect(next.streakInfo).toEqual({ count: 1, graceUsed: true });
    expect(next.overdue.map((p) => p.dateKey)).toEqual([TODAY]);
  });
});
