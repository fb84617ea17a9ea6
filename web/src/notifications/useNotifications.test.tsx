import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { REMINDER_DELAY_MS, useNotifications } from "./useNotifications";
import type { PushEnv } from "./push";

const shown: { title: string; body?: string }[] = [];
class FakeNotification {
  static permission: NotificationPermission = "granted";
  static requestPermission = vi.fn(async () => FakeNotification.permission);
  constructor(title: string, options?: NotificationOptions) {
    shown.push({ title, body: options?.body });
  }
}

// The desktop window: notifications, but no service worker.
const noPush: PushEnv = {
  serviceWorker: undefined,
  hasPushManager: false,
  applicationServerKey: "",
  subscriptions: () => {
    throw new Error("no push");
  },
};

beforeEach(() => {
  shown.length = 0;
  vi.useFakeTimers();
  vi.stubGlobal("Notification", FakeNotification);
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("the in-app reminder", () => {
  it("comes once, 20 minutes after the open count last changed", () => {
    const { rerender } = renderHook(
      (count: number) => useNotifications({ userId: "u1", loaded: true, openTodayCount: count, env: noPush }),
      {
        initialProps: 3,
      },
    );
    act(() => vi.advanceTimersByTime(15 * 60_000));
    rerender(2); // a task checked off after 15 minutes starts the 20 minutes again
    act(() => vi.advanceTimersByTime(REMINDER_DELAY_MS - 1));
    expect(shown).toEqual([]);
    act(() => vi.advanceTimersByTime(1));
    expect(shown).toEqual([{ title: "coravel co.", body: "You have 2 tasks waiting for you today." }]);
    rerender(1);
    act(() => vi.advanceTimersByTime(2 * REMINDER_DELAY_MS));
    expect(shown).toHaveLength(1);
  });

  it("none when all is done in time, and none without permission", () => {
    const { rerender } = renderHook((count: number) => useNotifications({ openTodayCount: count, env: noPush }), {
      initialProps: 1,
    });
    act(() => vi.advanceTimersByTime(60_000));
    rerender(0);
    act(() => vi.advanceTimersByTime(2 * REMINDER_DELAY_MS));
    expect(shown).toEqual([]);

    FakeNotification.permission = "denied";
    try {
      renderHook(() => useNotifications({ openTodayCount: 1, env: noPush }));
      act(() => vi.advanceTimersByTime(2 * REMINDER_DELAY_MS));
      expect(shown).toEqual([]);
    } finally {
      FakeNotification.permission = "granted";
    }
  });

  it("without push the bell asks for permission and stays unsubscribed; a failing ask means unsupported", async () => {
    const { result } = renderHook(() => useNotifications({ userId: "u1", loaded: true, env: noPush }));
    await act(() => result.current.toggleNotifications());
    expect(FakeNotification.requestPermission).toHaveBeenCalled();
    expect(result.current.pushSubscribed).toBe(false);
    expect(result.current.notifPermission).toBe("granted");

    FakeNotification.requestPermission.mockRejectedValueOnce(new Error("no"));
    await act(() => result.current.requestNotifications());
    expect(result.current.notifPermission).toBe("unsupported");
  });

  it("a push subscription that never answers leaves the bell as a refused one after 10 s, ready for another try", async () => {
    const reg = { pushManager: { getSubscription: async () => null, subscribe: () => new Promise<never>(() => {}) } };
    const serviceWorker = {
      register: async () => reg,
      ready: Promise.resolve(reg),
      getRegistration: async () => undefined,
    } as unknown as ServiceWorkerContainer;
    const hanging: PushEnv = {
      serviceWorker,
      hasPushManager: true,
      applicationServerKey: "AQAB",
      subscriptions: () => {
        throw new Error("not reached");
      },
      log: () => {},
    };
    const { result } = renderHook(() => useNotifications({ userId: "u1", loaded: true, env: hanging }));
    let settled = false;
    const click = result.current.toggleNotifications().then(() => (settled = true));
    await act(() => vi.advanceTimersByTimeAsync(9_999));
    expect(settled).toBe(false);
    await act(() => vi.advanceTimersByTimeAsync(1));
    await act(() => click);
    expect(result.current.pushSubscribed).toBe(false);
    expect(result.current.notifPermission).toBe("granted");
  });
});
