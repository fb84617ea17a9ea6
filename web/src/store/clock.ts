// When a change was made, as a hybrid logical clock: the wall time in ms, a
// counter for changes within one ms (or while the wall clock stands still or
// went back), and the page that made it. Times compare as text. The last time
// is kept in the page's storage, so it never goes back across reloads or tabs
// of this device; times seen on stored rows push it forward, so a device whose
// clock is behind still stamps its next edit after what it has seen. A time
// far ahead of this device's wall clock is not believed: seen, it moves
// nothing, and a kept clock that far ahead (pushed there by a made-up time) is
// set back to the wall clock, so one bad row cannot stamp every later edit
// beyond what the backend takes.

const KEY = "vantry.clock";
const COUNTER_LIMIT = 9999;
/** How far ahead of the wall clock a time is still believed (clocks of devices differ by less). */
export const MAX_LEAD_MS = 60 * 60 * 1000;

export type ChangeTime = string;

interface Stamp {
  ms: number;
  n: number;
}

const node: string =
  typeof crypto !== "undefined" && "randomUUID" in crypto
    ? crypto.randomUUID().replace(/-/g, "").slice(0, 12)
    : Math.random().toString(36).slice(2, 14);

let last: Stamp = { ms: 0, n: 0 };

const later = (a: Stamp, b: Stamp): Stamp => (a.ms > b.ms || (a.ms === b.ms && a.n >= b.n) ? a : b);

export function formatTime({ ms, n }: Stamp, device: string = node): ChangeTime {
  return `${String(ms).padStart(15, "0")}-${String(n).padStart(4, "0")}-${device}`;
}

const TIME = /^(\d{15})-(\d{4})-[0-9a-z]{1,36}$/;

export function parseTime(time: unknown): Stamp | null {
  const m = typeof time === "string" ? TIME.exec(time) : null;
  return m ? { ms: Number(m[1]), n: Number(m[2]) } : null;
}

function storage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

function load(now: number): Stamp {
  const stored = parseTime(storage()?.getItem(KEY));
  const kept = stored ? later(last, stored) : last;
  return kept.ms > now + MAX_LEAD_MS ? { ms: now, n: 0 } : kept;
}

/** A time this device stands behind: well formed and not far ahead of its wall clock. */
export function believable(time: unknown, now: number = Date.now()): boolean {
  const t = parseTime(time);
  return t !== null && t.ms <= now + MAX_LEAD_MS;
}

function keep(stamp: Stamp): void {
  last = stamp;
  try {
    storage()?.setItem(KEY, formatTime(stamp, "0"));
  } catch {
    // Storage refused: this page's own clock still never goes back.
  }
}

/** A new time for a change made now: after every time this device made or saw. */
export function nextTime(now: number = Date.now()): ChangeTime {
  const prev = load(now);
  let next: Stamp = now > prev.ms ? { ms: now, n: 0 } : { ms: prev.ms, n: prev.n + 1 };
  if (next.n > COUNTER_LIMIT) next = { ms: next.ms + 1, n: 0 };
  keep(next);
  return formatTime(next);
}

/** Take in a time seen elsewhere (a stored field's): later changes here are stamped after it. */
export function observeTime(time: unknown, now: number = Date.now()): void {
  const seen = parseTime(time);
  if (!seen || seen.ms > now + MAX_LEAD_MS) return;
  const prev = load(now);
  if (later(prev, seen) !== prev) keep(seen);
}

/** Take in every field time of stored rows (their `change_times`). */
export function observeRows(rows: readonly { change_times?: unknown }[], now: number = Date.now()): void {
  let max: Stamp | null = null;
  for (const row of rows) {
    const times = row?.change_times;
    if (!times || typeof times !== "object") continue;
    for (const t of Object.values(times as Record<string, unknown>)) {
      const s = parseTime(t);
      if (s && s.ms <= now + MAX_LEAD_MS && (!max || later(s, max) === s)) max = s;
    }
  }
  if (max) observeTime(formatTime(max), now);
}
