// Change feeds through the client library's realtime module (over the ws package) against the
// running server: a user's own task changes arrive in order, other users' rows never do, and a
// token given later moves an anonymous subscriber to the signed-in user's view.
import { test } from "node:test";
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { sleep } from "../../support/wait.mjs";
import {
  anonKey,
  mailInterval,
  makeClient,
  signInByCode,
  signedIn,
  sql,
  uniqueEmail,
  until,
  url,
  watchRows,
} from "./helpers.mjs";
import WebSocket from "ws";

// Subscribes to the user's task changes; resolves once the server has confirmed the join.
const watchTasks = (client, ownerId) => watchRows(client, `tasks-${randomUUID()}`, "tasks", `user_id=eq.${ownerId}`);

test("a subscriber gets insert, update and delete of its own task in order, and nothing of another user's", async (t) => {
  const a = await signedIn("rt-a");
  const b = await signedIn("rt-b");
  t.after(async () => {
    await a.client.removeAllChannels();
    await b.client.removeAllChannels();
  });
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
  assert.deepEqual(
    mine.events.map((e) => e.eventType),
    ["INSERT", "UPDATE", "DELETE"],
  );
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
  t.after(async () => {
    await viewer.removeAllChannels();
  });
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
  assert.deepEqual(
    feed.events.map((e) => e.new.id),
    [id],
  );
});

test("a token whose session has ended does not open the user's feed", async (t) => {
  const owner = await signedIn("rt-ended");
  const viewer = makeClient();
  t.after(async () => {
    await viewer.removeAllChannels();
  });
  const feed = watchTasks(viewer, owner.uid);
  await feed.ready;
  await owner.client.auth.signOut();
  await viewer.realtime.setAuth(owner.session.access_token);
  await sleep(200);
  sql(`insert into public.tasks (id, user_id, name) values ('${randomUUID()}', '${owner.uid}', 'after sign-out')`);
  await sleep(500);
  assert.deepEqual(feed.events, []);
});

// A feed of the owner's tasks that also records how it ends: when the channel closed, and the
// system errors it was sent.
function watchUntilEnd(client, ownerId) {
  const feed = { events: [], errors: [], closedAt: null };
  feed.channel = client
    .channel(`tasks-${randomUUID()}`)
    .on("postgres_changes", { event: "*", schema: "public", table: "tasks", filter: `user_id=eq.${ownerId}` }, (p) =>
      feed.events.push(p),
    )
    .on("system", {}, (p) => {
      if (p?.status === "error") feed.errors.push(p.message);
    });
  feed.ready = new Promise((resolve, reject) => {
    feed.channel.subscribe((status, err) => {
      if (status === "SUBSCRIBED") resolve();
      else if (status === "CLOSED" || status === "CHANNEL_ERROR") feed.closedAt ??= Date.now();
      if (status === "CHANNEL_ERROR" || status === "TIMED_OUT") reject(err ?? new Error(status));
    });
  });
  return feed;
}

// Signs the same address in twice: two devices, two sessions.
async function twoDevices(tag) {
  const email = uniqueEmail(tag);
  const first = makeClient();
  const a = await signInByCode(first, email);
  first.realtime.setAuth(a.access_token);
  await sleep(mailInterval);
  const second = makeClient();
  const b = await signInByCode(second, email);
  second.realtime.setAuth(b.access_token);
  return { first: { client: first, session: a }, second: { client: second, session: b }, uid: a.user.id };
}

const refresh = (token) =>
  fetch(`${url}/auth/v1/token?grant_type=refresh_token`, {
    method: "POST",
    headers: { apikey: anonKey, "content-type": "application/json" },
    body: JSON.stringify({ refresh_token: token }),
  });

