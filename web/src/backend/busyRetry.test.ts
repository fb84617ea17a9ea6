// Requests the server turned away for running too many of the user's at once are sent again; every
// other answer, and the auth service's limits, reach the caller as they came. The real client
// library over a fetch that answers as the server does.
import { createClient } from "@supabase/supabase-js";
import { describe, expect, it } from "vitest";
import { busyRetryingFetch } from "./busyRetry";

const busy = { code: "too_many_requests", message: "Too many of your requests are running at once" };

// Answers each request to `path` with the next of `answers` (the last one repeats), counting them.
function server(answers: { status: number; body: unknown }[]) {
  const seen: string[] = [];
  const fetch = async (input: RequestInfo | URL, init?: RequestInit) => {
    seen.push(`${init?.method ?? "GET"} ${new URL(String(input)).pathname} ${String(init?.body ?? "")}`);
    const { status, body } = answers[Math.min(seen.length, answers.length) - 1];
    return new Response(JSON.stringify(body), { status, headers: { "content-type": "application/json" } });
  };
  return { fetch, seen };
}

let clients = 0;
const clientOver = (fetch: typeof globalThis.fetch) =>
  createClient("http://127.0.0.1:9", "anon", {
    global: { fetch: busyRetryingFetch(fetch, [0, 0, 0]) },
    auth: { persistSession: false, autoRefreshToken: false, storageKey: `busy-retry-${++clients}` },
  });

describe("a request turned away as busy", () => {
  it.each([
    ["a table read", (c: ReturnType<typeof clientOver>) => c.from("tasks").select("id")],
    ["a procedure", (c: ReturnType<typeof clientOver>) => c.rpc("list_friends", { p: 1 })],
    ["a write", (c: ReturnType<typeof clientOver>) => c.from("tasks").insert({ name: "x" })],
  ])("%s is sent again, body and all, and its answer is the one that got through", async (_kind, call) => {
    const s = server([
      { status: 429, body: busy },
      { status: 429, body: busy },
      { status: 200, body: [{ id: 1 }] },
    ]);
    const { error } = await call(clientOver(s.fetch));
    expect(error).toBeNull();
    expect(s.seen).toHaveLength(3);
    expect(new Set(s.seen).size).toBe(1);
  });

  it("is given up after the last wait, with the server's refusal", async () => {
    const s = server([{ status: 429, body: busy }]);
    const { error } = await clientOver(s.fetch).from("tasks").select("id");
    expect(error?.code).toBe("too_many_requests");
    expect(s.seen).toHaveLength(4);
  });
});

describe("answers that are not sent again", () => {
  it.each([
    ["another 429 of the data", "/rest/v1/tasks", { code: "over_request_rate_limit", message: "slow down" }, 429],
    ["a refusal that is not a 429", "/rest/v1/tasks", busy, 403],
    ["the second factor's lock-out", "/auth/v1/factors/f/verify", busy, 429],
  ])("%s", async (_kind, path, body, status) => {
    const s = server([{ status, body }]);
    const reply = await busyRetryingFetch(s.fetch, [0, 0])(`http://127.0.0.1:9${path}`, { method: "POST" });
    expect(reply.status).toBe(status);
    expect(s.seen).toHaveLength(1);
  });

  it("a request aborted while it waits", async () => {
    const s = server([{ status: 429, body: busy }]);
    const abort = new AbortController();
    const reply = busyRetryingFetch(s.fetch, [60_000])("http://127.0.0.1:9/rest/v1/tasks", { signal: abort.signal });
    setTimeout(() => abort.abort(), 10);
    expect((await reply).status).toBe(429);
    expect(s.seen).toHaveLength(1);
  });
});
