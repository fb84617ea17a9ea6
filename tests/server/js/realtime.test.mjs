// Change feeds through the client library's realtime module (over the ws package) against the
// running server: a user's own task changes arrive in order, other users' rows never do, and a
// token given later moves an anonymous subscriber to the signed-in user's view.
import { test } from "node:test";
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { makeClient, uniqueEmail, signInByCode, sleep, sql } from "./helpers.mjs";

async function signedIn(tag) {
  const client = makeClient();
  const session = await signInByCode(client, uniqueEmail(tag));
  client.realtime.setAuth(session.access_token);
  return { client, session, uid: session.user.id };
}

// Subscribes to the user's task changes; resolves once the server has confirmed the join.
function watchTasks(client, ownerId) {
  const events = [];
  const channel = client.channel(`tasks-${randomUUID()}`)
    .on("postgres_changes", { event: "*", schema: "public", table: "tasks", filter: `user_id=eq.${ownerId}` },
      (p) => events.push(p));
  const ready = new Promise((resolve, reject) => {
    channel.subscribe((status, err) => {
      if (status === "SUBSCRIBED") resolve();
      else if (status === "CHANNEL_ERROR" || status === "TIMED_OUT") reject(err ?? new Error(status));
    });
  });
  return { events, channel, ready };
}

async function until(check, ms = 5000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (check()) return true;
    await sleep(20);
  }
  return check();
}

test("a subscriber gets insert, update and delete of its own task in order, and nothing of another user's", async (t) => {
  const a = await signedIn("rt-a");
  const b = await signedIn("rt-b");
  t.after(async () => { await a.client.removeAllChannels(); await b.client.removeAllChannels(); });
  const mine = watchTasks(a.client, a.uid);
  const spy = watchTasks(b.client, a.uid); // b asks for a's rows: the row rules keep them away
  await Promise.all([mine.ready, spy.ready]);

  const id = randomUUID();
  assert.equal((await a.client.from("tasks").insert({ id, name: "first", category: "Personal" })).error, null);
  assert.equal((await a.client.from("tasks").update({ name: "second" }).eq("id", id)).error, null);
  assert.equal((await b.client.from("tasks").insert({ id: randomUUID(), name: "b's own" })).error, null);
  assert.equal((await a.client.from("tasks").delete().in("id", [id])).error, null);

  assert.ok(await until(() => mine.events.length >= 3), `got ${mine.events.length} changes`);
  await sleep(300); // nothing more may follow
  assert.deepEqual(mine.events.map((e) => e.eventType), ["INSERT", "UPDATE", "DELETE"]);
  const [ins, upd, del] = mine.events;
  assert.deepEqual([ins.schema, ins.table], ["public", "tasks"]);
  assert.deepEqual([ins.new.id, ins.new.name, ins.new.user_id], [id, "first", a.uid]);
  assert.deepEqual([upd.new.name, upd.old.id], ["second", id]);
  assert.equal(del.old.id, id);
  assert.ok(!Number.isNaN(Date.parse(ins.commit_timestamp)));
  assert.deepEqual(spy.events, []);
});

test("realtime.setAuth moves a subscriber from anonymous to signed in", async (t) => {
  const owner = await signedIn("rt-owner");
  const viewer = makeClient(); // no session: joins with the anonymous key
  t.after(async () => { await viewer.removeAllChannels(); });
  const feed = watchTasks(viewer, owner.uid);
  await feed.ready;

  assert.equal((await owner.client.from("tasks").insert({ id: randomUUID(), name: "unseen" })).error, null);
  await sleep(400);
  assert.deepEqual(feed.events, [], "an anonymous subscriber sees no user's rows");

  await viewer.realtime.setAuth(owner.session.access_token);
  await sleep(200); // the token push carries no reply
  const id = randomUUID();
  assert.equal((await owner.client.from("tasks").insert({ id, name: "seen" })).error, null);
  assert.ok(await until(() => feed.events.length >= 1));
  assert.deepEqual(feed.events.map((e) => e.new.id), [id]);
});

test("a token whose session has ended does not open the user's feed", async (t) => {
  const owner = await signedIn("rt-ended");
  const viewer = makeClient();
  t.after(async () => { await viewer.removeAllChannels(); });
  const feed = watchTasks(viewer, owner.uid);
  await feed.ready;
  await owner.client.auth.signOut();
  await viewer.realtime.setAuth(owner.session.access_token);
  await sleep(200);
  sql(`insert into public.tasks (id, user_id, name) values ('${randomUUID()}', '${owner.uid}', 'after sign-out')`);
  await sleep(500);
  assert.deepEqual(feed.events, []);
});
