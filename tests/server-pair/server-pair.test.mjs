// Two server processes over one PostgreSQL and one storage folder (scripts/test.d/35-server-pair.sh):
// what one instance starts or writes, the other completes or serves. The first instance's model
// provider answers only after 20 s; its other requests must not wait for it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { randomBytes, randomUUID } from "node:crypto";
import { execFileSync } from "node:child_process";
import { cpSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { createClient } from "@supabase/supabase-js";
import WebSocket from "ws";

const first = process.env.SERVER_URL;
const second = process.env.VANTRY_TEST_SECOND_URL;
const anonKey = process.env.VANTRY_TEST_ANON_KEY;
const dbUrl = process.env.VANTRY_TEST_DB_URL;
const storageDir = process.env.VANTRY_TEST_STORAGE_DIR;
const settingsFile = process.env.VANTRY_TEST_SETTINGS_FILE;
if (!first || !second || !anonKey || !dbUrl || !storageDir || !settingsFile)
  throw new Error("run through scripts/test.d/35-server-pair.sh");
const sql = (query) => execFileSync("psql", [dbUrl, "-AtXqc", query], { encoding: "utf8" }).trim();

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const clientOf = (url) =>
  createClient(url, anonKey, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: WebSocket },
  });
const email = (tag) => `${tag}-${randomUUID().slice(0, 8)}@example.com`;

// Asks `start` for the mail and signs in with its code at `finish`.
async function signIn(start, finish, address) {
  const sent = await clientOf(start).auth.signInWithOtp({ email: address, options: { emailRedirectTo: first } });
  assert.equal(sent.error, null);
  const mails = await (await fetch(`${start}/mailbox/messages?email=${encodeURIComponent(address)}`)).json();
  assert.ok(mails.length > 0, "the mail was kept");
  const client = clientOf(finish);
  const { data, error } = await client.auth.verifyOtp({ email: address, token: mails[0].code, type: "email" });
  assert.equal(error, null);
  client.realtime.setAuth(data.session.access_token);
  return { client, session: data.session, uid: data.user.id };
}

test("a sign-in started on one instance completes on the other, and its token works on both", async () => {
  const user = await signIn(first, second, email("pair-sign-in"));
  for (const url of [first, second]) {
    const r = await fetch(`${url}/auth/v1/user`, {
      headers: { apikey: anonKey, authorization: `Bearer ${user.session.access_token}` },
    });
    assert.equal(r.status, 200, url);
    assert.equal((await r.json()).id, user.uid);
  }
});

test("a client's sign-in requests are counted once across both instances", async () => {
  const limit = Number(readFileSync(settingsFile, "utf8").match(/^VANTRY_OTP_PER_CLIENT=(\d+)$/m)[1]);
  // The stage names 127.0.0.1 a trusted proxy, so this client is counted apart from the other tests'.
  const from = (url) =>
    createClient(url, anonKey, {
      auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
      realtime: { transport: WebSocket },
      global: { headers: { "x-forwarded-for": "203.0.113.50" } },
    });
  const clients = [from(first), from(second)];
  const answers = [];
  for (let i = 0; i < limit + 2; i++) {
    const { error } = await clients[i % 2].auth.signInWithOtp({
      email: email("pair-flood"),
      options: { emailRedirectTo: first },
    });
    answers.push(error ? `${error.status} ${error.code}` : "sent");
  }
  assert.deepEqual(answers, [
    ...Array(limit).fill("sent"),
    "429 over_request_rate_limit",
    "429 over_request_rate_limit",
  ]);
});

test("a change written through one instance reaches a feed subscriber of the other", async (t) => {
  const address = email("pair-feed");
  const writer = await signIn(first, first, address);
  // The same session, carried to the other instance.
  const watcher = clientOf(second);
  const carried = await watcher.auth.setSession({
    access_token: writer.session.access_token,
    refresh_token: writer.session.refresh_token,
  });
  assert.equal(carried.error, null);
  t.after(() => watcher.removeAllChannels());
  const events = [];
  await new Promise((resolve, reject) => {
    watcher
      .channel(`pair-${randomUUID()}`)
      .on(
        "postgres_changes",
        { event: "*", schema: "public", table: "tasks", filter: `user_id=eq.${writer.uid}` },
        (p) => events.push(p),
      )
      .subscribe((status, err) => {
        if (status === "SUBSCRIBED") resolve();
        else if (status === "CHANNEL_ERROR" || status === "TIMED_OUT") reject(err ?? new Error(status));
      });
  });
  const id = randomUUID();
  assert.equal((await writer.client.from("tasks").insert({ id, name: "written on the first" })).error, null);
  const end = Date.now() + 5000;
  while (Date.now() < end && events.length === 0) await sleep(20);
  assert.deepEqual(
    events.map((e) => [e.eventType, e.new.id]),
    [["INSERT", id]],
  );
});

test("a picture uploaded through one instance is served by the other", async () => {
  const user = await signIn(first, first, email("pair-picture"));
  const bytes = Buffer.concat([Buffer.from([0xff, 0xd8, 0xff, 0xe0]), randomBytes(3000)]);
  const path = `${user.uid}/avatar.jpg`;
  const up = await user.client.storage
    .from("avatars")
    .upload(path, new Blob([bytes], { type: "image/jpeg" }), { upsert: true, contentType: "image/jpeg" });
  assert.equal(up.error, null);
  const got = await fetch(`${second}/storage/v1/object/public/avatars/${path}`);
  assert.equal(got.status, 200);
  assert.equal(got.headers.get("content-type"), "image/jpeg");
  assert.deepEqual(Buffer.from(await got.arrayBuffer()), bytes);
});

