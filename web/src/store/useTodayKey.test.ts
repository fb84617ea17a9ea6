import { local } from "./testing/timeZone";
import { act, renderHook } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { useTodayKey } from "./useTodayKey";

afterEach(() => vi.useRealTimers());

it("moves to the next key at local midnight, also on the short spring-forward day", async () => {
  vi.useFakeTimers({ now: local(2026, 3, 7, 23, 59) });
  const { result } = renderHook(() => useTodayKey());
  expect(result.current).toBe("2026-03-07");
  await act(() => vi.advanceTimersByTimeAsync(61_000));
  expect(result.current).toBe("2026-03-08");
  await act(() => vi.advanceTimersByTimeAsync(23 * 3600_000));
  expect(result.current).toBe("2026-03-09");
});
