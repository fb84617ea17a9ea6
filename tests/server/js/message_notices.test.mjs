// A chat message's notices follow the message, through the client library against the running
// server: an edit rewrites the text in every other member's bell (live, and for a member who has left
// since), a deletion clears it, and a push not yet sent for the deleted message is dropped.
import { test } from "node:test";
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { signedIn, sql, until, watchRows } from "./helpers.mjs";

const watchBell = (client, uid) => watchRows(client, `bell-${uid}`, "notifications", `user_id=eq.${uid}`);

// What each member's bell holds for the message: the text of its notice, or undefined for none.
async function noticeText(member, messageId) {
  const { data, error } = await member.client
    .from("notifications")
    .select("body")
    .eq("user_id", member.uid)
    .eq("dedupe_key", `message:${messageId}`);
  assert.equal(error, null);
  return data[0]?.body;
}

test("a message's notices carry its latest text and lose it when the message is deleted", async (t) => {
  const [a, b, c] = await Promise.all(["notice-a", "notice-b", "notice-c"].map(signedIn));
  t.after(async () => {
    for (const u of [a, b, c]) await u.client.removeAllChannels();
  });
  const group = randomUUID();
  sql(`insert into public.groups (id, name, created_by) values ('${group}', 'Crew', '${a.uid}');
       insert into public.group_members (group_id, user_id) values ('${group}', '${a.uid}'), ('${group}', '${b.uid}'),
         ('${group}', '${c.uid}');
       insert into public.push_subscriptions (user_id, endpoint, p256dh, auth)
         values ('${b.uid}', 'https://push.invalid/${b.uid}', '${"B".repeat(87)}', '${"a".repeat(22)}')`);
  const opened = await a.client.rpc("get_or_create_group_conversation", { gid: group });
  assert.equal(opened.error, null);
  const cid = opened.data;
  const bell = watchBell(b.client, b.uid);
  await bell.ready;

  const send = async (body) => {
    const sent = await a.client.from("messages").insert({ conversation_id: cid, sender_id: a.uid, body }).select();
    assert.equal(sent.error, null);
    return sent.data[0].id;
  };
  const kept = await send("see you at 6");
  const id = await send("the door code is 4417");
  assert.equal(await noticeText(b, id), "the door code is 4417");
  assert.equal(await noticeText(c, id), "the door code is 4417");

  // c leaves; the edit still reaches the notice c already has.
  sql(`delete from public.group_members where group_id = '${group}' and user_id = '${c.uid}'`);
  const edited = await a.client
    .from("messages")
    .update({ body: "ask me for the code", edited_at: new Date().toISOString() })
    .eq("id", id)
    .select();
  assert.equal(edited.error, null);
  assert.equal(edited.data.length, 1);
  assert.equal(await noticeText(b, id), "ask me for the code");
  assert.equal(await noticeText(c, id), "ask me for the code");
  assert.equal(await noticeText(a, id), undefined, "the sender has no notice of their own message");
  assert.ok(
    await until(() => bell.events.some((e) => e.eventType === "UPDATE" && e.new.body === "ask me for the code")),
    "the bell hears of the edit live",
  );

  const pending = () =>
    Number(
      sql(`select count(*) from app_private.push_deliveries d join public.notifications n
    on n.id = d.notification_id where n.dedupe_key = 'message:${id}' and d.claimed_at is null`),
    );
  assert.equal(pending(), 1, "b's push for the message waits to be sent");
  const removed = await a.client.from("messages").delete().eq("id", id).select("id");
  assert.equal(removed.error, null);
  assert.equal(removed.data.length, 1);
  assert.equal(await noticeText(b, id), "");
  assert.equal(await noticeText(c, id), "");
  assert.equal(pending(), 0, "the push of a deleted message is not sent");
  assert.ok(
    await until(() => bell.events.some((e) => e.eventType === "UPDATE" && e.new.id !== undefined && e.new.body === "")),
  );

  // Another message's notice is untouched.
  assert.equal(await noticeText(b, kept), "see you at 6");
});
