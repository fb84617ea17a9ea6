// Sequential inserts through the client library; each waits for its own change to arrive on the
// subscriber before the next is sent.
import { createClient } from "@supabase/supabase-js";
import { randomUUID } from "node:crypto";
import WebSocket from "ws";
import { userToken } from "./token.mjs";

const [url, anonKey, secret, uid, sid, count = "200"] = process.argv.slice(2);
const token = userToken(secret, uid, sid);

// A fixed token for REST and realtime alike (the client then has no auth namespace of its own).
const client = createClient(url, anonKey, { accessToken: async () => token, realtime: { transport: WebSocket } });
await client.realtime.setAuth(); // the join is built at subscribe time, with the token known by then

const waiting = new Map();
const channel = client
  .channel("bench")
  .on("postgres_changes", { event: "INSERT", schema: "public", table: "tasks", filter: `user_id=eq.${uid}` }, (p) => {
    const done = waiting.get(p.new.id);
    if (done) done(process.hrtime.bigint());
  });
await new Promise((resolve, reject) =>
  channel.subscribe((s, e) => {
    if (s === "SUBSCRIBED") resolve();
    else if (s !== "CLOSED") reject(e ?? new Error(s));
  }),
);

const delivery = [],
  roundTrip = [];
for (let i = 0; i < Number(count); i++) {
  const id = randomUUID();
  const arrived = new Promise((resolve) => waiting.set(id, resolve));
  const t0 = process.hrtime.bigint();
  const { error } = await client.from("tasks").insert({ id, name: `t${i}` });
  const t1 = process.hrtime.bigint();
  if (error) throw new Error(error.message);
  const t2 = await Promise.race([arrived, new Promise((r) => setTimeout(() => r(null), 5000))]);
  if (t2 === null) throw new Error(`change ${i} never arrived`);
  waiting.delete(id);
  roundTrip.push(Number(t1 - t0) / 1e6);
  delivery.push(Number(t2 - t0) / 1e6);
}
const pct = (a, p) => [...a].sort((x, y) => x - y)[Math.min(a.length - 1, Math.floor(a.length * p))].toFixed(2);
console.log(`inserts ${count}`);
console.log(`insert round trip   p50 ${pct(roundTrip, 0.5)} ms   p99 ${pct(roundTrip, 0.99)} ms`);
console.log(`insert to delivery  p50 ${pct(delivery, 0.5)} ms   p99 ${pct(delivery, 0.99)} ms`);
await client.removeAllChannels();
process.exit(0);
