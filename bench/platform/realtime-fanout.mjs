// Fan-out of one change feed to 1, 100 and 1,000 subscribers. The owner of a shared list inserts its
// tasks one at a time through the client library; every subscriber listens to the list's feed
// (tasks, trip_id=eq.<list>). Subscriber 1 is the client library; the rest are lean sockets speaking
// the same frames, spread over worker processes so that the generator keeps up.
//   node realtime-fanout.mjs <url> <anon> <secret> <users file> <list id> <mode> <inserts> <sizes>
// users file: "uid sid" per line; line 1 is the owner. mode "shared": subscriber k is member k (its own
// user and token, so the server checks each one separately); "own": every subscriber is the owner's
// socket with the owner's token; "chat": like shared, over a group conversation's messages (the list id
// is the conversation's id), each message known by its body since clients do not choose message ids.
import { createClient } from "@supabase/supabase-js";
import { fork } from "node:child_process";
import { randomUUID } from "node:crypto";
import { readFileSync } from "node:fs";
import { cpus } from "node:os";
import WebSocket from "ws";
import { userToken } from "./token.mjs";

const hr = () => Number(process.hrtime.bigint()); // CLOCK_MONOTONIC: the same clock in every process

// ---- worker: many raw sockets ------------------------------------------------------------------
if (process.argv[2] === "--worker") {
  const [, , , url, anon, table = "tasks", key = "id"] = process.argv;
  const sockets = [];
  const arrivals = new Map(); // task id -> [hrtime ns]
  let ref = 0;
  const wsUrl = `${url.replace(/^http/, "ws")}/realtime/v1/websocket?apikey=${encodeURIComponent(anon)}&vsn=2.0.0`;
  const open = (token, filter) =>
    new Promise((resolve, reject) => {
      const ws = new WebSocket(wsUrl, { perMessageDeflate: false });
      const joinRef = String(++ref);
      ws.on("open", () =>
        ws.send(
          JSON.stringify([
            joinRef,
            joinRef,
            "realtime:fanout",
            "phx_join",
            {
              config: {
                broadcast: { ack: false, self: false },
                presence: { key: "", enabled: false },
                postgres_changes: [{ event: "INSERT", schema: "public", table, filter }],
                private: false,
              },
              access_token: token,
            },
          ]),
        ),
      );
      ws.on("message", (raw) => {
        const at = hr();
        const [, r, , event, payload] = JSON.parse(raw);
        if (event === "phx_reply" && r === joinRef) {
          if (payload.status === "ok") resolve(ws);
          else reject(new Error(JSON.stringify(payload)));
        } else if (event === "postgres_changes") {
          const id = payload.data.record[key];
          let list = arrivals.get(id);
          if (!list) arrivals.set(id, (list = []));
          list.push(at);
          if (list.length === sockets.length) process.send({ done: id });
        }
      });
      ws.on("error", reject);
    });
  const beat = setInterval(() => {
    for (const ws of sockets)
      if (ws.readyState === WebSocket.OPEN) ws.send(JSON.stringify([null, String(++ref), "phoenix", "heartbeat", {}]));
  }, 25000);
  process.on("message", async (m) => {
    if (m.cmd === "open") {
      for (let i = 0; i < m.tokens.length; i += 25)
        sockets.push(...(await Promise.all(m.tokens.slice(i, i + 25).map((t) => open(t, m.filter)))));
      process.send({ opened: sockets.length });
    } else if (m.cmd === "collect") {
      process.send({ arrivals: [...arrivals] });
      arrivals.clear();
    } else if (m.cmd === "close") {
      clearInterval(beat);
      for (const ws of sockets) ws.close();
      process.exit(0);
    }
  });
} else {
  await main();
}

