import "./testing/timeZone";
import { describe, expect, it } from "vitest";
import { addDays } from "./dates";
import { isCompletedOn, isScheduledOn, newTask } from "./tasks";
import recurrenceCases from "./recurrenceCases.json";
import { makeTask } from "./testing/tasks";

/** The days of [from, from + n) on which the task falls. */
function fallsOn(frequency: string, startDate: string, from: string, n: number): string[] {
  const task = makeTask({ frequency, startDate });
  return Array.from({ length: n }, (_, i) => addDays(from, i)).filter((d) => isScheduledOn(task, d));
}

describe("isScheduledOn", () => {
  // The same table drives the database's copy of the rule.
  it.each(recurrenceCases.cases as [string, string, string, boolean, string][])(
    "%s from %s on %s: %s %s",
    (frequency, startDate, day, want) => {
      expect(isScheduledOn(makeTask({ frequency, startDate }), day)).toBe(want);
    },
  );

  it("Monthly on the 31st skips every short month of a year", () => {
    expect(fallsOn("Monthly", "2026-01-31", "2026-01-01", 365).map((d) => d.slice(5, 7))).toEqual([
      "01",
      "03",
      "05",
      "07",
      "08",
      "10",
      "12",
    ]);
  });

  it("Every Other Day keeps its parity through a whole year", () => {
    const days = fallsOn("Every Other Day", "2026-01-31", "2026-01-01", 400);
    expect(days[0]).toBe("2026-01-31");
    expect(days).toHaveLength(185); // 370 days from the start
  });

  it("a task without a start date falls on no day", () => {
    for (const startDate of ["", undefined, null] as unknown as string[]) {
      expect(isScheduledOn(makeTask({ frequency: "Daily", startDate }), "2026-03-07")).toBe(false);
    }
  });
});

describe("isCompletedOn", () => {
  it("asks only the completion list", () => {
    const task = makeTask({ frequency: "One-time", startDate: "2026-03-07", completedDates: ["2026-03-01"] });
    expect(isCompletedOn(task, "2026-03-01")).toBe(true); // not scheduled then, still recorded
    expect(isCompletedOn(task, "2026-03-07")).toBe(false);
    expect(isCompletedOn({ completedDates: null } as never, "2026-03-07")).toBe(false);
  });
});

describe("newTask", () => {
  const base = { name: "  Water plants ", category: "Home", urgency: "Low", frequency: "Weekly" };

  it("fills every field of the record: the name trimmed, a blank or absent date today's, the rest empty", () => {
    const empty = {
      id: "id-1",
      name: "Water plants",
      category: "Home",
      urgency: "Low",
      frequency: "Weekly",
      startDate: "2026-03-07",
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
    };
    expect(newTask(base, "2026-03-07", () => "id-1")).toStrictEqual(empty);
    expect(newTask({ ...base, startDate: "" }, "2026-03-07", () => "id-1")).toStrictEqual(empty);
  });

  it("keeps the given fields, and no field it does not know", () => {
    const given = {
      startDate: "2026-03-09",
      dueTime: "07:30",
      tag: "garden",
      workoutType: "Cardio",
      exerciseType: "Run",
      durationMin: 20,
      tripId: "trip-1",
      eventId: "event-1",
      targetCount: 3,
    };
    const task = newTask({ ...base, ...given, extra: "not a column" } as typeof base, "2026-03-07", () => "id-2");
    expect(task).toMatchObject({ id: "id-2", ...given });
    expect(task).not.toHaveProperty("extra");
  });

  it("gives each task its own id and its own empty lists", () => {
    let n = 0;
    const [a, b] = [newTask(base, "2026-03-07", () => `id-${++n}`), newTask(base, "2026-03-07", () => `id-${++n}`)];
    expect([a.id, b.id]).toEqual(["id-1", "id-2"]);
    expect(a.completedDates).not.toBe(b.completedDates);
    expect(a.progress).not.toBe(b.progress);
  });
});
