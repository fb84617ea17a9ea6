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
    clock.observeRows([{ change_times: { name: ahead, "completed_dates:2026-03-05": "bad" } }, { change_times: null }, {}]);
    const mine = clock.nextTime(1_000);
    expect(mine > ahead).toBe(true);
    expect(ms(mine)).toBe(9_000);
    // Nonsense seen elsewhere moves nothing.
    clock.observeTime("99999999999999999999");
    expect(ms(clock.nextTime(1_000))).toBe(9_000);
  });
});
