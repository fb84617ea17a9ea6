// Friends through the real client and server: the procedures as the front end calls them, the
// notifications they make in the same transaction, and "/api/notify-friend-request", which only
// checks that the caller is the sender or the one who accepted, and writes nothing.
import { test } from "node:test";
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { anonKey, makeClient, signInByCode, uniqueEmail, url } from "./helpers.mjs";

async function notice(token, body) {
  const r = await fetch(`${url}/api/notify-friend-request`, {
    method: "POST",
    headers: { apikey: anonKey, authorization: `Bearer ${token}`, "content-type": "application/json" },
    body: JSON.stringify(body),
  });
  return { status: r.status, json: await r.json() };
}

async function person(tag, username) {
  const client = makeClient();
  const session = await signInByCode(client, uniqueEmail(tag));
  const name = tag[0].toUpperCase() + tag.slice(1);
  const { error } = await client
    .from("profiles")
    .update({ name, username, discoverable: true })
    .eq("id", session.user.id);
  assert.equal(error, null);
  return { client, session, id: session.user.id, token: session.access_token };
}

test("a request found by user name, accepted, with its notices checked against the caller", async () => {
  const stem = randomUUID().slice(0, 6);
  const ann = await person("ann", `ann_${stem}`);
  const ben = await person("ben", `ben_${stem}`);

  const found = await ann.client.rpc("search_users_by_username", { p_query: `BEN_${stem}` });
  assert.equal(found.error, null);
  assert.deepEqual(found.data, [{ id: ben.id, name: "Ben", username: `ben_${stem}`, avatar_url: "" }]);

  const sent = await ann.client.rpc("send_friend_request", { p_target: ben.id });
  assert.equal(sent.error, null);
  const requestId = sent.data;
  assert.match(requestId, /^[0-9a-f-]{36}$/);

  const refusals = [
    ["no id", { kind: "requested" }, 400],
    ["an id that is not one", { requestId: "1; drop table friendships", kind: "requested" }, 400],
    ["an id of another type", { requestId: 7, kind: "requested" }, 400],
    ["an unknown kind", { requestId, kind: "declined" }, 400],
    ["no kind", { requestId }, 400],
    ["an unknown request", { requestId: randomUUID(), kind: "requested" }, 404],
    ["accepted before it was", { requestId, kind: "accepted" }, 404],
  ];
  for (const [what, body, status] of refusals) {
    const r = await notice(ann.token, body);
    assert.equal(r.status, status, what);
    assert.equal(typeof r.json.error, "string", what);
  }
  assert.equal((await notice(ben.token, { requestId, kind: "requested" })).status, 404, "not the sender");
  assert.deepEqual(await notice(ann.token, { requestId, kind: "requested" }), { status: 200, json: { ok: true } });

  const incoming = await ben.client.rpc("incoming_friend_requests");
  assert.deepEqual(incoming.data, [{ id: requestId, name: "Ann", avatar_url: "" }]);
  const answered = await ben.client.rpc("respond_friend_request", { p_request_id: requestId, p_accept: true });
  assert.equal(answered.error, null);
  assert.deepEqual(await notice(ben.token, { requestId, kind: "accepted" }), { status: 200, json: { ok: true } });
  assert.equal((await notice(ann.token, { requestId, kind: "accepted" })).status, 404, "the sender did not accept");

  // The notifications came with the events, once each; the notices added none.
  for (let i = 0; i < 3; i++) await notice(ann.token, { requestId, kind: "requested" });
  const benNotes = await ben.client.from("notifications").select("kind,title,body");
  assert.deepEqual(benNotes.data, [
    { kind: "friend_request", title: "New friend request", body: "Ann wants to be friends." },
  ]);
  const annNotes = await ann.client.from("notifications").select("kind,title,body");
  assert.deepEqual(annNotes.data, [
    { kind: "friend_accepted", title: "Friend request accepted", body: "Ben accepted your friend request." },
  ]);

  const friends = await ann.client.rpc("list_friends");
  assert.deepEqual(friends.data, [{ friend_id: ben.id, name: "Ben", nickname: "", avatar_url: "" }]);
  // The nickname update as the screen sends it, read back; zero rows for a row that is not one's own.
  const renamed = await ann.client
    .from("friendships")
    .update({ nickname: "B" })
    .eq("user_id", ann.id)
    .eq("friend_id", ben.id)
    .select("friend_id");
  assert.deepEqual(renamed.data, [{ friend_id: ben.id }]);
  const foreign = await ben.client
    .from("friendships")
    .update({ nickname: "x" })
    .eq("user_id", ann.id)
    .eq("friend_id", ben.id)
    .select("friend_id");
  assert.deepEqual(foreign.data, []);
  const card = await ann.client.rpc("friend_profile", { p_friend_id: ben.id });
  assert.equal(card.data[0].name, "Ben");
});

test("an invite link is made by its owner, read by id, and redeemed into a request", async () => {
  const stem = randomUUID().slice(0, 6);
  const olive = await person("olive", `olive_${stem}`);
  const finn = await person("finn", `finn_${stem}`);
  const made = await olive.client
    .from("friend_invites")
    .insert({ owner_id: olive.id, owner_name: "Olive" })
    .select("*")
    .single();
  assert.equal(made.error, null);
  assert.equal(made.data.owner_name, "Olive");
  assert.deepEqual(
    (await finn.client.from("friend_invites").select("*").eq("id", made.data.id)).data,
    [],
    "no listing of invites",
  );
  const read = await finn.client.rpc("get_friend_invite", { p_id: made.data.id });
  assert.deepEqual(read.data, [{ id: made.data.id, owner_id: olive.id, owner_name: "Olive" }]);
  const redeemed = await finn.client.rpc("redeem_friend_invite", { p_invite_id: made.data.id });
  assert.equal(redeemed.error, null);
  assert.deepEqual(
    (await olive.client.rpc("incoming_friend_requests")).data.map((r) => r.id),
    [redeemed.data],
  );
  const own = await olive.client.rpc("redeem_friend_invite", { p_invite_id: made.data.id });
  assert.equal(typeof own.error?.message, "string", "one's own link is refused");
});
