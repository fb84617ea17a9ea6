// The push sender end to end: a notification row made in the database reaches the local push
// receiver (tests/e2e-notifications/receiver.mjs) as a message it decrypts on its own and whose
// VAPID token it verifies; a 410 removes the subscription, nothing else does. Run by
// scripts/test.d/72-notifications.sh.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { randomUUID } from "node:crypto";
import { startReceiver } from "./receiver.mjs";

const dbUrl = process.env.VANTRY_TEST_DB_URL;
// The push key the page is built with, the server's own public key.
const { PUSH_CERT, PUSH_KEY, VITE_VAPID_PUBLIC_KEY: vapidPublicKey } = process.env;
if (!dbUrl || !PUSH_CERT || !PUSH_KEY || !vapidPublicKey)
  throw new Error("run through scripts/test.d/72-notifications.sh");
const sql = (query) => execFileSync("psql", [dbUrl, "-AtXqc", query], { encoding: "utf8" }).trim();
const quote = (s) => `'${String(s).replace(/'/g, "''")}'`;

let receiver;
before(async () => {
  receiver = await startReceiver({ certFile: PUSH_CERT, keyFile: PUSH_KEY, vapidPublicKey });
});
after(() => receiver?.close());

function user() {
  return sql(
    `insert into auth.users (email) values (${quote(`push-${randomUUID().slice(0, 8)}@example.com`)}) returning id`,
  );
}
function subscribe(uid, endpoint) {
  sql(
    `insert into push_subscriptions (user_id, endpoint, p256dh, auth) values (${quote(uid)}, ${quote(endpoint)}, ${quote(receiver.p256dh)}, ${quote(receiver.auth)})`,
  );
}
function notify(uid, kind, title, body, url, dedupe) {
  return sql(
    `select app_private.notify_user(${quote(uid)}, ${quote(kind)}, ${quote(title)}, ${quote(body)}, ${quote(url)}, ${quote(dedupe)})`,
  );
}

test("a notification row reaches each subscription once, decrypted and signed as a push service expects", async () => {
  const uid = user();
  const phone = receiver.endpoint();
  const laptop = receiver.endpoint();
  subscribe(uid, phone);
  subscribe(uid, laptop);
  const title = "Ada sent you a friend request";
  const body = 'Say hello — or not. ✓ "quoted"';
  notify(uid, "friend_request", title, body, "/friends", `friend_request:${randomUUID()}`);
  for (const endpoint of [phone, laptop]) {
    const [got] = await receiver.waitFor(endpoint);
    assert.equal(got.error, undefined, got.error);
    assert.deepEqual(got.payload, { title, body, url: "/friends" });
    assert.equal(got.claims.aud, receiver.origin);
    assert.equal(got.headers.urgency, "normal");
  }
  // Nothing more arrives: each row went once to each subscription.
  await new Promise((r) => setTimeout(r, 2500));
  assert.equal(receiver.received.filter((r) => [phone, laptop].some((e) => e.endsWith(r.path))).length, 2);
  assert.equal(
    sql(
      `select count(*) from app_private.push_deliveries d join push_subscriptions s on s.id = d.subscription_id where s.user_id = ${quote(uid)}`,
    ),
    "0",
  );
});

test("a 410 from the push service removes the subscription; a switched-off kind sends nothing", async () => {
  const uid = user();
  const gone = receiver.endpoint(410);
  subscribe(uid, gone);
  sql(`update profiles set notification_prefs = '{"group_events": false}' where id = ${quote(uid)}`);
  assert.equal(notify(uid, "group_event", "Muted", "", "/", `group_event:${randomUUID()}`), "");
  notify(uid, "ownership_requested", "Take over the list?", "", "/", `ownership_requested:${randomUUID()}`);
  const [got] = await receiver.waitFor(gone);
  assert.equal(got.payload.title, "Take over the list?");
  const end = Date.now() + 10000;
  while (Date.now() < end && sql(`select count(*) from push_subscriptions where endpoint = ${quote(gone)}`) !== "0")
    await new Promise((r) => setTimeout(r, 100));
  assert.equal(sql(`select count(*) from push_subscriptions where endpoint = ${quote(gone)}`), "0");
  assert.equal(receiver.received.filter((r) => gone.endsWith(r.path)).length, 1, "the muted kind made no push");
});

test("a title too long for one push arrives shortened and the subscription stays", async () => {
  const uid = user();
  const phone = receiver.endpoint();
  subscribe(uid, phone);
  const name = "Ada ✓ ".repeat(1000);
  notify(uid, "message", name, "See you at six", "/", `message:${randomUUID()}`);
  const [got] = await receiver.waitFor(phone);
  assert.equal(got.error, undefined, got.error);
  assert.equal(got.payload.body, "See you at six");
  assert.ok(got.payload.title.length > 100 && got.payload.title.length < name.length, got.payload.title);
  assert.ok(got.payload.title.endsWith("…") && name.startsWith(got.payload.title.slice(0, -1)), got.payload.title);
  assert.equal(sql(`select count(*) from push_subscriptions where endpoint = ${quote(phone)}`), "1");
});
