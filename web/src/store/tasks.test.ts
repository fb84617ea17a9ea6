import "../planner/testTimeZone";
import { describe, expect, it } from "vitest";
import { addDays } from "./dates";
import { isCompletedOn, isScheduledOn } from "./tasks";
import recurrenceCases from "./recurrenceCases.json";
import { makeTask } from "../planner/testTasks";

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
      "01", "03", "05", "07", "08", "10", "12",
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
