// What one caller may hold of the change feeds: channels per socket, sockets per user and per client
// address, and the length of a filter. Each join past a limit gets an error reply, which the client
// library reports to the page as CHANNEL_ERROR with the reason. Runs a second server with low limits
// on the stage's database.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createClient } from "@supabase/supabase-js";
import WebSocket from "ws";
import { startSecondServer } from "../../support/backend.mjs";
import { sleep } from "../../support/wait.mjs";
import { anonKey, signJwt, sql } from "./helpers.mjs";

// A user with an open session, and a token of it.
function user() {
  const [uid, sid] =
    sql(`with u as (insert into auth.users (email) values ('limits-' || gen_random_uuid() || '@example.com') returning id),
      s as (insert into auth.sessions (user_id) select id from u returning id, user_id) select user_id || ' ' || id from s`).split(
      " ",
    );
  const now = Math.floor(Date.now() / 1000);
  return {
    uid,
    token: signJwt({
      sub: uid,
      role: "authenticated",
      aud: "authenticated",
      aal: "aal1",
      session_id: sid,
      amr: [{ method: "otp", timestamp: now }],
      iat: now,
      exp: now + 600,
    }),
  };
}

// The first status the client reports for a new channel: SUBSCRIBED, or CHANNEL_ERROR with its message.
function subscribe(client, name, filter) {
  const channel = client
    .channel(name)
    .on("postgres_changes", { event: "*", schema: "public", table: "tasks", filter }, () => {});
  let reported, joined;
  const first = new Promise((resolve) => {
    reported = resolve;
  });
  const subscribed = new Promise((resolve) => {
    joined = resolve;
  });
  channel.subscribe((status, err) => {
    if (status === "SUBSCRIBED" || status === "CHANNEL_ERROR" || status === "TIMED_OUT")
      reported({ status, message: err?.message });
    if (status === "SUBSCRIBED") joined();
  });
  return { channel, first, subscribed };
}

test("each feed limit refuses the join in an error reply the client reports", { timeout: 60_000 }, async (t) => {
  const server = await startSecondServer({
    VANTRY_FEED_MAX_CHANNELS: "3",
    VANTRY_FEED_MAX_USER_SOCKETS: "2",
    VANTRY_FEED_MAX_CLIENT_SOCKETS: "4",
    VANTRY_FEED_MAX_FILTER_BYTES: "64",
    VANTRY_FEED_MAX_SOCKET_BINDINGS: "5",
    VANTRY_TRUSTED_PROXIES: "127.0.0.1",
  });
  const clients = [];
  t.after(async () => {
    for (const c of clients) await c.removeAllChannels();
    server.stop();
  });
  const clientOf = (token) => {
    const c = createClient(server.url, anonKey, { accessToken: async () => token, realtime: { transport: WebSocket } });
    clients.push(c);
    return c;
  };

  await t.test("channels per socket, and the length of a filter", async () => {
    const { uid, token } = user();
    const client = clientOf(token);
    await client.realtime.setAuth();
    for (let i = 1; i <= 3; i++)
      assert.deepEqual(await subscribe(client, `c${i}`, `user_id=eq.${uid}`).first, {
        status: "SUBSCRIBED",
        message: undefined,
      });
    assert.deepEqual(await subscribe(client, "c4", `user_id=eq.${uid}`).first, {
      status: "CHANNEL_ERROR",
      message: "Too many channels on this connection (at most 3)",
    });
    await client.removeChannel(client.getChannels().find((c) => c.topic === "realtime:c3"));
    assert.deepEqual(await subscribe(client, "long", `user_id=eq.${"x".repeat(60)}`).first, {
      status: "CHANNEL_ERROR",
      message: "Invalid filter: longer than 64 characters",
    });

    // Bindings over all of the socket's channels.
    await client.removeAllChannels();
    const many = (name, n) => {
      const channel = client.channel(name);
      for (let i = 0; i < n; i++)
        channel.on(
          "postgres_changes",
          { event: "*", schema: "public", table: "tasks", filter: `name=eq.${name}-${i}` },
          () => {},
        );
      return new Promise((resolve) =>
        channel.subscribe((status, err) => {
          if (status === "SUBSCRIBED" || status === "CHANNEL_ERROR") resolve({ status, message: err?.message });
        }),
      );
    };
    assert.equal((await many("b1", 3)).status, "SUBSCRIBED");
    assert.deepEqual(await many("b2", 3), {
      status: "CHANNEL_ERROR",
      message: "Too many postgres_changes entries on this connection (at most 5)",
    });
    await client.removeAllChannels();
    assert.equal((await many("b3", 5)).status, "SUBSCRIBED");
    await client.removeAllChannels();
  });

  await t.test("sockets per user: a third is refused until one of the others closes", async () => {
    const { uid, token } = user();
    const [first, second, third] = [clientOf(token), clientOf(token), clientOf(token)];
    for (const c of [first, second, third]) await c.realtime.setAuth();
    assert.equal((await subscribe(first, "mine", `user_id=eq.${uid}`).first).status, "SUBSCRIBED");
    assert.equal((await subscribe(second, "mine", `user_id=eq.${uid}`).first).status, "SUBSCRIBED");
    const refused = subscribe(third, "mine", `user_id=eq.${uid}`);
    assert.deepEqual(await refused.first, {
      status: "CHANNEL_ERROR",
      message: "Too many change feed connections for this user (at most 2)",
    });
    // The client retries the join by itself; once a socket is gone the retry is let in.
    await first.removeAllChannels();
    const late = await Promise.race([
      refused.subscribed.then(() => "subscribed"),
      sleep(12_000).then(() => "still refused"),
    ]);
    assert.equal(late, "subscribed");
  });

  await t.test("sockets per client address, as the trusted proxy names it", async () => {
    const open = (address) =>
      new Promise((resolve, reject) => {
        const ws = new WebSocket(
          `${server.url.replace("http", "ws")}/realtime/v1/websocket?apikey=${encodeURIComponent(anonKey)}&vsn=2.0.0`,
          { headers: { "X-Forwarded-For": address } },
        );
        ws.on("open", () =>
          ws.send(
            JSON.stringify([
              "1",
              "1",
              "realtime:a",
              "phx_join",
              { config: { postgres_changes: [{ event: "*", schema: "public", table: "tasks" }] } },
            ]),
          ),
        );
        ws.on("message", (raw) => {
          const [, ref, , event, payload] = JSON.parse(raw);
          if (event === "phx_reply" && ref === "1") resolve({ ws, reply: payload });
        });
        ws.on("error", reject);
      });
    const sockets = [];
    t.after(() => {
      for (const s of sockets) s.ws.close();
    });
    for (let i = 0; i < 4; i++) sockets.push(await open("203.0.113.5"));
    assert.deepEqual(
      sockets.map((s) => s.reply.status),
      ["ok", "ok", "ok", "ok"],
    );
    sockets.push(await open("203.0.113.5"));
    assert.deepEqual(sockets[4].reply, {
      status: "error",
      response: { reason: "Too many change feed connections from this address (at most 4)" },
    });
    sockets.push(await open("203.0.113.6"));
    assert.equal(sockets[5].reply.status, "ok");
  });
});
