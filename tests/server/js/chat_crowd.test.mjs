// A message to a conversation with more listeners than one check statement takes: the feed splits
// them over several check connections at once, and each listener still gets exactly its own answer
// (members hear it; a member who left, a member who blocked the sender, and a stranger do not).
import { test } from "node:test";
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import WebSocket from "ws";
import { sleep } from "../../support/wait.mjs";
import { anonKey, signJwt, sql, url } from "./helpers.mjs";

const listeners = 600;

function tokenFor(uid, sid) {
  const now = Math.floor(Date.now() / 1000);
  return signJwt({
    sub: uid,
    role: "authenticated",
    aud: "authenticated",
    aal: "aal1",
    amr: [{ method: "otp", timestamp: now }],
    session_id: sid,
    iat: now,
    exp: now + 600,
  });
}

// A lean socket joined to the conversation's messages, as the client library joins; counts what arrives.
function listen(token, conversationId) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(
      `${url.replace(/^http/, "ws")}/realtime/v1/websocket?apikey=${encodeURIComponent(anonKey)}&vsn=2.0.0`,
    );
    const got = [];
    ws.on("open", () =>
      ws.send(
        JSON.stringify([
          "1",
          "1",
          "realtime:crowd",
          "phx_join",
          {
            config: {
              broadcast: { ack: false, self: false },
              presence: { key: "", enabled: false },
              private: false,
              postgres_changes: [
                {
                  event: "INSERT",
                  schema: "public",
                  table: "messages",
                  filter: `conversation_id=eq.${conversationId}`,
                },
              ],
            },
            access_token: token,
          },
        ]),
      ),
    );
    ws.on("message", (raw) => {
      const [, ref, , event, payload] = JSON.parse(raw);
      if (event === "phx_reply" && ref === "1") {
        if (payload.status === "ok") resolve({ ws, got });
        else reject(new Error(JSON.stringify(payload)));
      } else if (event === "postgres_changes") got.push(payload.data.record.body);
    });
    ws.on("error", reject);
  });
}

test(
  "a message heard by hundreds of readers at once reaches each member and nobody else",
  { timeout: 120_000 },
  async (t) => {
    const tag = randomUUID().slice(0, 8);
    // Listener k: 0 mod 4 left the group, 1 mod 4 blocked the sender, 2 mod 4 never joined, 3 mod 4 is a member.
    const rows = sql(`
    with u as (insert into auth.users (email) select 'crowd-${tag}-' || g || '@example.com' from generate_series(0, ${listeners}) g
               returning id, email),
         s as (insert into auth.sessions (user_id) select id from u returning id, user_id)
    select u.id || ' ' || s.id from u join s on s.user_id = u.id order by substring(u.email from '-(\\d+)@')::int`).split(
      "\n",
    );
    const people = rows.map((r) => {
      const [uid, sid] = r.split(" ");
      return { uid, sid };
    });
    const [sender, ...crowd] = people;
    const kind = (k) => ["left", "blocker", "stranger", "member"][k % 4];
    const group = randomUUID();
    const cid = sql(`
    insert into public.groups (id, name, created_by) values ('${group}', 'Crowd', '${sender.uid}');
    insert into public.group_members (group_id, user_id) values ('${group}', '${sender.uid}')
      ${crowd
        .filter((_, k) => kind(k) !== "stranger")
        .map((p) => `, ('${group}', '${p.uid}')`)
        .join("")};
    insert into public.blocked_users (blocker_id, blocked_id)
      select unnest(array[${crowd
        .filter((_, k) => kind(k) === "blocker")
        .map((p) => `'${p.uid}'::uuid`)
        .join(",")}]), '${sender.uid}';
    insert into app_private.conversations (kind, group_id) values ('group', '${group}') returning id`)
      .split("\n")
      .pop();
    sql(`delete from public.group_members where group_id = '${group}' and user_id in
         (${crowd
           .filter((_, k) => kind(k) === "left")
           .map((p) => `'${p.uid}'`)
           .join(",")})`);

    const sockets = [];
    t.after(() => {
      for (const s of sockets) s.ws.close();
    });
    for (let i = 0; i < crowd.length; i += 50)
      sockets.push(...(await Promise.all(crowd.slice(i, i + 50).map((p) => listen(tokenFor(p.uid, p.sid), cid)))));

    sql(
      `insert into public.messages (conversation_id, sender_id, body) values ('${cid}', '${sender.uid}', 'to the crowd')`,
    );
    const members = sockets.filter((_, k) => kind(k) === "member");
    const end = Date.now() + 10_000;
    while (Date.now() < end && members.some((s) => s.got.length === 0)) await sleep(50);
    await sleep(300); // nothing more may follow
    const heard = (which) => sockets.filter((_, k) => kind(k) === which).map((s) => s.got.join("|"));
    assert.deepEqual(new Set(heard("member")), new Set(["to the crowd"]));
    for (const which of ["left", "blocker", "stranger"]) assert.deepEqual(new Set(heard(which)), new Set([""]), which);
  },
);
