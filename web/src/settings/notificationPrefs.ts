import type { NotificationPrefs } from "../store/profile";

export type NotificationSwitchKey = "daily_quote" | "weekly_recap" | "group_events" | "messages";

export const dailyQuoteFrequencies = [
  { value: "daily", label: "Every day" },
  { value: "weekdays", label: "Weekdays only" },
  { value: "weekly", label: "Once a week" },
] as const;

export const defaultDailyQuoteHour = 7;
export const defaultDailyQuoteFrequency = "daily";

/** A switch is on unless it was stored as exactly false: missing, null or anything else counts as on. */
export function prefIsOn(prefs: NotificationPrefs, key: NotificationSwitchKey): boolean {
  return prefs[key] !== false;
}

/** The same object with one switch flipped; keys this screen does not know are kept as they are. */
export function withPrefToggled(prefs: NotificationPrefs, key: NotificationSwitchKey): NotificationPrefs {
  return { ...prefs, [key]: prefs[key] === false };
}

/** The stored hour of the daily quote, or the default when it is missing or not an hour of the day. */
export function dailyQuoteHour(prefs: NotificationPrefs): number {
  const hour = prefs.daily_quote_hour;
  return Number.isInteger(hour) && (hour as number) >= 0 && (hour as number) <= 23
    ? (hour as number)
    : defaultDailyQuoteHour;
}

/** 0 → "12:00 AM", 13 → "1:00 PM". */
export function hourLabel(hour: number): string {
  if (hour === 0) return "12:00 AM";
  if (hour < 12) return `${hour}:00 AM`;
  if (hour === 12) return "12:00 PM";
  return `${hour - 12}:00 PM`;
}
