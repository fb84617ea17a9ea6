// A session ended elsewhere, noticed from the backend's answers: the real client library over a
// fake fetch that answers as the server does once the session is gone.
import { createClient } from "@supabase/supabase-js";
import { afterAll, beforeEach, describe, expect, it } from "vitest";
import { answerSuggestsEnded, feedLogger, sessionWatchingFetch, setSessionCheck } from "./sessionEnded";

const U = "00000000-0000-4000-8000-000000000001";
const b64 = (v: object) => btoa(JSON.stringify(v)).replace(/=+$/, "").replace(/\+/g, "-").replace(/\//g, "_");
const token = `${b64({ alg: "HS256", typ: "JWT" })}.${b64({
  sub: U,
  role: "authenticated",
  aal: "aal1",
  session_id: "5e551011-0000-4000-8000-000000000001",
  exp: Math.floor(Date.now() / 1000) + 3600,
})}.c2lnbmF0dXJl`;

// The server's error body for a closed session (both code fields, as it sends them).
const ended = (status: number) => ({
  status,
  body: { code: "session_not_found", error_code: "session_not_found", msg: "ended", message: "ended" },
});

let open = true;
let paths: string[] = [];
const fakeFetch = async (input: RequestInfo | URL) => {
  const path = new URL(String(input)).pathname;
  paths.push(path);
  let answer: { status: number; body: unknown };
  if (path === "/auth/v1/user")
    answer = open ? { status: 200, body: { id: U, aud: "authenticated", email: "ada@example.com" } } : ended(403);
  else if (path === "/auth/v1/logout") answer = { status: 204, body: null };
  else answer = open ? { status: 200, body: [] } : ended(401);
  return new Response(answer.body === null ? null : JSON.stringify(answer.body), {
    status: answer.status,
    headers: { "content-type": "application/json", "x-supabase-api-version": "2024-01-01" },
  });
};

const client = createClient("http://127.0.0.1:9", "anon-key", {
  auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
  global: { fetch: sessionWatchingFetch(fakeFetch) },
});
const events: string[] = [];
client.auth.onAuthStateChange((event) => {
  events.push(event);
});
setSessionCheck(() => client.auth.getUser());
afterAll(() => setSessionCheck(null));

async function settled(what: string, done: () => boolean) {
  for (let i = 0; i < 100 && !done(); i += 1) await new Promise((resolve) => setTimeout(resolve, 10));
  if (!done()) throw new Error(`${what} did not happen`);
}
const userChecks = () => paths.filter((p) => p === "/auth/v1/user").length;

beforeEach(async () => {
  open = true;
  const { error } = await client.auth.setSession({ access_token: token, refresh_token: "r1" });
  expect(error).toBeNull();
  events.length = 0;
  paths = [];
});

describe("a session ended elsewhere", () => {
  it("a table call refused as session_not_found ends the local session after one check", async () => {
    open = false;
    // Two refusals at once: one check covers both.
    await Promise.all([client.rpc("apply_changes", { changes: [] }), client.from("tasks").select("*")]);
    await settled("the sign-out", () => events.includes("SIGNED_OUT"));
    expect((await client.auth.getSession()).data.session).toBeNull();
    expect(userChecks()).toBe(1);
  });

  it("a refusal while the auth service still knows the session changes nothing", async () => {
    open = false;
    const refused = client.from("tasks").select("*");
    await refused;
    open = true; // the check finds the session open (a late answer of an earlier session)
    await settled("the check", () => userChecks() === 1);
    await new Promise((resolve) => setTimeout(resolve, 30));
    expect(events).not.toContain("SIGNED_OUT");
    expect((await client.auth.getSession()).data.session?.access_token).toBe(token);
  });

  it("a feed channel closed with an error is checked the same way", async () => {
    open = false;
    feedLogger("receive", "error realtime:store:tasks:1 system", { status: "error", message: "The session has ended" });
    await settled("the sign-out", () => events.includes("SIGNED_OUT"));
  });
});

describe("answers that suggest the session ended", () => {
  it.each([
    ["/rest/v1/rpc/apply_changes", 401, { code: "session_not_found" }, true],
    ["/storage/v1/object/avatars/a.png", 401, { error_code: "session_not_found" }, true],
    ["/auth/v1/factors", 403, { code: "session_not_found" }, true],
    ["/auth/v1/token", 400, { code: "refresh_token_not_found" }, true],
    ["/auth/v1/token", 400, { code: "refresh_token_already_used" }, true],
    // Refusals for what was sent, not for who sent it.
    ["/rest/v1/tasks", 401, { code: "42501" }, false],
    ["/rest/v1/tasks", 400, { code: "session_not_found" }, false],
    ["/auth/v1/verify", 400, { code: "refresh_token_not_found" }, false],
    ["/auth/v1/factors", 403, { code: "insufficient_aal" }, false],
    ["/rest/v1/tasks", 401, "not json", false],
  ])("%s %i %j: %s", (path, status, body, expected) => {
    expect(answerSuggestsEnded(path, status, body)).toBe(expected);
  });
});
