import { describe, expect, it } from "vitest";
import { addDays } from "../store/dates";
import { makeTask } from "../store/testing/tasks";
import {
  effectiveUrgency,
  foodHabitSuggestion,
  groceryAddOns,
  grocerySuggestions,
  listKinds,
  listRowDate,
  rowKcal,
  weekKcal,
  weekStudyHours,
} from "./kinds";

const today = "2026-12-14"; // a Monday
const ago = (n: number) => addDays(today, -n);

describe("list kinds", () => {
  it("lists the ten kinds in the grid's order", () => {
    expect(listKinds.map((k) => k.key)).toEqual([
      "Workout",
      "Food",
      "Grocery",
      "Medication",
      "Business",
      "Home",
      "Travel",
      "Study",
      "Events",
      "Reading",
    ]);
  });

  it("dates a one-time row on its own day and a recurring one today", () => {
    expect(listRowDate({ frequency: "One-time", startDate: "2026-12-20" }, today)).toBe("2026-12-20");
    expect(listRowDate({ frequency: "Daily", startDate: "2026-01-01" }, today)).toBe(today);
  });

  it.each([
    ["Low", "One-time", 1, "High"],
    ["Low", "One-time", 0, "High"],
    ["Low", "One-time", 2, "Low"],
    ["Low", "One-time", -1, "Low"],
    ["Medium", "Daily", 0, "Medium"],
  ])("a Business task of urgency %s (%s, %i days away) shows %s", (urgency, frequency, days, shown) => {
    const task = { urgency, frequency, startDate: addDays(today, days) };
    expect(effectiveUrgency(task, "Business", today)).toBe(shown);
    expect(effectiveUrgency(task, "Home", today)).toBe(urgency);
  });
});

describe("workout and study figures", () => {
  const workout = (fields: Parameters<typeof makeTask>[0]) =>
    makeTask({ category: "Workout", frequency: "Daily", startDate: ago(30), ...fields });

  it.each([
    ["an empty exercise type", { exerciseType: "", durationMin: 30 }, 180],
    ["an unknown exercise type", { exerciseType: "Juggling", durationMin: "30" }, 180],
    ["running", { exerciseType: "Running", durationMin: 30 }, 330],
    ["no duration", { exerciseType: "Running", durationMin: "" }, 0],
    ["a duration that is no number", { exerciseType: "Running", durationMin: "abc" }, 0],
    ["a negative duration", { exerciseType: "Running", durationMin: -5 }, 0],
  ])("a task done today with %s counts its kcal", (_label, fields, kcal) => {
    const t = workout({ ...fields, completedDates: [today] });
    expect(weekKcal([t], "Workout", today)).toBe(kcal);
    expect(rowKcal(t)).toBe(kcal === 0 ? null : kcal);
  });

  it("counts only days on which the task is scheduled, within the last seven", () => {
    const weekly = workout({
      frequency: "Weekly",
      startDate: addDays(today, -8),
      durationMin: 30,
      completedDates: [today],
    });
    expect(weekKcal([weekly], "Workout", today)).toBe(0);
    const old = workout({ durationMin: 30, completedDates: [ago(7)] });
    expect(weekKcal([old], "Workout", today)).toBe(0);
    expect(weekKcal([workout({ durationMin: 30, completedDates: [today] })], "Food", today)).toBe(0);
  });

  it("sums study minutes into hours with one decimal", () => {
    const daily = makeTask({
      category: "Study",
      frequency: "Daily",
      startDate: ago(20),
      durationMin: 45,
      completedDates: [0, 1, 2, 3, 4, 5, 6].map(ago),
    });
    expect(weekStudyHours([daily], "Study", today)).toBe(5.3);
    const ninety = makeTask({
      category: "Study",
      frequency: "One-time",
      startDate: today,
      durationMin: 90,
      completedDates: [today],
    });
    expect(weekStudyHours([ninety], "Study", today)).toBe(1.5);
    expect(weekStudyHours([{ ...ninety, durationMin: 100 }], "Study", today)).toBe(1.7);
  });
});

describe("food habit", () => {
  const meal = (name: string, daysAgo: number, done = true) =>
    makeTask({
      category: "Food",
      name,
      frequency: "One-time",
      startDate: ago(daysAgo),
      completedDates: done ? [ago(daysAgo)] : [],
    });

  it("suggests a name met four times in ten days, spelled as its first task", () => {
    const tasks = [meal("Oatmeal", 1), meal("oatmeal", 2), meal("OATMEAL", 3), meal("Oatmeal", 4), meal("Oatmeal", 11)];
    expect(foodHabitSuggestion(tasks, [], today)).toEqual({ name: "Oatmeal", count: 4 });
    expect(foodHabitSuggestion(tasks.slice(1), [], today)).toBeNull();
    expect(foodHabitSuggestion(tasks, ["oatmeal"], today)).toBeNull();
    expect(foodHabitSuggestion(tasks, [" oatmeal "], today)).toBeNull();
    expect(foodHabitSuggestion([...tasks, meal("oatmeal", 5, false)], [], today)?.count).toBe(4);
  });

  it("prefers the name counted first on a tie, and hides once a Daily task of it exists", () => {
    const tasks = [
      meal("rice", 1),
      meal("soup", 1),
      meal("soup", 2),
      meal("rice", 2),
      meal("soup", 3),
      meal("rice", 3),
      meal("rice", 4),
      meal("soup", 4),
    ];
    expect(foodHabitSuggestion(tasks, [], today)?.name).toBe("rice");
    const daily = makeTask({ category: "Food", name: " Rice ", frequency: "Daily" });
    expect(foodHabitSuggestion([...tasks, daily], [], today)?.name).toBeUndefined();
  });
});

describe("grocery suggestions", () => {
  it("starts from the day's hash and wraps", () => {
    expect(grocerySuggestions(today, 4)).toEqual(["Bell peppers", "Lentils", "Bananas", "Spinach"]);
  });

  it("drops foods already on the list, done or not, in any case", () => {
    const salmonDay = Array.from({ length: 400 }, (_, i) => addDays(today, i)).find(
      (d) => grocerySuggestions(d, 1)[0] === "Salmon",
    ) as string;
    const onList = [makeTask({ category: "Grocery", name: " salmon ", completedDates: [salmonDay] })];
    const addOns = groceryAddOns(onList, "Grocery", salmonDay);
    expect(addOns).toEqual(grocerySuggestions(salmonDay, 4).slice(1));
    expect(groceryAddOns(onList, "Food", salmonDay)).toEqual([]);
  });
});
