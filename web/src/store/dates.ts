// Date keys: a local calendar day as "YYYY-MM-DD" in the device's own time zone.
// Keys compare as text; shifting works on calendar days, measuring on local
// midnights rounded to whole days, so daylight-saving changes never skip or
// repeat a day. The week starts on Sunday.

export type DateKey = string;

const MS_PER_DAY = 86_400_000;

const pad2 = (n: number): string => String(n).padStart(2, "0");

/** The local year, month and day of an instant. */
export function toDateKey(date: Date): DateKey {
  return `${date.getFullYear()}-${pad2(date.getMonth() + 1)}-${pad2(date.getDate())}`;
}

/** Today's key, read from the clock at every call (pass `now` to pin it). */
export function todayKey(now: Date = new Date()): DateKey {
  return toDateKey(now);
}

/** Local midnight of a key. A text that is not a key gives an invalid date. */
export function parseDateKey(key: DateKey): Date {
  const [y, m, d] = String(key ?? "")
    .split("-")
    .map(Number);
  return new Date(y, m - 1, d);
}

/** Shift by calendar days (negative allowed); the calendar carries into months and years. */
export function addDays(key: DateKey, n: number): DateKey {
  const date = parseDateKey(key);
  date.setDate(date.getDate() + n);
  return toDateKey(date);
}

/** 0 = Sunday … 6 = Saturday. */
export function weekdayOf(key: DateKey): number {
  return parseDateKey(key).getDay();
}

export function dayOfMonth(key: DateKey): number {
  return parseDateKey(key).getDate();
}

/** Whole days from `from` to `to`; negative when `to` lies before `from`. */
export function daysBetween(from: DateKey, to: DateKey): number {
  return Math.round((parseDateKey(to).getTime() - parseDateKey(from).getTime()) / MS_PER_DAY);
}

/** Calendar months from `from` to `to`; the days are ignored. */
export function monthsBetween(from: DateKey, to: DateKey): number {
  const a = parseDateKey(from);
  const b = parseDateKey(to);
  return 12 * (b.getFullYear() - a.getFullYear()) + (b.getMonth() - a.getMonth());
}

/** 0 today, 1 tomorrow, -1 yesterday. */
export function daysFromToday(key: DateKey, today: DateKey = todayKey()): number {
  return daysBetween(today, key);
}

// Display formats use the runtime's default locale unless one is given.
const fmt = (key: DateKey, options: Intl.DateTimeFormatOptions, locale?: string): string =>
  parseDateKey(key).toLocaleDateString(locale, options);

/** e.g. "Saturday, March 7" */
export const formatLongDate = (key: DateKey, locale?: string): string =>
  fmt(key, { weekday: "long", month: "long", day: "numeric" }, locale);

/** e.g. "Sat, Mar 7" */
export const formatWeekdayDate = (key: DateKey, locale?: string): string =>
  fmt(key, { weekday: "short", month: "short", day: "numeric" }, locale);

/** e.g. "Mar 7" */
export const formatShortDate = (key: DateKey, locale?: string): string =>
  fmt(key, { month: "short", day: "numeric" }, locale);

/** e.g. "March 2026" */
export const formatMonthYear = (key: DateKey, locale?: string): string =>
  fmt(key, { month: "long", year: "numeric" }, locale);

export function timeOfDayGreeting(now: Date = new Date()): string {
  const h = now.getHours();
  if (h < 12) return "Good morning";
  if (h < 18) return "Good afternoon";
  return "Good evening";
}

/** The seven keys of the week holding `today`, Sunday first. */
export function computeWeekKeys(today: DateKey = todayKey()): DateKey[] {
  const sunday = addDays(today, -weekdayOf(today));
  return Array.from({ length: 7 }, (_, i) => addDays(sunday, i));
}

/**
 * The weeks (Sunday first) that hold the month of `day`: each week seven entries, the month's
 * own keys and null for the days of the months around it.
 */
export function computeMonthWeeks(day: DateKey = todayKey()): (DateKey | null)[][] {
  const month = day.slice(0, 7);
  const first = `${month}-01`;
  const weeks: (DateKey | null)[][] = [];
  for (let sunday = addDays(first, -weekdayOf(first)); sunday.slice(0, 7) <= month; sunday = addDays(sunday, 7)) {
    const keys = Array.from({ length: 7 }, (_, i) => addDays(sunday, i));
    if (!keys.some((k) => k.slice(0, 7) === month)) break;
    weeks.push(keys.map((k) => (k.slice(0, 7) === month ? k : null)));
  }
  return weeks;
}

/** Milliseconds from `now` until the next local midnight (always > 0). */
export function msUntilNextMidnight(now: Date = new Date()): number {
  const next = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1);
  return Math.max(1, next.getTime() - now.getTime());
}

export const fallbackTimeZones: readonly string[] = [
  "UTC",
  "America/New_York",
  "America/Chicago",
  "America/Denver",
  "America/Los_Angeles",
  "America/Anchorage",
  "Pacific/Honolulu",
  "Europe/London",
  "Europe/Paris",
  "Europe/Berlin",
  "Europe/Moscow",
  "Africa/Cairo",
  "Asia/Dubai",
  "Asia/Kolkata",
  "Asia/Shanghai",
  "Asia/Tokyo",
  "Australia/Sydney",
  "Pacific/Auckland",
];

/** The runtime's list of time zones when it can give one, else the fallback list. */
export function listTimeZones(intl: { supportedValuesOf?: (key: "timeZone") => string[] } = Intl): string[] {
  try {
    const zones = intl.supportedValuesOf?.("timeZone");
    if (Array.isArray(zones) && zones.length > 0) return zones;
  } catch {
    // fall through
  }
  return [...fallbackTimeZones];
}

/** Settled once when the front end starts. */
export const timeZones: readonly string[] = listTimeZones();

/** The time zone the runtime's date formatting resolves to. */
export function resolvedTimeZone(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || "UTC";
  } catch {
    return "UTC";
  }
}
