// Chat through the client library against the running server: a group conversation's messages reach
// every participant's feed and nobody else's, edits and deletes arrive as such, a member who leaves
// stops receiving, and the new-message notice answers only the sender.
import { test } from "node:test";
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { sleep } from "../../support/wait.mjs";
import { signedIn, sql, until, url, watchRows } from "./helpers.mjs";

const watchThread = (client, conversationId) =>
  watchRows(client, `messages-${conversationId}`, "messages", `conversation_id=eq.${conversationId}`);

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

  const feeds = {
    a: watchThread(a.client, cid),
    b: watchThread(b.client, cid),
    c: watchThread(c.client, cid),
    stranger: watchThread(stranger.client, cid),
  };
  await Promise.all(Object.values(feeds).map((f) => f.ready));

  const sent = await a.client
    .from("messages")
    .insert({ conversation_id: cid, sender_id: a.uid, body: "hello" })
    .select();
  assert.equal(sent.error, null);
  const id = sent.data[0].id;
  assert.ok(await until(() => ["a", "b", "c"].every((k) => feeds[k].events.length === 1)));
  assert.equal(feeds.b.events[0].new.body, "hello");

  const edited = await a.client
    .from("messages")
    .update({ body: "hello all", edited_at: new Date().toISOString() })
    .eq("id", id)
    .select();
  assert.equal(edited.data.length, 1);
  assert.ok(await until(() => feeds.b.events.length === 2));
  assert.deepEqual([feeds.b.events[1].eventType, feeds.b.events[1].new.body], ["UPDATE", "hello all"]);

  // c leaves: from then on c hears nothing of the group.
  sql(`delete from public.group_members where group_id = '${group}' and user_id = '${c.uid}'`);
  const second = await b.client
    .from("messages")
    .insert({ conversation_id: cid, sender_id: b.uid, body: "c is gone" })
    .select();
  assert.equal(second.error, null);
  const removed = await a.client.from("messages").delete().eq("id", id).select();
  assert.equal(removed.data.length, 1);
  assert.ok(await until(() => feeds.a.events.length === 4 && feeds.b.events.length === 4));
  await sleep(300);
  assert.deepEqual(
    feeds.b.events.map((e) => e.eventType),
    ["INSERT", "UPDATE", "INSERT", "DELETE"],
  );
  assert.equal(feeds.b.events[3].old.id, id);
  assert.deepEqual(
    feeds.c.events.map((e) => e.eventType),
    ["INSERT", "UPDATE"],
    "nothing after leaving",
  );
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

test("someone who left cannot rewrite or delete their old messages, not even with a write that names no rows", async (t) => {
  const [a, b, gone] = await Promise.all(["left-a", "left-b", "left-gone"].map(signedIn));
  t.after(async () => {
    for (const u of [a, b, gone]) await u.client.removeAllChannels();
  });
  const group = randomUUID();
  sql(`insert into public.groups (id, name, created_by) values ('${group}', 'Crew', '${a.uid}');
       insert into public.group_members (group_id, user_id) values ('${group}', '${a.uid}'), ('${group}', '${b.uid}'),
         ('${group}', '${gone.uid}')`);
  const cid = (await a.client.rpc("get_or_create_group_conversation", { gid: group })).data;
  // Watching from before the old message, so its own arrival is not a race with the subscription.
  const feed = watchThread(b.client, cid);
  await feed.ready;
  const sent = await gone.client
    .from("messages")
    .insert({ conversation_id: cid, sender_id: gone.uid, body: "my old words" })
    .select();
  assert.equal(sent.error, null);
  const id = sent.data[0].id;
  assert.ok(await until(() => feed.events.some((e) => e.new?.body === "my old words")));
  assert.equal((await a.client.rpc("remove_group_member", { p_group_id: group, p_target: gone.uid })).error, null);

  // No filter and no rows asked back: the client sends the write as it stands.
  const rewrite = await gone.client.from("messages").update({ body: "rewritten after leaving" });
  assert.ok(!rewrite.error || rewrite.status < 500, JSON.stringify(rewrite));
  const removal = await gone.client.from("messages").delete();
  assert.ok(!removal.error || removal.status < 500, JSON.stringify(removal));
  // A member's own message afterwards marks the point by which anything earlier would have arrived.
  assert.equal(
    (await a.client.from("messages").insert({ conversation_id: cid, sender_id: a.uid, body: "still here" })).error,
    null,
  );
  assert.ok(await until(() => feed.events.some((e) => e.new?.body === "still here")));
  await sleep(300);
  assert.deepEqual(
    feed.events.map((e) => [e.eventType, e.new?.body]),
    [
      ["INSERT", "my old words"],
      ["INSERT", "still here"],
    ],
  );
  assert.equal(
    sql(`select body || ' ' || (edited_at is null) from public.messages where id = '${id}'`),
    "my old words true",
  );
});

