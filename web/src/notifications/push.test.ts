import { describe, expect, it, vi } from "vitest";
import type { QueryResult, Row } from "../store/client";
import {
  base64UrlToBytes,
  forgetThisBrowser,
  isPushSubscribed,
  subscribeToPush,
  unsubscribeFromPush,
  type PushEnv,
} from "./push";

const serverKey = "BP4z9KsN6nGRTbVYI_c7VJSPQTBtkgcy27mlmlMoZIIgDll6e3vCYLocInmYWAmS6TlzAC8wEqKK6PBru3jl7A8";

function fakeSubscription(endpoint: string, key: Uint8Array) {
  return {
    endpoint,
    options: { applicationServerKey: key.buffer },
    toJSON: () => ({ endpoint, keys: { p256dh: "p".repeat(87), auth: "a".repeat(22) } }),
    getKey: () => null,
    unsubscribe: vi.fn(async () => true),
  };
}

function fakeEnv(
  options: { existing?: ReturnType<typeof fakeSubscription>; saveError?: unknown; deleteError?: unknown } = {},
) {
  const log: string[] = [];
  const calls: string[] = [];
  let current = options.existing ?? null;
  const pushManager = {
    getSubscription: vi.fn(async () => current),
    subscribe: vi.fn(async ({ applicationServerKey }: { applicationServerKey: Uint8Array }) => {
      current = fakeSubscription("https://push.example.net/new", applicationServerKey);
      return current;
    }),
  };
  const reg = { pushManager };
  let registered = !!options.existing;
  const serviceWorker = {
    register: vi.fn(async () => {
      registered = true;
      return reg;
    }),
    ready: Promise.resolve(reg),
    getRegistration: vi.fn(async () => (registered ? reg : undefined)),
  } as unknown as ServiceWorkerContainer;
  const answer = (error: unknown): PromiseLike<QueryResult> => Promise.resolve({ data: null, error });
  const env: PushEnv = {
    serviceWorker,
    hasPushManager: true,
    applicationServerKey: serverKey,
    subscriptions: () => ({
      upsert: (row: Row, o: { onConflict: string }) => {
        calls.push(`upsert ${String(row.user_id)} ${String(row.endpoint)} on ${o.onConflict}`);
        return answer(options.saveError ?? null);
      },
      delete: () => ({
        eq: (c1: string, v1: unknown) => ({
          eq: (c2: string, v2: unknown) => {
            calls.push(`delete ${c1}=${String(v1)} ${c2}=${String(v2)}`);
            return answer(options.deleteError ?? null);
          },
        }),
      }),
    }),
    log: (m) => log.push(m),
  };
  return { env, log, calls, pushManager, current: () => current };
}

describe("base64UrlToBytes", () => {
  it("pads and maps the URL alphabet", () => {
    expect([...base64UrlToBytes("-_8")]).toEqual([0xfb, 0xff]);
    expect(base64UrlToBytes(serverKey)).toHaveLength(65);
  });
});

