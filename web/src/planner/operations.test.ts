import "../store/testing/timeZone";
import { describe, expect, it } from "vitest";
import {
  addCategory,
  addCategoryTask,
  autoClear,
  deleteTask,
  incrementTaskProgress,
  initialTaskForm,
  parseTargetCount,
  resetTaskForm,
  taskFromForm,
  toggleComplete,
  updateTask,
} from "./operations";
import { isCompletedOn } from "../store/tasks";
import { makeTask } from "../store/testing/tasks";

const DAY = "2026-03-07";

describe("toggleComplete", () => {
  it("appends then removes the day and leaves other records as the same objects", () => {
    const a = makeTask({ completedDates: ["2026-03-01"] });
    const b = makeTask();
    const once = toggleComplete([a, b], a.id, DAY);
    expect(once[0].completedDates).toEqual(["2026-03-01", DAY]);
    expect(once[1]).toBe(b);
    const twice = toggleComplete(once, a.id, DAY);
    expect(twice[0].completedDates).toEqual(["2026-03-01"]);
    expect(twice[0].progress).toBe(a.progress);
  });

  it("an unknown id gives back the same list", () => {
    const list = [makeTask()];
    expect(toggleComplete(list, "nope", DAY)).toBe(list);
    expect(deleteTask(list, "nope")).toBe(list);
    expect(updateTask(list, "nope", { name: "x" })).toBe(list);
    expect(incrementTaskProgress(list, "nope", DAY, 1)).toBe(list);
  });
});

describe("deleteTask and updateTask", () => {
  it("delete removes exactly the one task", () => {
    const [a, b, c] = [makeTask(), makeTask(), makeTask()];
    const next = deleteTask([a, b, c], b.id);
    expect(next).toEqual([a, c]);
    expect(next[0]).toBe(a);
  });

  it("update merges fields and keeps completions and progress", () => {
    const a = makeTask({ frequency: "Daily", completedDates: [DAY], targetCount: 3, progress: { [DAY]: 3 } });
    const [u] = updateTask([a], a.id, { frequency: "Weekly", startDate: "2026-01-01", targetCount: 2 });
    expect(u).toMatchObject({ frequency: "Weekly", startDate: "2026-01-01", targetCount: 2, completedDates: [DAY] });
    expect(u.progress).toEqual({ [DAY]: 3 });
  });

  it("update with the values already held changes nothing", () => {
    const list = [makeTask({ name: "Run" })];
    expect(updateTask(list, list[0].id, { name: "Run" })).toBe(list);
  });
});

describe("incrementTaskProgress", () => {
  // [start count, delta, expected count, expected completed] for target 3
  it.each([
    [2, 1, 3, true],
    [3, -1, 2, false],
    [3, 1, 3, true],
    [0, -1, 0, false],
    [1, 1, 2, false],
  ])("target 3 at %i, %i → %i (done: %s)", (count, delta, want, done) => {
    const t = makeTask({ targetCount: 3, progress: { [DAY]: count }, completedDates: count >= 3 ? [DAY] : [] });
    const [n] = incrementTaskProgress([t], t.id, DAY, delta);
    expect(n.progress[DAY]).toBe(want);
    expect(isCompletedOn(n, DAY)).toBe(done);
  });

  it("counts per day", () => {
    const t = makeTask({ targetCount: 1 });
    const [n] = incrementTaskProgress([t], t.id, DAY, 1);
    expect(n.progress).toEqual({ [DAY]: 1 });
    expect(isCompletedOn(n, "2026-03-08")).toBe(false);
  });

  it("a task without a target is left alone, progress included", () => {
    for (const targetCount of [null, 0]) {
      const list = [makeTask({ targetCount })];
      expect(incrementTaskProgress(list, list[0].id, DAY, 1)).toBe(list);
    }
  });

  it("a target lowered under the day's count clamps on the next step and completes the day", () => {
    const t = makeTask({ targetCount: 5, progress: { [DAY]: 4 } });
    const lowered = updateTask([t], t.id, { targetCount: 3 });
    expect(lowered[0].progress[DAY]).toBe(4);
    const [n] = incrementTaskProgress(lowered, t.id, DAY, 1);
    expect(n.progress[DAY]).toBe(3);
    expect(n.completedDates).toEqual([DAY]);
  });

  it("a missing progress map counts as empty", () => {
    const t = makeTask({ targetCount: 2, progress: undefined as never });
    expect(incrementTaskProgress([t], t.id, DAY, 1)[0].progress).toEqual({ [DAY]: 1 });
  });
});

