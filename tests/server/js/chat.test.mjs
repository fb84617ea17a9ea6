// Chat through the client library against the running server: a group conversation's messages reach
// every participant's feed and nobody else's, edits and deletes arrive as such, a member who leaves
// stops receiving, and the new-message notice answers only the sender.
import { test } from "node:test";
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { makeClient, uniqueEmail, signInByCode, sleep, sql, url } from "./helpers.mjs";

async function signedIn(tag) {
  const client = makeClient();
  const session = await signInByCode(client, uniqueEmail(tag));
  client.realtime.setAuth(session.access_token);
  return { client, session, uid: session.user.id };
}

function watchThread(client, conversationId) {
  const events = [];
  const channel = client
    .channel(`messages-${conversationId}`)
    .on("postgres_changes", { event: "*", schema: "public", table: "messages", filter: `conversation_id=eq.${conversationId}` },
      (p) => events.push(p));
  const ready = new Promise((resolve, reject) => {
    channel.subscribe((status, err) => {
      if (status === "SUBSCRIBED") resolve();
      else if (status === "CHANNEL_ERROR" || status === "TIMED_OUT") reject(err ?? new Error(status));
    });
  });
  return { events, ready };
}

async function until(check, ms = 5000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (check()) return true;
    await sleep(20);
  }
  return check();
}

const notify = (token, body) =>
  fetch(`${url}/api/notify-new-message`, {
    method: "POST",
    headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
    body: JSON.stringify(body),
  }).then(async (r) => ({ status: r.status, body: await r.json() }));

test("a group's messages reach its members' feeds only; edits, deletes and a leaver's cut-off included", async (t) => {
  const [a, b, c, stranger] = await Promise.all(["chat-a", "chat-b", "chat-c", "chat-x"].map(signedIn));
  t.after(async () => {
    for (const u of [a, b, c, stranger]) await u.client.removeAllChannels();
  });
  const group = randomUUID();
  sql(`insert into public.groups (id, name, created_by) values ('${group}', 'Crew', '${a.uid}');
       insert into public.group_members (group_id, user_id) values ('${group}', '${a.uid}'), ('${group}', '${b.uid}'),
         ('${group}', '${c.uid}')`);
  const opened = await a.client.rpc("get_or_create_group_conversation", { gid: group });
  assert.equal(opened.error, null);
  const cid = opened.data;
  const refused = await stranger.client.rpc("get_or_create_group_conversation", { gid: group });
  assert.ok(refused.error, "a stranger cannot open it");

  const feeds = { a: watchThread(a.client, cid), b: watchThread(b.client, cid), c: watchThread(c.client, cid),
                  stranger: watchThread(stranger.client, cid) };
  await Promise.all(Object.values(feeds).map((f) => f.ready));

  const sent = await a.client.from("messages").insert({ conversation_id: cid, sender_id: a.uid, body: "hello" }).select();
  assert.equal(sent.error, null);
  const id = sent.data[0].id;
  assert.ok(await until(() => ["a", "b", "c"].every((k) => feeds[k].events.length === 1)));
  assert.equal(feeds.b.events[0].new.body, "hello");

  const edited = await a.client.from("messages").update({ body: "hello all", edited_at: new Date().toISOString() })
    .eq("id", id).select();
  assert.equal(edited.data.length, 1);
  assert.ok(await until(() => feeds.b.events.length === 2));
  assert.deepEqual([feeds.b.events[1].eventType, feeds.b.events[1].new.body], ["UPDATE", "hello all"]);

  // c leaves: from then on c hears nothing of the group.
  sql(`delete from public.group_members where group_id = '${group}' and user_id = '${c.uid}'`);
  const second = await b.client.from("messages").insert({ conversation_id: cid, sender_id: b.uid, body: "c is gone" }).select();
  assert.equal(second.error, null);
  const removed = await a.client.from("messages").delete().eq("id", id).select();
  assert.equal(removed.data.length, 1);
  assert.ok(await until(() => feeds.a.events.length === 4 && feeds.b.events.length === 4));
  await sleep(300);
  assert.deepEqual(feeds.b.events.map((e) => e.eventType), ["INSERT", "UPDATE", "INSERT", "DELETE"]);
  assert.equal(feeds.b.events[3].old.id, id);
  assert.deepEqual(feeds.c.events.map((e) => e.eventType), ["INSERT", "UPDATE"], "nothing after leaving");
  assert.deepEqual(feeds.stranger.events, []);

  // The notice answers the sender only, and checks its field.
  const mine = second.data[0].id;
  assert.deepEqual(await notify(b.session.access_token, { messageId: mine }), { status: 200, body: { ok: true } });
  assert.equal((await notify(a.session.access_token, { messageId: mine })).status, 404);
  const bad = await notify(b.session.access_token, { messageId: "x'; drop table messages; --" });
  assert.equal(bad.status, 400);
  assert.equal(typeof bad.body.error, "string");
  const rows = sql(`select count(*) from public.notifications where kind = 'message' and user_id = '${a.uid}'`);
  assert.equal(String(rows).trim(), "1", "one notification per message, however many notices");
});
