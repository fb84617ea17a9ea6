// What one caller's wide rows and slow reads may take of the server, through the client library: a
// REST reply past the reply cap is refused with a REST error (and the server never holds it), texts
// past their bound are refused while texts stored before keep reading and saving, and a caller
// holding its share of the pool waits in line or is refused with a 429 while another caller's read
// answers. A second server on the stage's database runs with the limits set low.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { randomUUID } from "node:crypto";
import { createClient } from "@supabase/supabase-js";
import WebSocket from "ws";
import { startSecondServer } from "../../support/backend.mjs";
import { sleep } from "../../support/wait.mjs";
import { anonKey, makeClient, signInByCode, sql, uniqueEmail } from "./helpers.mjs";

const replyCap = 1 << 20;

// A second server with the limits set low; the stage's server has migrated the database.
const limited = await startSecondServer({
  VANTRY_ADMIN_DB_URL: "",
  VANTRY_MAILBOX_FILE: `${process.env.VANTRY_TEST_STORAGE_DIR}/../limited-mailbox.jsonl`,
  VANTRY_REST_MAX_REPLY_BYTES: String(replyCap),
  VANTRY_DB_POOL_SIZE: "3",
  VANTRY_DB_CONNECTIONS_PER_CALLER: "1",
});
after(() => limited.stop());

// A user signed in on the stage's server, with a client of the limited one.
async function user(tag) {
  const session = await signInByCode(makeClient(), uniqueEmail(tag));
  const client = createClient(limited.url, anonKey, {
    accessToken: async () => session.access_token,
    realtime: { transport: WebSocket },
  });
  return { client, uid: session.user.id };
}

// Rows as they were stored before the bounds: written with triggers off.
function storeTasksBefore(uid, count, name) {
  sql(`set session_replication_role = replica;
       insert into public.tasks (id, user_id, name, category)
       select gen_random_uuid(), '${uid}', ${name}, 'Wide' from generate_series(1, ${count})`);
}

const peakKiB = () => Number(/VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${limited.proc.pid}/status`, "utf8"))[1]);

test("a reply past the cap is a REST error with a paging hint; the server's memory never holds it", async () => {
  const me = await user("wide");
  storeTasksBefore(me.uid, 40, "repeat('n', 1000000)"); // about 40 MB of JSON
  const before = peakKiB();
  for (let i = 0; i < 3; i++) {
    const read = await me.client.from("tasks").select("*").eq("user_id", me.uid);
    assert.equal(read.status, 400);
    assert.equal(read.data, null);
    assert.equal(read.error.code, "54000");
    assert.match(read.error.message, new RegExp(`larger than ${replyCap} bytes`));
    assert.match(read.error.hint, /limit and offset/);
  }
  assert.ok(peakKiB() - before < 16 * 1024, `peak RSS grew by ${peakKiB() - before} KiB`);

  // What fits still answers: a page of one row, or the narrow columns of all.
  const page = await me.client.from("tasks").select("*").eq("user_id", me.uid).range(0, 0);
  assert.equal(page.error, null);
  assert.equal(page.data[0].name.length, 1000000);
  const narrow = await me.client.from("tasks").select("id,category").eq("user_id", me.uid);
  assert.equal(narrow.error, null);
  assert.equal(narrow.data.length, 40);

  // A write whose representation would pass the cap is refused and rolled back.
  const three = narrow.data.slice(0, 3).map((r) => r.id);
  const write = await me.client.from("tasks").update({ category: "Renamed" }).in("id", three).select();
  assert.equal(write.error?.code, "54000");
  assert.equal(sql(`select count(*) from public.tasks where user_id = '${me.uid}' and category = 'Renamed'`), "0");
});

test("texts past their bound are refused; texts stored before keep reading and saving other columns", async () => {
  const me = await user("bounds");
  storeTasksBefore(me.uid, 1, "repeat('o', 5000)");
  const [old] = (await me.client.from("tasks").select("id,name").eq("user_id", me.uid)).data;
  assert.equal(old.name.length, 5000);
  const kept = await me.client
    .from("tasks")
    .update({ category: "Work", completed_dates: ["2026-12-01"] })
    .eq("id", old.id);
  assert.equal(kept.error, null);
  const renamed = await me.client
    .from("tasks")
    .update({ name: "o".repeat(201) })
    .eq("id", old.id);
  assert.equal(renamed.error?.code, "23514");

  const task = (fields) => ({ id: randomUUID(), name: "Task", ...fields });
  const cases = [
    ["tasks", task({ name: "n".repeat(200), category: "c".repeat(100) }), null],
    ["tasks", task({ name: "n".repeat(201) }), "tasks_name_length"],
    ["tasks", task({ category: "c".repeat(101) }), "tasks_category_length"],
    ["tasks", task({ completed_dates: ["d".repeat(41)] }), "tasks_completed_dates_length"],
    ["transactions", { id: randomUUID(), name: "t".repeat(201), type: "Expense" }, "transactions_name_length"],
    ["trips", { id: randomUUID(), name: "t".repeat(101) }, "trips_name_length"],
    ["books", { id: randomUUID(), title: "b".repeat(301) }, "books_title_length"],
  ];
  for (const [table, row, bound] of cases) {
    const made = await me.client.from(table).insert(row);
    if (!bound) {
      assert.equal(made.error, null, `${table} ${JSON.stringify(made.error)}`);
      continue;
    }
    assert.equal(made.status, 400, bound);
    assert.equal(made.error.code, "23514", bound);
    assert.match(made.error.message, new RegExp(bound));
  }

  // The sync procedure refuses that change only.
  const good = randomUUID();
  const long = randomUUID();
  const change = (id, name) => ({ change: randomUUID(), table: "tasks", kind: "insert", id, values: { name } });
  const { data, error } = await me.client.rpc("apply_changes", {
    changes: [change(long, "x".repeat(201)), change(good, "Fine")],
  });
  assert.equal(error, null);
  assert.deepEqual(
    data.map((r) => [r.status, r.code ?? null]),
    [
      ["refused", "23514"],
      ["ok", null],
    ],
  );
  assert.equal(sql(`select count(*) from public.tasks where id in ('${good}', '${long}')`), "1");
});

test("a caller past its share of the pool waits in line or gets a 429, while another caller's read answers", async () => {
  const slow = await user("slow");
  const other = await user("other");
  // Many rows, each quick to match, so the statement timeout ends a read on time.
  storeTasksBefore(slow.uid, 200, "repeat('a', 20000)");
  const slowRead = () =>
    slow.client
      .from("tasks")
      .select("id")
      .like("name", `%${"a".repeat(6999)}b`)
      .then((r) => ({ ...r, at: Date.now() }));
  // Six at once against a pool of three with a share of one: one runs, one waits, four are refused.
  const reads = Array.from({ length: 6 }, slowRead);
  await sleep(200);
  const mine = await other.client.from("tasks").select("id").eq("user_id", other.uid);
  const answeredAt = Date.now();
  assert.equal(mine.error, null);
  const done = await Promise.all(reads);
  const refused = done.filter((r) => r.status === 429);
  assert.equal(refused.length, 4, JSON.stringify(done.map((r) => r.status)));
  for (const r of refused) {
    assert.equal(r.error.code, "too_many_requests");
    assert.match(r.error.message, /Too many of your requests/);
  }
  // The two that ran were ended by the statement timeout, both after the other caller's answer.
  const ran = done.filter((r) => r.status !== 429);
  assert.deepEqual(
    ran.map((r) => r.status),
    [504, 504],
  );
  for (const r of ran) assert.ok(r.at > answeredAt);
});