describe("subscribeToPush", () => {
  it("subscribes with the server key and stores the row under the user", async () => {
    const f = fakeEnv();
    expect(await subscribeToPush("u1", f.env)).toBe(true);
    expect(f.pushManager.subscribe).toHaveBeenCalledWith({
      userVisibleOnly: true,
      applicationServerKey: base64UrlToBytes(serverKey),
    });
    expect(f.calls).toEqual(["upsert u1 https://push.example.net/new on endpoint"]);
    expect(await isPushSubscribed(f.env)).toBe(true);
  });

  it("replaces a subscription made with another server key, and keeps one made with ours", async () => {
    const old = fakeSubscription("https://push.example.net/old", new Uint8Array(65).fill(4));
    const f = fakeEnv({ existing: old });
    expect(await subscribeToPush("u1", f.env)).toBe(true);
    expect(old.unsubscribe).toHaveBeenCalled();
    expect(f.calls).toEqual(["upsert u1 https://push.example.net/new on endpoint"]);

    const ours = fakeSubscription("https://push.example.net/ours", base64UrlToBytes(serverKey));
    const g = fakeEnv({ existing: ours });
    expect(await subscribeToPush("u2", g.env)).toBe(true);
    expect(ours.unsubscribe).not.toHaveBeenCalled();
    expect(g.pushManager.subscribe).not.toHaveBeenCalled();
    expect(g.calls).toEqual(["upsert u2 https://push.example.net/ours on endpoint"]);
  });

  it("answers false on a refused save, a failure, no push support, no key or a non-web origin", async () => {
    const refused = fakeEnv({ saveError: { message: "no" } });
    expect(await subscribeToPush("u1", refused.env)).toBe(false);
    expect(refused.log).toEqual(["save push subscription failed:"]);

    const broken = fakeEnv();
    broken.pushManager.subscribe.mockRejectedValueOnce(new Error("push service error"));
    expect(await subscribeToPush("u1", broken.env)).toBe(false);
    expect(broken.log).toEqual(["push subscribe failed:"]);

    for (const change of [{ serviceWorker: undefined }, { hasPushManager: false }, { applicationServerKey: "" }]) {
      const f = fakeEnv();
      expect(await subscribeToPush("u1", { ...f.env, ...change })).toBe(false);
      expect(f.env.serviceWorker?.register).not.toHaveBeenCalled();
    }
  });
});

describe("a browser that does not answer", () => {
  it("counts as a refusal after 10 s, whether the worker or the push service hangs", async () => {
    vi.useFakeTimers();
    try {
      for (const hang of ["ready", "subscribe"] as const) {
        const f = fakeEnv();
        const never = new Promise<never>(() => {});
        if (hang === "ready") Object.defineProperty(f.env.serviceWorker!, "ready", { value: never });
        else f.pushManager.subscribe.mockReturnValueOnce(never);
        let answer: boolean | undefined;
        const pending = subscribeToPush("u1", f.env).then((a) => (answer = a));
        await vi.advanceTimersByTimeAsync(9_999);
        expect(answer, hang).toBeUndefined();
        await vi.advanceTimersByTimeAsync(1);
        await pending;
        expect(answer, hang).toBe(false);
        expect(f.log, hang).toEqual(["push subscribe timed out:"]);
        expect(f.calls, hang).toEqual([]);
      }
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("unsubscribe and sign-out", () => {
  it("deletes the row before cancelling the browser's subscription; a refused delete cancels nothing", async () => {
    const sub = fakeSubscription("https://push.example.net/s", base64UrlToBytes(serverKey));
    const f = fakeEnv({ existing: sub });
    await unsubscribeFromPush("u1", f.env);
    expect(f.calls).toEqual(["delete user_id=u1 endpoint=https://push.example.net/s"]);
    expect(sub.unsubscribe).toHaveBeenCalled();

    const kept = fakeSubscription("https://push.example.net/k", base64UrlToBytes(serverKey));
    const g = fakeEnv({ existing: kept, deleteError: { message: "no" } });
    await expect(unsubscribeFromPush("u1", g.env)).rejects.toEqual({ message: "no" });
    expect(kept.unsubscribe).not.toHaveBeenCalled();
  });

  it("sign-out removes only the row, and gives up after the time limit", async () => {
    const sub = fakeSubscription("https://push.example.net/s", base64UrlToBytes(serverKey));
    const f = fakeEnv({ existing: sub });
    await forgetThisBrowser("u1", f.env);
    expect(f.calls).toEqual(["delete user_id=u1 endpoint=https://push.example.net/s"]);
    expect(sub.unsubscribe).not.toHaveBeenCalled();

    vi.useFakeTimers();
    try {
      const hanging = {
        ...f.env,
        subscriptions: () => ({
          ...f.env.subscriptions(),
          delete: () => ({ eq: () => ({ eq: () => new Promise<QueryResult>(() => {}) }) }),
        }),
      };
      let done = false;
      const pending = forgetThisBrowser("u1", hanging, 5000).then(() => (done = true));
      await vi.advanceTimersByTimeAsync(4999);
      expect(done).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      await pending;
      expect(done).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });
});
