import { TEST_LOCALE, local } from "./testing/timeZone";
import { describe, expect, it } from "vitest";
import {
  addDays,
  computeWeekKeys,
  dayOfMonth,
  daysBetween,
  daysFromToday,
  fallbackTimeZones,
  formatLongDate,
  formatMonthYear,
  formatShortDate,
  formatWeekdayDate,
  listTimeZones,
  monthsBetween,
  msUntilNextMidnight,
  parseDateKey,
  timeOfDayGreeting,
  todayKey,
  weekdayOf,
} from "./dates";

describe("date keys", () => {
  it("runs in a zone with daylight saving", () => {
    // 2026-03-08 is 23 hours long in New York.
    expect(local(2026, 3, 9).getTime() - local(2026, 3, 8).getTime()).toBe(23 * 3600_000);
  });

  it("today's key follows local midnight, not UTC", () => {
    expect(todayKey(local(2026, 3, 7, 23, 59))).toBe("2026-03-07");
    expect(todayKey(local(2026, 3, 8, 0, 0))).toBe("2026-03-08");
    // 22:00 in New York is already the next day in UTC.
    expect(todayKey(local(2026, 3, 5, 22, 0))).toBe("2026-03-05");
  });

  it("parses to local midnight", () => {
    const d = parseDateKey("2026-11-01");
    expect([d.getFullYear(), d.getMonth(), d.getDate(), d.getHours()]).toEqual([2026, 10, 1, 0]);
  });

  it.each([
    ["2026-03-31", 1, "2026-04-01"],
    ["2026-01-01", -1, "2025-12-31"],
    ["2024-02-28", 1, "2024-02-29"],
    ["2025-02-28", 1, "2025-03-01"],
    ["2026-12-31", 1, "2027-01-01"],
    ["2026-03-07", 1, "2026-03-08"], // spring forward is on the 8th
    ["2026-03-08", 1, "2026-03-09"],
    ["2026-10-31", 1, "2026-11-01"], // fall back is on 1 November
    ["2026-11-01", 1, "2026-11-02"],
    ["2026-03-01", 30, "2026-03-31"],
    ["2026-11-10", -14, "2026-10-27"],
    ["2026-03-07", 0, "2026-03-07"],
  ])("addDays(%s, %i) = %s", (key, n, want) => {
    expect(addDays(key, n)).toBe(want);
  });

  it.each([
    ["2026-03-07", "2026-03-08", 1],
    ["2026-03-08", "2026-03-09", 1],
    ["2026-10-31", "2026-11-01", 1],
    ["2026-11-01", "2026-11-02", 1],
    ["2026-03-01", "2026-03-31", 30],
    ["2026-01-01", "2027-01-01", 365],
    ["2026-11-05", "2026-03-05", -245],
    ["2026-05-05", "2026-05-05", 0],
  ])("daysBetween(%s, %s) = %i", (a, b, want) => {
    expect(daysBetween(a, b)).toBe(want);
  });

  it.each([
    ["2026-01-31", "2026-02-01", 1],
    ["2026-05-10", "2026-02-10", -3],
    ["2026-04-04", "2026-04-04", 0],
    ["2025-11-30", "2026-01-01", 2],
  ])("monthsBetween(%s, %s) = %i", (a, b, want) => {
    expect(monthsBetween(a, b)).toBe(want);
  });

  it("weekday, day of month and days from today", () => {
    expect(weekdayOf("2026-03-07")).toBe(6);
    expect(weekdayOf("2026-03-08")).toBe(0);
    expect(dayOfMonth("2026-03-31")).toBe(31);
    expect([-1, 0, 1].map((n) => daysFromToday(addDays("2026-11-01", n), "2026-11-01"))).toEqual([-1, 0, 1]);
  });

  it("keys compare as text in calendar order", () => {
    expect(["2026-10-01", "2026-09-30"].sort()).toEqual(["2026-09-30", "2026-10-01"]);
  });

  it("formats in the given locale", () => {
    expect(formatLongDate("2026-03-07", TEST_LOCALE)).toBe("Saturday, March 7");
    expect(formatWeekdayDate("2026-03-07", TEST_LOCALE)).toBe("Sat, Mar 7");
    expect(formatShortDate("2026-03-07", TEST_LOCALE)).toBe("Mar 7");
    expect(formatMonthYear("2026-03-07", TEST_LOCALE)).toBe("March 2026");
  });

  it("a malformed key gives invalid values instead of throwing", () => {
    expect(Number.isNaN(daysBetween("soon", "2026-01-01"))).toBe(true);
    expect(formatShortDate("soon", TEST_LOCALE)).toBe("Invalid Date");
  });

  it.each([
    [11, 59, "Good morning"],
    [12, 0, "Good afternoon"],
    [17, 59, "Good afternoon"],
    [18, 0, "Good evening"],
    [0, 0, "Good morning"],
  ])("greeting at %i:%i is %s", (h, m, want) => {
    expect(timeOfDayGreeting(local(2026, 3, 7, h, m))).toBe(want);
  });

  it("the week runs Sunday to Saturday around today", () => {
    expect(computeWeekKeys("2026-03-08")[0]).toBe("2026-03-08"); // a Sunday
    expect(computeWeekKeys("2026-03-14")[6]).toBe("2026-03-14"); // a Saturday
    expect(computeWeekKeys("2026-11-04")).toEqual([
      "2026-11-01",
      "2026-11-02",
      "2026-11-03",
      "2026-11-04",
      "2026-11-05",
      "2026-11-06",
      "2026-11-07",
    ]);
  });

  it("the delay to the next midnight follows short and long days", () => {
    expect(msUntilNextMidnight(local(2026, 3, 7, 23, 59))).toBe(60_000);
    // The night of the spring-forward change: midnight to midnight is 23 hours.
    expect(msUntilNextMidnight(local(2026, 3, 8, 0, 0))).toBe(23 * 3600_000);
    expect(msUntilNextMidnight(local(2026, 11, 1, 0, 0))).toBe(25 * 3600_000);
    const at = local(2026, 3, 7, 15, 30);
    expect(todayKey(new Date(at.getTime() + msUntilNextMidnight(at)))).toBe("2026-03-08");
  });

  it("time zones fall back to the fixed list", () => {
    expect(listTimeZones({})).toEqual([...fallbackTimeZones]);
    expect(
      listTimeZones({
        supportedValuesOf: () => {
          throw new Error("no");
        },
      }),
    ).toHaveLength(18);
    expect(listTimeZones({ supportedValuesOf: () => ["Europe/Paris"] })).toEqual(["Europe/Paris"]);
  });
});