test("a blocked pair on a third person's list neither hears the other's messages live nor sees the other's name", async (t) => {
  const [owner, blocker, blocked] = await Promise.all(["block-owner", "block-blocker", "block-blocked"].map(signedIn));
  t.after(async () => {
    for (const u of [owner, blocker, blocked]) await u.client.removeAllChannels();
  });
  for (const [u, name] of [
    [owner, "Olive"],
    [blocker, "Bram"],
    [blocked, "Bess"],
  ])
    assert.equal((await u.client.from("profiles").update({ name }).eq("id", u.uid)).error, null);
  sql(`insert into public.list_shares (owner_id, list_type, list_key, list_name, shared_with_id, permission) values
         ('${owner.uid}', 'category', 'Groceries', 'Groceries', '${blocker.uid}', 'view'),
         ('${owner.uid}', 'category', 'Groceries', 'Groceries', '${blocked.uid}', 'view')`);
  const opened = await owner.client.rpc("get_or_create_list_conversation", {
    p_owner: owner.uid,
    p_type: "category",
    p_key: "Groceries",
    p_name: "Groceries",
  });
  assert.equal(opened.error, null);
  const cid = opened.data;
  assert.equal((await blocker.client.rpc("block_user", { p_target: blocked.uid })).error, null);
  const feeds = {
    owner: watchThread(owner.client, cid),
    blocker: watchThread(blocker.client, cid),
    blocked: watchThread(blocked.client, cid),
  };
  await Promise.all(Object.values(feeds).map((f) => f.ready));

  const say = async (u, body) =>
    assert.equal(
      (await u.client.from("messages").insert({ conversation_id: cid, sender_id: u.uid, body })).error,
      null,
    );
  await say(blocked, "from the blocked one");
  await say(blocker, "from the blocker");
  await say(owner, "from the owner");
  assert.ok(
    await until(
      () => feeds.owner.events.length === 3 && feeds.blocker.events.length === 2 && feeds.blocked.events.length === 2,
    ),
  );
  await sleep(300);
  const bodies = (k) => feeds[k].events.map((e) => e.new.body).sort();
  assert.deepEqual(bodies("blocker"), ["from the blocker", "from the owner"]);
  assert.deepEqual(bodies("blocked"), ["from the blocked one", "from the owner"]);
  assert.equal(feeds.owner.events.length, 3);

  const names = async (u) =>
    (await u.client.rpc("conversation_participant_names", { cid })).data.map((p) => p.name).sort();
  assert.deepEqual(await names(blocker), ["Bram", "Olive"]);
  assert.deepEqual(await names(blocked), ["Bess", "Olive"]);
  assert.deepEqual(await names(owner), ["Bess", "Bram", "Olive"]);
  const read = async (u) =>
    (await u.client.from("messages").select("body").eq("conversation_id", cid)).data.map((m) => m.body).sort();
  assert.deepEqual(await read(blocker), ["from the blocker", "from the owner"]);
});
