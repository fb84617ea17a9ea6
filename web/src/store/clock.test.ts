import { beforeEach, describe, expect, it, vi } from "vitest";

beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});
const freshPage = () => import("./clock");
const ms = (t: string) => Number(t.slice(0, 15));

describe("the change clock", () => {
  it("never goes back on one device: not when the wall clock stands still or goes back, nor across pages", async () => {
    const a = await freshPage();
    const times = [1000, 1000, 990, 2000].map((now) => a.nextTime(now));
    expect([...times].sort()).toEqual(times);
    expect(new Set(times).size).toBe(times.length);
    expect(times.map(ms)).toEqual([1000, 1000, 1000, 2000]);
    // A page opened later on this device, its wall clock behind, still stamps after them.
    const b = await freshPage();
    const next = b.nextTime(500);
    expect(next > times[3]).toBe(true);
  });

  it("stamps after every time seen on stored rows, so a device whose clock is behind still follows what it saw", async () => {
    const clock = await freshPage();
    const ahead = `${String(9_000).padStart(15, "0")}-0003-other`;
    clock.observeRows([
      { change_times: { name: ahead, "completed_dates:2026-03-05": "bad" } },
      { change_times: null },
      {},
    ]);
    const mine = clock.nextTime(1_000);
    expect(mine > ahead).toBe(true);
    expect(ms(mine)).toBe(9_000);
    // Nonsense seen elsewhere moves nothing.
    clock.observeTime("99999999999999999999");
    expect(ms(clock.nextTime(1_000))).toBe(9_000);
  });

  it("believes no time far ahead of its wall clock: seen, it moves nothing; kept, the clock is set back", async () => {
    const now = Date.now();
    const madeUp = "999999999999999-9999-z";
    const seeing = await freshPage();
    seeing.observeRows([{ change_times: { name: madeUp } }]);
    seeing.observeTime(madeUp);
    const next = seeing.nextTime(now);
    expect(seeing.parseTime(next)).not.toBeNull();
    expect(ms(next)).toBe(now);
    // Within the lead a time is still followed: another device's clock a little ahead.
    const ahead = `${String(now + 60_000).padStart(15, "0")}-0000-other`;
    seeing.observeTime(ahead);
    expect(seeing.nextTime(now) > ahead).toBe(true);

    // A clock an earlier page kept far ahead is repaired, in this page and in storage.
    for (const kept of [madeUp, `${String(now + seeing.MAX_LEAD_MS + 60_000).padStart(15, "0")}-0000-0`]) {
      localStorage.setItem("vantry.clock", kept);
      vi.resetModules();
      const later = await freshPage();
      const repaired = later.nextTime(now);
      expect(later.believable(repaired, now)).toBe(true);
      expect(ms(repaired)).toBe(now);
      expect(ms(localStorage.getItem("vantry.clock") as string)).toBe(now);
    }
  });
});
