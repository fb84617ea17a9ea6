// The store's request chains, made by the real client library against a fake
// fetch: checks that the library accepts them and what goes on the wire.
import { createClient } from "@supabase/supabase-js";
import { describe, expect, it } from "vitest";
import { makeTask } from "./testing/tasks";
import { asStoreClient } from "./client";
import { readAllRows, readProfile } from "./firstLoad";
import { taskToRow } from "./mappers";
import { saveProfile } from "./profile";
import { CollectionSync } from "./sync";

const U = "00000000-0000-4000-8000-000000000001";

interface Sent {
  method: string;
  path: string;
  query: URLSearchParams;
  prefer: string | null;
  body: unknown;
}

// One client for the file (the library warns about several auth clients in one page).
let answer: (sent: Sent) => { status: number; body?: unknown } = () => ({ status: 204 });
let sent: Sent[] = [];
const fakeFetch = async (input: RequestInfo | URL, init?: RequestInit) => {
  const url = new URL(String(input));
  const headers = new Headers(init?.headers);
  const s: Sent = {
    method: init?.method ?? "GET",
    path: url.pathname,
    query: url.searchParams,
    prefer: headers.get("prefer"),
    body: init?.body ? JSON.parse(String(init.body)) : undefined,
  };
  sent.push(s);
  const { status, body } = answer(s);
  return new Response(body === undefined ? null : JSON.stringify(body), {
    status,
    headers: { "content-type": "application/json" },
  });
};
const client = asStoreClient(
  createClient("http://127.0.0.1:9", "anon-key", {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    global: { fetch: fakeFetch },
  }),
);

function clientWith(reply: typeof answer) {
  answer = reply;
  sent = [];
  return { client, sent };
}

describe("with the real client library", () => {
  it("the sync sends its changes in one call of the change procedure", async () => {
    const echo = (s: Sent) => ({
      status: 200,
      body: ((s.body as { changes: { change: string }[] }).changes ?? []).map((c) => ({
        change: c.change,
        status: "ok",
      })),
    });
    const { client, sent } = clientWith(echo);
    const kept = makeTask({ id: "k" });
    const gone = makeTask({ id: "g" });
    const sync = new CollectionSync({
      table: "tasks",
      client,
      userId: U,
      toRow: taskToRow,
      loaded: [kept, gone],
      persist: false,
    });
    sync.update([{ ...kept, name: "Renamed" }]);
    await expect(sync.flush()).resolves.toBe(true);
    expect(sent.map((s) => [s.method, s.path])).toEqual([["POST", "/rest/v1/rpc/apply_changes"]]);
    expect((sent[0].body as { changes: unknown[] }).changes).toEqual([
      expect.objectContaining({ table: "tasks", id: "k", kind: "update", values: { name: "Renamed" } }),
      expect.objectContaining({ table: "tasks", id: "g", kind: "delete" }),
    ]);
  });

  it("a failed write's error reaches the sync, which re-sends", async () => {
    let fail = true;
    const { client, sent } = clientWith((s) =>
      fail
        ? { status: 500, body: { message: "down" } }
        : {
            status: 200,
            body: (s.body as { changes: { change: string }[] }).changes.map((c) => ({
              change: c.change,
              status: "ok",
            })),
          },
    );
    const logs: unknown[] = [];
    const sync = new CollectionSync({
      table: "tasks",
      client,
      userId: U,
      toRow: taskToRow,
      loaded: [],
      log: (m, e) => logs.push([m, e]),
      retryDelayMs: () => 0,
      persist: false,
    });
    sync.update([makeTask()]);
    await new Promise((r) => setTimeout(r, 20));
    fail = false;
    await expect(sync.flush()).resolves.toBe(true);
    expect(logs[0]).toEqual(["tasks sync failed:", expect.objectContaining({ message: "down" })]);
    expect(sent.length).toBeGreaterThanOrEqual(2);
  });

  it("the loader pages in created_at, id order and reads the profile as at most one row", async () => {
    const { client, sent } = clientWith((s) => {
      if (s.path === "/rest/v1/profiles") return { status: 200, body: [] };
      const offset = Number(s.query.get("offset") ?? 0);
      const body =
        offset === 0
          ? Array.from({ length: 1000 }, (_, i) => ({ id: `r${i}` }))
          : offset === 1000
            ? [{ id: "last" }]
            : [];
      return { status: 200, body };
    });
    const read = await readAllRows(client, "books", U);
    expect(read.ok && read.rows.length).toBe(1001);
    expect(
      sent.map((s) => [s.query.get("order"), s.query.get("offset"), s.query.get("limit"), s.query.get("user_id")]),
    ).toEqual([
      ["created_at.asc,id.asc", "0", "1000", `eq.${U}`],
      ...["1000", "2000", "3000", "4000"].map((offset) => ["created_at.asc,id.asc", offset, "1000", `eq.${U}`]),
    ]);
    expect(await readProfile(client, U)).toEqual({ ok: true, row: null });
  });

  it("a profile save that matched no row is repaired with an upsert of the row", async () => {
    const { client, sent } = clientWith((s) =>
      s.method === "PATCH" ? { status: 200, body: [] } : { status: 201, body: [{ id: U }] },
    );
    await expect(saveProfile(client, U, { name: "Ada" })).resolves.toBe(true);
    expect(sent.map((s) => s.method)).toEqual(["PATCH", "POST"]);
    expect(sent[0].query.get("id")).toBe(`eq.${U}`);
    expect(sent[0].prefer).toContain("return=representation");
    expect(sent[1].body).toEqual({ id: U, name: "Ada" });
  });
});
