import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../backend/backendClient", async () => {
  const { fakeBackend } = await import("../backend/testing/fakeSessionBackend");
  return { backendClient: { auth: fakeBackend.auth } };
});

import { clientFriendsApi } from "../friends/calls";
import { fakeBackend, fakeSession, resetFakeBackend } from "../backend/testing/fakeSessionBackend";
import { NOTICE_TIMEOUT_MS } from "../backend/postApi";
import { announceTicket } from "./calls";

// The two notices nobody reads still give up after the notice time-out, like every "/api/…" call.
describe("notices to the application server", () => {
  let signals: AbortSignal[];
  beforeEach(() => {
    resetFakeBackend();
    fakeBackend.auth.getSession.mockResolvedValue({ data: { session: fakeSession("user-1") }, error: null });
    signals = [];
    vi.stubGlobal(
      "fetch",
      vi.fn((_url: string, init: RequestInit) => {
        signals.push(init.signal as AbortSignal);
        return new Promise(() => {});
      }),
    );
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it.each([
    ["the support ticket notice", () => void announceTicket("Broken")],
    [
      "the friend request notice",
      () =>
        void clientFriendsApi(fakeBackend as never)
          .notify("r1", "requested")
          .catch(() => undefined),
    ],
  ])("%s is aborted after the time-out", async (_name, send) => {
    send();
    await vi.advanceTimersByTimeAsync(0);
    expect(signals).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(NOTICE_TIMEOUT_MS - 1);
    expect(signals[0].aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(signals[0].aborted).toBe(true);
  });
});