test("while a model call waits 20 s, every other request to that instance is answered", async () => {
  const user = await signIn(first, first, email("pair-slow"));
  const auth = { apikey: anonKey, authorization: `Bearer ${user.session.access_token}` };
  const started = Date.now();
  let settled = false;
  const slow = fetch(`${first}/api/generate`, {
    method: "POST",
    headers: { ...auth, "content-type": "application/json" },
    body: JSON.stringify({ kind: "tasks", prompt: "I work from home and want to run a 10k in spring" }),
  }).then((r) => {
    settled = true;
    return r;
  });
  await sleep(300); // the call is with the provider now

  // More connections than the instance has event loops, so some share the slow call's loop.
  const asks = [];
  for (let i = 0; i < 12; i++) {
    asks.push(fetch(`${first}/auth/v1/health`));
    asks.push(fetch(`${first}/rest/v1/tasks?select=id`, { headers: auth }));
    asks.push(fetch(`${first}/auth/v1/user`, { headers: auth }));
  }
  const replies = await Promise.all(asks);
  for (const r of replies) assert.equal(r.status, 200);
  assert.equal(settled, false, "the model call is still waiting");
  assert.ok(Date.now() - started < 15000);

  const answer = await slow; // the provider fails at 20 s: the built-in suggestions are used
  assert.equal(answer.status, 200);
  assert.ok((await answer.json()).suggestions.length >= 5);
});

test("mail queued in the outbox is sent once, though both instances drain it", async () => {
  // Both instances share the settings, so both append to the one local mailbox file.
  const mailboxFile = join(dirname(storageDir), "mailbox.jsonl");
  const tag = randomUUID().slice(0, 8);
  const to = Array.from({ length: 30 }, (_, i) => `outbox-${tag}-${i}@example.com`);
  sql(`select app_private.queue_mail(a, 'Hello ' || a, 'Body for ' || a) from unnest(array['${to.join("','")}']) a`);
  const end = Date.now() + 15000;
  while (
    Date.now() < end &&
    sql(`select count(*) from app_private.mail_outbox where sent_at is null and to_address like 'outbox-${tag}-%'`) !==
      "0"
  )
    await sleep(100);
  assert.equal(
    sql(
      `select count(*) from app_private.mail_outbox where sent_at is not null and attempts = 1 and to_address like 'outbox-${tag}-%'`,
    ),
    "30",
  );

  const lines = existsSync(mailboxFile)
    ? readFileSync(mailboxFile, "utf8")
        .split("\n")
        .filter(Boolean)
        .map((l) => JSON.parse(l))
    : [];
  const ours = lines.filter((m) => m.to.startsWith(`outbox-${tag}-`));
  assert.deepEqual(ours.map((m) => m.to).sort(), [...to].sort(), "each address once in the mailbox");
  assert.ok(ours.every((m) => m.subject === `Hello ${m.to}` && m.text === `Body for ${m.to}`));

  // Each instance shows what it sent; together, each mail once.
  let shown = 0;
  for (const url of [first, second])
    for (const address of to)
      shown += (await (await fetch(`${url}/mailbox/messages?email=${encodeURIComponent(address)}`)).json()).length;
  assert.equal(shown, 30);
});

// Last: it leaves a column on the tasks table.
test("a migration applied through one instance is seen by the other's next read, without a restart", async (t) => {
  const column = `pair_probe_${randomBytes(4).toString("hex")}`;
  const { session } = await signIn(first, first, email("pair-schema"));
  const read = (url) =>
    fetch(`${url}/rest/v1/tasks?select=id,${column}&limit=1`, {
      headers: { apikey: anonKey, authorization: `Bearer ${session.access_token}` },
    });
  const before = await read(second);
  assert.equal(before.status, 400, "the column is not there yet");

  // A new version's migrations: the applied files and one more, through the server's own migrate.
  const dir = mkdtempSync(join(tmpdir(), "pair-sql-"));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  cpSync("server/sql", dir, { recursive: true });
  writeFileSync(join(dir, "9990_pair_probe.sql"), `alter table public.tasks add column ${column} text;\n`);
  execFileSync("build/server/vantry-server", ["migrate"], {
    env: { ...process.env, VANTRY_SETTINGS_FILE: settingsFile, VANTRY_SQL_DIR: dir },
    stdio: ["ignore", "ignore", "inherit"],
  });

  // The announcement reaches the instance at the commit; its cache is read again in a few
  // milliseconds. Without it no read would ever see the column.
  const started = Date.now();
  let after = await read(second);
  while (after.status !== 200 && Date.now() - started < 5000) {
    await sleep(20);
    after = await read(second);
  }
  const body = await after.text();
  assert.equal(after.status, 200, body);
  assert.deepEqual(JSON.parse(body), []);
  assert.equal((await read(first)).status, 200);
  t.diagnostic(`seen ${Date.now() - started} ms after the migration committed`);
});