async function main() {
  const [url, anon, secret, usersFile, listId, mode = "shared", insertsText = "50", sizesText = "1,100,1000"] =
    process.argv.slice(2);
  const users = readFileSync(usersFile, "utf8")
    .trim()
    .split("\n")
    .map((l) => l.split(" "));
  const sizes = sizesText.split(",").map(Number);
  const inserts = Number(insertsText);
  const chat = mode === "chat";
  const table = chat ? "messages" : "tasks";
  const key = chat ? "body" : "id";
  const filter = chat ? `conversation_id=eq.${listId}` : `trip_id=eq.${listId}`;
  const [owner] = users;
  const ownerToken = userToken(secret, ...owner);
  const subscriberToken = (k) => (mode === "own" ? ownerToken : userToken(secret, ...users[k]));

  const writer = createClient(url, anon, { accessToken: async () => ownerToken, realtime: { transport: WebSocket } });
  const libToken = subscriberToken(1);
  const lib = createClient(url, anon, { accessToken: async () => libToken, realtime: { transport: WebSocket } });
  await lib.realtime.setAuth();

  let pending = null;
  const libArrivals = new Map();
  const workerDone = new Map(); // task id -> workers finished
  const settle = (id) => {
    if (pending && pending.id === id && libArrivals.has(id) && (workerDone.get(id) ?? 0) === pending.workers)
      pending.resolve();
  };
  const channel = lib
    .channel("fanout")
    .on("postgres_changes", { event: "INSERT", schema: "public", table, filter }, (p) => {
      libArrivals.set(p.new[key], hr());
      settle(p.new[key]);
    });
  await new Promise((resolve, reject) =>
    channel.subscribe((s, e) => {
      if (s === "SUBSCRIBED") resolve();
      else if (s !== "CLOSED") reject(e ?? new Error(s));
    }),
  );

  // One receiving process per core (up to 8): fewer leave a thousand frames queued in the receivers, and
  // the figures would time them rather than the server.
  const workerCount = Math.max(1, Math.min(16, Number(process.env.FANOUT_WORKERS ?? Math.min(8, cpus().length))));
  const workers = [];
  const ask = (w, msg, key) =>
    new Promise((resolve) => {
      const on = (m) => {
        if (key in m) {
          w.off("message", on);
          resolve(m[key]);
        }
      };
      w.on("message", on);
      w.send(msg);
    });
  for (let i = 0; i < workerCount; i++) {
    const w = fork(new URL(import.meta.url).pathname, ["--worker", url, anon, table, key], { stdio: "inherit" });
    w.on("message", (m) => {
      if (m.done) {
        workerDone.set(m.done, (workerDone.get(m.done) ?? 0) + 1);
        settle(m.done);
      }
    });
    workers.push(w);
  }

  const pct = (a, p) => a[Math.min(a.length - 1, Math.floor(a.length * p))];
  const ms = (ns) => (ns / 1e6).toFixed(2).padStart(8);
  console.log(
    `mode ${mode}: ${mode === "own" ? "every subscriber is the owner (one token)" : `each subscriber is a different member of the ${chat ? "group" : "list"}`}`,
  );
  console.log(
    "subscribers  deliveries  from reply p50/p99 (ms)  from send p50/p99 (ms)  last subscriber p50/p99 (ms)  insert rtt p50",
  );
  let opened = 1;
  const busy = new Set();
  for (const size of sizes) {
    // Grow the raw sockets to size - 1, spread evenly over the workers.
    const tokens = [];
    for (let k = opened + 1; k <= size; k++) tokens.push(subscriberToken(mode === "own" ? 1 : k));
    if (mode !== "own" && size > users.length - 1) throw new Error(`only ${users.length - 1} members`);
    await Promise.all(
      workers.map((w, i) => {
        const share = tokens.filter((_, j) => j % workers.length === i);
        if (share.length) busy.add(w);
        return share.length ? ask(w, { cmd: "open", tokens: share, filter }, "opened") : null;
      }),
    );
    opened = size;
    const active = workers.filter((w) => busy.has(w));

    const fromReply = [],
      fromSend = [],
      last = [],
      rtt = [];
    for (let i = 0; i < inserts; i++) {
      const id = randomUUID();
      const all = new Promise((resolve) => {
        pending = { id, workers: active.length, resolve };
      });
      const t0 = hr();
      const { error } = chat
        ? await writer.from("messages").insert({ conversation_id: listId, sender_id: owner[0], body: id })
        : await writer.from("tasks").insert({ id, name: `fan ${size}/${i}`, trip_id: listId });
      const t1 = hr();
      if (error) throw new Error(error.message);
      settle(id);
      const timer = new Promise((r) => setTimeout(() => r("timeout"), 10000));
      if ((await Promise.race([all, timer])) === "timeout")
        throw new Error(`insert ${i} at ${size} subscribers not delivered to all`);
      pending = null;
      rtt.push(t1 - t0);
      const times = [libArrivals.get(id)];
      for (const w of active) {
        // collected per insert: small messages, and arrival lists never pile up in the workers
        const got = new Map(await ask(w, { cmd: "collect" }, "arrivals"));
        times.push(...(got.get(id) ?? []));
      }
      for (const t of times) {
        fromReply.push(t - t1);
        fromSend.push(t - t0);
      }
      last.push(Math.max(...times) - t1);
      await new Promise((r) => setTimeout(r, 20));
    }
    for (const a of [fromReply, fromSend, last, rtt]) a.sort((x, y) => x - y);
    console.log(
      `${String(size).padStart(11)}  ${String(fromReply.length).padStart(10)}  ${ms(pct(fromReply, 0.5))} /${ms(pct(fromReply, 0.99))}     ` +
        `${ms(pct(fromSend, 0.5))} /${ms(pct(fromSend, 0.99))}    ${ms(pct(last, 0.5))} /${ms(pct(last, 0.99))}           ${ms(pct(rtt, 0.5))}`,
    );
  }
  for (const w of workers) w.send({ cmd: "close" });
  await lib.removeAllChannels();
  process.exit(0);
}
