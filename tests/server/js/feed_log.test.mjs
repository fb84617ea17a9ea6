// The change log under one user's write flood, through the client library against the running
// server: rows too large to keep are logged cut and their readers told to read again, tables nobody
// listens to are not logged at all, and every ordinary change still reaches its listeners.
import { test } from "node:test";
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { makeClient, signedIn, sql, until } from "./helpers.mjs";

// A channel on `table` (optionally filtered) that records its events, how often it was joined and the
// errors it was told.
function watch(client, table, filter) {
  const feed = { events: [], joins: 0, errors: [] };
  feed.channel = client
    .channel(`log-${randomUUID()}`)
    .on("postgres_changes", { event: "*", schema: "public", table, ...(filter ? { filter } : {}) }, (p) =>
      feed.events.push(p),
    )
    .on("system", {}, (p) => {
      if (p?.status === "error") feed.errors.push(p.message);
    });
  feed.ready = new Promise((resolve) => {
    feed.channel.subscribe((status) => {
      if (status === "SUBSCRIBED") {
        feed.joins += 1;
        resolve();
      }
    });
  });
  return feed;
}

// Bytes the log holds for changes after `since`.
const logBytes = (since) =>
  Number(
    sql(`select coalesce(sum(octet_length(record::text) + coalesce(octet_length(old_record::text), 0)), 0)
                                          from realtime.changes where id > ${since}`),
  );
const run = promisify(execFile);
const lastChange = () => sql("select coalesce(max(id), 0) from realtime.changes");

test("a flood of wide updates leaves the log small, and every listener still gets what it should", async (t) => {
  const [a, b] = await Promise.all([signedIn("log-a"), signedIn("log-b")]);
  t.after(async () => {
    await a.client.removeAllChannels();
    await b.client.removeAllChannels();
  });
  const wide = randomUUID(),
    small = randomUUID(),
    bystanders = randomUUID();
  assert.equal(
    (
      await a.client.from("tasks").insert([
        { id: wide, name: "wide" },
        { id: small, name: "small" },
      ])
    ).error,
    null,
  );
  assert.equal((await b.client.from("tasks").insert({ id: bystanders, name: "b 0" })).error, null);
  const mine = watch(a.client, "tasks", `user_id=eq.${a.uid}`);
  const theirs = watch(b.client, "tasks", `user_id=eq.${b.uid}`);
  await Promise.all([mine.ready, theirs.ready]);
  const since = lastChange();

  // 50 updates of one own task, each with about 930 KB in it, while the bystander edits their own.
  const flood = run("psql", [
    process.env.VANTRY_TEST_DB_URL,
    "-AtXqc",
    `do $$ begin for g in 1..50 loop
    update public.tasks set progress = jsonb_build_object('n', g, 'text', repeat('x', 930000)) where id = '${wide}';
  end loop; end $$`,
  ]);
  for (let i = 1; i <= 5; i++)
    assert.equal(
      (
        await b.client
          .from("tasks")
          .update({ name: `b ${i}` })
          .eq("id", bystanders)
      ).error,
      null,
    );
  await flood;
  const logged = logBytes(since);
  assert.ok(logged < 1_000_000, `the flood put ${logged} bytes in the log`);

  const updates = () => theirs.events.filter((e) => e.eventType === "UPDATE");
  assert.ok(await until(() => updates().length >= 5, 8000), `the bystander got ${updates().length} of 5 changes`);
  assert.deepEqual(
    updates().map((e) => e.new.name),
    ["b 1", "b 2", "b 3", "b 4", "b 5"],
  );
  // The flooder's own listener is told to read again rather than sent cut rows, and joins again.
  assert.ok(await until(() => mine.joins >= 2, 8000), "the flooder's channel did not join again");
  assert.ok(
    mine.errors.some((m) => /too large/.test(m)),
    `told: ${JSON.stringify(mine.errors)}`,
  );
  for (const e of mine.events) assert.notDeepEqual(e.new?.progress, {}, "a cut row was sent as if it were the row");

  // After the flood an ordinary change of the same listener arrives whole.
  assert.equal((await a.client.from("tasks").update({ name: "small again" }).eq("id", small)).error, null);
  assert.ok(
    await until(() => mine.events.some((e) => e.new?.name === "small again"), 8000),
    "the ordinary change did not arrive",
  );
});

test("changes of a table no socket listens to are not logged; once one listens they are, and arrive", async (t) => {
  const table = `fx_quiet_${randomUUID().slice(0, 8)}`;
  sql(`create table public.${table} (id uuid primary key, note text not null);
       grant select on public.${table} to anon, authenticated;
       select realtime.enable('public.${table}');`);
  const viewer = makeClient();
  t.after(async () => {
    await viewer.removeAllChannels();
    sql(`drop table if exists public.${table}`);
  });
  const count = () => Number(sql(`select count(*) from realtime.changes where table_name = '${table}'`));

  sql(`insert into public.${table} values ('${randomUUID()}', 'unheard')`);
  assert.equal(count(), 0, "a change nobody could be sent was logged");

  const feed = watch(viewer, table);
  await feed.ready;
  const id = randomUUID();
  sql(`insert into public.${table} values ('${id}', 'heard')`);
  assert.equal(count(), 1);
  assert.ok(await until(() => feed.events.length >= 1, 8000), "the change did not arrive");
  assert.deepEqual(
    feed.events.map((e) => [e.eventType, e.new.id, e.new.note]),
    [["INSERT", id, "heard"]],
  );
});