test("a feed is cut off within a second when its session ends: sign-out of others, global, and a reused refresh token", async (t) => {
  const ways = {
    // The other device signs out everyone else; its own feed goes on.
    "scope others": async (d) => {
      assert.equal((await d.first.client.auth.signOut({ scope: "others" })).error, null);
    },
    "scope global": async (d) => {
      assert.equal((await d.first.client.auth.signOut({ scope: "global" })).error, null);
    },
    "refresh token reuse": async (d) => {
      const token = d.second.session.refresh_token;
      assert.equal((await refresh(token)).status, 200);
      // Past the short window in which a second tab may still use the spent token:
      sql(
        `update auth.refresh_tokens set rotated_at = rotated_at - interval '1 hour' where token_hash = encode(sha256('${token}'), 'hex')`,
      );
      const again = await refresh(token);
      assert.equal(again.status, 400);
      assert.equal((await again.json()).error_code, "refresh_token_already_used");
    },
  };
  for (const [way, end] of Object.entries(ways)) {
    const d = await twoDevices(`rt-cut-${way.split(" ").pop()}`);
    t.after(async () => {
      await d.first.client.removeAllChannels();
      await d.second.client.removeAllChannels();
    });
    const cut = watchUntilEnd(d.second.client, d.uid);
    const kept = watchUntilEnd(d.first.client, d.uid);
    await Promise.all([cut.ready, kept.ready]);
    assert.equal((await d.first.client.from("tasks").insert({ id: randomUUID(), name: "before" })).error, null);
    assert.ok(await until(() => cut.events.length === 1), way);

    const ended = Date.now();
    await end(d);
    assert.ok(await until(() => cut.closedAt !== null, 1000), `${way}: the feed was not closed within a second`);
    assert.ok(cut.closedAt - ended < 1000, way);
    assert.equal(cut.errors.length, 1, way);
    assert.match(cut.errors[0], /session has ended/, way);

    // Written after the end: the cut-off feed gets nothing, whoever writes.
    sql(`insert into public.tasks (id, user_id, name) values ('${randomUUID()}', '${d.uid}', 'after')`);
    if (way === "scope others")
      assert.ok(await until(() => kept.events.length === 2), "the signing-out device keeps its feed");
    else await sleep(500);
    assert.equal(cut.events.length, 1, way);
  }
});

test(
  "a feed socket kept alive by its heartbeats outlives the request timers and still delivers after 75 s",
  { timeout: 120_000 },
  async (t) => {
    const a = await signedIn("rt-long");
    t.after(async () => {
      await a.client.removeAllChannels();
    });
    const feed = watchUntilEnd(a.client, a.uid);
    await feed.ready;
    const rawSocket = () => a.client.realtime.socketAdapter.getSocket().conn;
    const socket = rawSocket();
    let socketClosedAt = null;
    socket.addEventListener("close", () => {
      socketClosedAt = Date.now();
    });

    // Past twice the request read timeout; the client's heartbeats (every 25 s) keep it alive meanwhile.
    await sleep(75_000);
    assert.equal(feed.closedAt, null, "the channel closed");
    assert.equal(socketClosedAt, null, "the socket closed");
    assert.equal(rawSocket(), socket);
    assert.equal(socket.readyState, WebSocket.OPEN);

    const id = randomUUID();
    assert.equal((await a.client.from("tasks").insert({ id, name: "at the end" })).error, null);
    assert.ok(await until(() => feed.events.length >= 1), "the change did not arrive");
    assert.equal(feed.events[0].new.id, id);
  },
);

test("one channel holds a binding per collection: the user's own trips, events, books and transactions arrive, nobody else's", async (t) => {
  const a = await signedIn("rt-col-a");
  const b = await signedIn("rt-col-b");
  t.after(async () => {
    await a.client.removeAllChannels();
    await b.client.removeAllChannels();
  });
  const tables = ["tasks", "trips", "events", "books", "transactions"];
  const watch = (client) => {
    const events = [];
    let channel = client.channel(`collections-${randomUUID()}`);
    for (const table of tables) {
      channel = channel.on(
        "postgres_changes",
        { event: "*", schema: "public", table, filter: `user_id=eq.${a.uid}` },
        (p) => events.push(p),
      );
    }
    const ready = new Promise((resolve, reject) =>
      channel.subscribe((status, err) =>
        status === "SUBSCRIBED"
          ? resolve()
          : status === "CHANNEL_ERROR" || status === "TIMED_OUT"
            ? reject(err ?? new Error(status))
            : undefined,
      ),
    );
    return { events, ready };
  };
  const mine = watch(a.client);
  const spy = watch(b.client);
  await Promise.all([mine.ready, spy.ready]);

  const rows = {
    trips: { id: randomUUID(), name: "Lisbon" },
    events: { id: randomUUID(), name: "Gig" },
    books: { id: randomUUID(), title: "Dune" },
    transactions: { id: randomUUID(), name: "Rent", amount: 10, type: "Expense" },
  };
  for (const [table, row] of Object.entries(rows))
    assert.equal((await a.client.from(table).insert(row)).error, null, table);
  assert.equal((await a.client.from("books").update({ current_page: 5 }).eq("id", rows.books.id)).error, null);
  assert.equal((await a.client.from("trips").delete().eq("id", rows.trips.id)).error, null);

  assert.ok(await until(() => mine.events.length >= 6), `got ${mine.events.length} changes`);
  await sleep(300);
  assert.deepEqual(
    mine.events.map((e) => [e.table, e.eventType]),
    [
      ["trips", "INSERT"],
      ["events", "INSERT"],
      ["books", "INSERT"],
      ["transactions", "INSERT"],
      ["books", "UPDATE"],
      ["trips", "DELETE"],
    ],
  );
  assert.equal(mine.events[4].new.current_page, 5);
  assert.equal(mine.events[5].old.id, rows.trips.id);
  assert.deepEqual(spy.events, []);
});
