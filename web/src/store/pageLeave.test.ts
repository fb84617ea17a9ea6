import { afterEach, describe, expect, it, vi } from "vitest";
import { KEEPALIVE_BODY_LIMIT, leaveAwareFetch, onPageLeave } from "./pageLeave";

function recorder() {
  const calls: (RequestInit | undefined)[] = [];
  const answers: (() => void)[] = [];
  const base = vi.fn((_input: RequestInfo | URL, init?: RequestInit) => {
    calls.push(init);
    return new Promise<Response>((resolve) => answers.push(() => resolve(new Response("{}"))));
  });
  return { base: base as unknown as typeof fetch, calls, answerAll: () => answers.splice(0).forEach((a) => a()) };
}

describe("leaveAwareFetch", () => {
  it.each([
    ["a write while leaving", true, "PATCH", '{"name":"Bea"}', true],
    ["a write while visible", false, "PATCH", '{"name":"Bea"}', false],
    ["a read while leaving", true, "GET", undefined, false],
    ["a body over the limit", true, "POST", "x".repeat(KEEPALIVE_BODY_LIMIT + 1), false],
    ["a body counted in bytes, not characters", true, "POST", "é".repeat(KEEPALIVE_BODY_LIMIT / 2 + 1), false],
    ["a stream", true, "POST", new ReadableStream(), false],
  ])("%s: keepalive %s/%s → %s", async (_, leaving, method, body, keepalive) => {
    const { base, calls, answerAll } = recorder();
    const sent = leaveAwareFetch(base, () => leaving)("http://x/rest/v1/profiles", {
      method,
      body,
      headers: { a: "b" },
    });
    answerAll();
    await sent;
    expect(!!calls[0]?.keepalive).toBe(keepalive);
    expect(calls[0]?.headers).toEqual({ a: "b" });
  });

  it("keeps the bodies in flight under the limit, and frees their share once answered", async () => {
    const { base, calls, answerAll } = recorder();
    const send = leaveAwareFetch(base, () => true);
    const body = "x".repeat(KEEPALIVE_BODY_LIMIT / 2 + 10);
    const first = send("u", { method: "POST", body });
    const second = send("u", { method: "POST", body });
    await Promise.resolve();
    expect(calls.map((c) => !!c?.keepalive)).toEqual([true, false]);
    answerAll();
    await Promise.all([first, second]);
    const third = send("u", { method: "POST", body });
    await Promise.resolve();
    answerAll();
    await third;
    expect(!!calls[2]?.keepalive).toBe(true);
  });
});

describe("onPageLeave", () => {
  afterEach(() => {
    Object.defineProperty(document, "visibilityState", { value: "visible", configurable: true });
  });

  it("calls on pagehide and on turning hidden, not on turning visible, and stops when asked", () => {
    const send = vi.fn();
    const stop = onPageLeave(send);
    document.dispatchEvent(new Event("visibilitychange"));
    expect(send).not.toHaveBeenCalled();
    Object.defineProperty(document, "visibilityState", { value: "hidden", configurable: true });
    document.dispatchEvent(new Event("visibilitychange"));
    window.dispatchEvent(new Event("pagehide"));
    expect(send).toHaveBeenCalledTimes(2);
    stop();
    window.dispatchEvent(new Event("pagehide"));
    expect(send).toHaveBeenCalledTimes(2);
  });
});
