// What one person's writes put in another's bell and push queue, through the client library against
// the running server: a flood of group events or of messages gives the other member at most the
// hour's allowance and one notice that more came, while a single event still notifies as before.
import { test } from "node:test";
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { signedIn, sql } from "./helpers.mjs";

const perHour = 30; // the server's default VANTRY_NOTICES_PER_HOUR

test("one person's flood leaves another a bounded bell and push queue; a single event notifies as before", async () => {
  const [a, b, c, d] = await Promise.all(["flood-a", "flood-b", "flood-c", "flood-d"].map(signedIn));
  const group = randomUUID();
  sql(`insert into public.groups (id, name, created_by) values ('${group}', 'Crew', '${a.uid}');
       insert into public.group_members (group_id, user_id)
         values ('${group}', '${a.uid}'), ('${group}', '${b.uid}'), ('${group}', '${c.uid}'), ('${group}', '${d.uid}');
       insert into public.push_subscriptions (user_id, endpoint, p256dh, auth)
         values ('${b.uid}', 'https://push.invalid/${b.uid}', '${"B".repeat(87)}', '${"a".repeat(22)}')`);
  const opened = await c.client.rpc("get_or_create_group_conversation", { gid: group });
  assert.equal(opened.error, null);

  const floods = [
    [
      "500 group events in one request",
      a,
      async () => {
        const rows = Array.from({ length: 500 }, (_, i) => ({ group_id: group, name: `e${i}`, date: "2026-12-24" }));
        assert.equal((await a.client.from("group_events").insert(rows)).error, null);
      },
    ],
    [
      "60 chat messages one by one",
      c,
      async () => {
        for (let i = 0; i < 60; i++) {
          const sent = await c.client
            .from("messages")
            .insert({ conversation_id: opened.data, sender_id: c.uid, body: `ping ${i}` });
          assert.equal(sent.error, null);
        }
      },
    ],
  ];
  for (const [what, actor, flood] of floods) {
    const since = sql("select clock_timestamp()");
    await flood();
    const made = sql(`select title from public.notifications where user_id = '${b.uid}' and created_at >= '${since}'`)
      .split("\n")
      .filter(Boolean);
    assert.equal(made.length, perHour + 1, `${what}: b got ${made.length} notices`);
    assert.equal(made.filter((title) => title.startsWith("More from")).length, 1, what);
    // Stored events are not held back, only their notices.
    assert.ok(
      actor === a ? Number(sql(`select count(*) from public.group_events where group_id = '${group}'`)) === 500 : true,
    );
  }
  const queued = Number(
    sql(`select count(*) from app_private.push_deliveries p join public.notifications n on n.id = p.notification_id
                               where n.user_id = '${b.uid}'`),
  );
  assert.ok(queued <= 2 * (perHour + 1), `${queued} pushes queued for b`);

  // Another member's single event reaches b as it always did.
  const one = await d.client
    .from("group_events")
    .insert({ group_id: group, created_by: d.uid, name: "Picnic", date: "2026-12-24" })
    .select();
  assert.equal(one.error, null);
  const notice = sql(`select title || '|' || body from public.notifications
                       where user_id = '${b.uid}' and dedupe_key = 'group_event:${one.data[0].id}'`);
  assert.match(notice, /^New event in Crew\|.* added Picnic on Thu, Dec 24\.$/);
});