describe("new tasks", () => {
  const ids = () => {
    let n = 0;
    return () => `id-${++n}`;
  };

  it("from the form: trimmed, today's key for a blank date, count from its text", () => {
    const form = {
      ...initialTaskForm(DAY),
      name: "  Water plants ",
      startDate: "",
      targetCount: "4",
      category: "Home",
    };
    expect(taskFromForm(form, DAY, ids())).toMatchObject({
      id: "id-1",
      name: "Water plants",
      startDate: DAY,
      category: "Home",
      targetCount: 4,
      completedDates: [],
      progress: {},
    });
    expect(taskFromForm({ ...form, name: "   " }, DAY, ids())).toBeNull();
    expect(taskFromForm({ ...form, targetCount: "" }, DAY, ids())?.targetCount).toBeNull();
    expect(resetTaskForm(form, "2026-03-08")).toEqual({ ...initialTaskForm("2026-03-08"), category: "Home" });
  });

  it.each([
    ["", null],
    ["0", null],
    ["2.5", null],
    ["x", null],
    ["7", 7],
    [3, 3],
  ])("count text %j reads %j", (text, want) => expect(parseTargetCount(text)).toBe(want));

  it("in a category: missing list fields become empty text or null", () => {
    const list = [makeTask()];
    const next = addCategoryTask(
      list,
      "Workout",
      { name: " Squats ", urgency: "High", frequency: "Every Other Day", durationMin: 20 },
      DAY,
      ids(),
    );
    expect(next[0]).toBe(list[0]);
    expect(next[1]).toMatchObject({
      id: "id-1",
      name: "Squats",
      category: "Workout",
      startDate: DAY,
      tag: "",
      workoutType: "",
      durationMin: 20,
      tripId: null,
      eventId: null,
      targetCount: null,
      dueTime: "",
    });
  });
});

describe("addCategory", () => {
  it.each([
    ["Health", ["Health", "Home"], null],
    ["  Reading ", ["Health", "Home", "Reading"], "Reading"],
    ["   ", ["Health", "Home"], null],
    ["health", ["Health", "Home", "health"], "health"], // case-sensitive
  ])("%j", (draft, categories, selected) => {
    expect(addCategory(["Health", "Home"], draft)).toEqual({ categories, selected });
  });
});

describe("autoClear", () => {
  const today = "2026-03-07";
  const yesterday = "2026-03-06";
  it("removes finished one-time tasks of past days only", () => {
    const gone = makeTask({ startDate: yesterday, completedDates: [yesterday] });
    const doneToday = makeTask({ startDate: yesterday, completedDates: [today] });
    const todays = makeTask({ startDate: today, completedDates: [today] });
    const daily = makeTask({ frequency: "Daily", startDate: yesterday, completedDates: [yesterday] });
    const open = makeTask({ startDate: yesterday });
    const undated = makeTask({ startDate: "", completedDates: [""] });
    expect(autoClear([gone, doneToday, todays, daily, open, undated], today)).toEqual([
      doneToday,
      todays,
      daily,
      open,
      undated,
    ]);
  });

  it("gives back the same list when nothing is cleared", () => {
    const list = [makeTask({ startDate: today, completedDates: [today] })];
    expect(autoClear(list, today)).toBe(list);
  });
});
