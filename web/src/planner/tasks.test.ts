import "./testTimeZone";
import { describe, expect, it } from "vitest";
import { addDays } from "./dates";
import { isCompletedOn, isScheduledOn } from "./tasks";
import { makeTask } from "./testTasks";

/** The days of [from, from + n) on which the task falls. */
function fallsOn(frequency: string, startDate: string, from: string, n: number): string[] {
  const task = makeTask({ frequency, startDate });
  return Array.from({ length: n }, (_, i) => addDays(from, i)).filter((d) => isScheduledOn(task, d));
}

describe("isScheduledOn", () => {
  it.each([
    // [frequency, start, day, falls]
    ["Daily", "2026-03-08", "2026-03-07", false], // started tomorrow
    ["Daily", "2026-03-07", "2026-03-07", true],
    ["Daily", "2026-03-07", "2027-08-19", true],
    ["One-time", "2026-03-07", "2026-03-07", true],
    ["One-time", "2026-03-07", "2026-03-08", false],
    ["Weekly", "2026-03-04", "2026-03-11", true], // Wednesdays
    ["Weekly", "2026-03-04", "2026-11-04", true], // across the fall-back change
    ["Weekly", "2026-03-04", "2026-02-25", false], // a Wednesday before the start
    ["Weekly", "2026-03-04", "2026-03-12", false],
    ["Every Other Day", "2026-01-31", "2026-02-01", false],
    ["Every Other Day", "2026-01-31", "2026-02-02", true],
    ["Every Other Day", "2026-01-31", "2026-03-01", false],
    ["Every Other Day", "2026-01-31", "2026-03-02", true],
    ["Every Other Day", "2026-03-07", "2026-03-09", true], // across spring forward
    ["Every Other Day", "2026-10-31", "2026-11-02", true], // across fall back
    ["Monthly", "2026-01-31", "2026-02-28", false],
    ["Monthly", "2026-01-31", "2026-03-31", true],
    ["Monthly", "2026-01-31", "2026-04-30", false],
    ["Monthly", "2026-01-29", "2028-02-29", true], // leap February
    ["Monthly", "2026-01-29", "2027-02-28", false],
    ["Seasonal", "2026-01-15", "2026-04-15", true],
    ["Seasonal", "2026-01-15", "2026-07-15", true],
    ["Seasonal", "2026-01-15", "2026-10-15", true],
    ["Seasonal", "2026-01-15", "2027-01-15", true],
    ["Seasonal", "2026-01-15", "2026-02-15", false],
    ["Seasonal", "2026-01-15", "2026-04-16", false],
    ["Seasonal", "2026-01-31", "2026-04-30", false], // no 31 April, and no clamping
    ["Fortnightly", "2026-03-07", "2026-03-07", false],
    ["", "2026-03-07", "2026-03-07", false],
  ])("%s from %s on %s: %s", (frequency, startDate, day, want) => {
    expect(isScheduledOn(makeTask({ frequency, startDate }), day)).toBe(want);
  });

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
