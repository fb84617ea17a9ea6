// Requests the database refuses, through the client library against the running server: a procedure
// called by GET or HEAD runs read-only (a writing one is refused and writes nothing), and a filter the
// database refuses while planning the read answers its own error, as the same filter on a write does,
// not "unavailable" (which the client would retry).
import { test } from "node:test";
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { anonKey, makeClient, signInByCode, sql, uniqueEmail, url } from "./helpers.mjs";

async function signedIn(tag) {
  const client = makeClient();
  const session = await signInByCode(client, uniqueEmail(tag));
  return { client, uid: session.user.id, token: session.access_token };
}

const groupsNamed = (name) => Number(sql(`select count(*) from public.groups where name = '${name}'`));

test("GET and HEAD of a procedure run read-only: a writing one answers 25006 and writes nothing", async () => {
  const me = await signedIn("rpc-get");
  for (const how of [{ get: true }, { head: true }]) {
    const name = `Sneaky ${randomUUID()}`;
    const answer = await me.client.rpc("create_group", { p_id: randomUUID(), p_name: name }, how);
    assert.equal(answer.status, 405, JSON.stringify(how));
    if (how.get) {
      assert.equal(answer.error.code, "25006");
      assert.match(answer.error.message, /read-only transaction/);
      assert.ok("details" in answer.error && "hint" in answer.error);
    }
    assert.equal(groupsNamed(name), 0, `${JSON.stringify(how)} wrote nothing`);
  }

  // The same procedure by POST writes, and a reading one answers GET.
  const gid = randomUUID();
  const made = await me.client.rpc("create_group", { p_id: gid, p_name: "Kept" });
  assert.equal(made.error, null);
  const stats = await me.client.rpc("group_stats", { gid }, { get: true });
  assert.equal(stats.error, null);
  assert.deepEqual(
    stats.data.map((r) => r.user_id),
    [me.uid],
  );
});

test("a filter the database refuses while planning answers 4xx with its SQLSTATE and message, as on a write", async () => {
  const me = await signedIn("bad-filter");
  const cases = [
    ["id", "like", "*a*"], // uuid
    ["start_date", "like", "2024*"], // date
    ["created_at", "ilike", "*12:00*"], // timestamp
    ["duration_min", "like", "1*"], // number
    ["target_count", "ilike", "1*"], // integer
    ["completed_dates", "like", "*"], // array
  ];
  for (const [column, op, value] of cases) {
    const what = `${column}=${op}.${value}`;
    const read = await me.client.from("tasks").select("id").filter(column, op, value);
    assert.ok(read.status >= 400 && read.status < 500, `${what}: status ${read.status}`);
    assert.equal(read.error.code, "42883", what);
    assert.match(read.error.message, /operator does not exist/, what);
    // HEAD by hand: the client reports any 404 without a body as a success.
    const head = await fetch(`${url}/rest/v1/tasks?select=*&${column}=${op}.${encodeURIComponent(value)}`, {
      method: "HEAD",
      headers: { apikey: anonKey, authorization: `Bearer ${me.token}`, prefer: "count=exact" },
    });
    assert.equal(head.status, read.status, `${what} (HEAD)`);
    const write = await me.client.from("tasks").update({ name: "x" }).filter(column, op, value);
    assert.deepEqual([read.status, read.error], [write.status, write.error], `${what}: as a write answers`);
  }
});
