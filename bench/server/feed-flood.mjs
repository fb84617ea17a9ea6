// The change-feed flood of feed-flood.sh. Line 1 of the users file is the attacker, line 2 the
// bystander ("uid sid" each).
//   node feed-flood.mjs <url> <anon> <secret> <users file> <server pid> <sockets> <anon joins> <user joins> <writes> [user sockets]
import { createClient } from "@supabase/supabase-js";
import { randomUUID } from "node:crypto";
import { fork } from "node:child_process";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import WebSocket from "ws";
import { userToken } from "../platform/token.mjs";

const attackMode = process.argv[2] === "--attack";
const [
  url,
  anon,
  secret,
  usersFile,
  pidText,
  socketsText,
  anonJoinsText,
  userJoinsText,
  writesText,
  userSocketsText = "1",
] = process.argv.slice(attackMode ? 3 : 2);
const pid = Number(pidText);
const [attacker, bystander] = readFileSync(usersFile, "utf8")
  .trim()
  .split("\n")
  .map((l) => l.split(" "));
const attackerToken = userToken(secret, ...attacker);
const bystanderToken = userToken(secret, ...bystander);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const rssMiB = () => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]) / 1024;
const cpuSeconds = () => {
  const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  return (Number(fields[11]) + Number(fields[12])) / 100; // utime + stime, in ticks of 1/100 s
};
const pct = (a, p) => (a.length ? [...a].sort((x, y) => x - y)[Math.min(a.length - 1, Math.floor(a.length * p))] : NaN);
const ms = (v) => (Number.isNaN(v) ? "-" : v === Infinity ? ">60000" : v.toFixed(v < 10 ? 1 : 0));

// One raw socket sending `joins` joins of 100 bindings each, all at once; resolves with the replies' count.
function flood(joins, token, filter) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(
      `${url.replace(/^http/, "ws")}/realtime/v1/websocket?apikey=${encodeURIComponent(anon)}&vsn=2.0.0`,
      { perMessageDeflate: false },
    );
    let ok = 0,
      refused = 0,
      reason = "";
    const beat = setInterval(
      () => ws.readyState === WebSocket.OPEN && ws.send(JSON.stringify([null, "hb", "phoenix", "heartbeat", {}])),
      20000,
    );
    ws.on("open", () => {
      for (let j = 0; j < joins; j++) {
        const bindings = Array.from({ length: 100 }, () => ({
          event: "*",
          schema: "public",
          table: "tasks",
          filter: filter(),
        }));
        const ref = `j${j}`;
        const payload = {
          config: {
            broadcast: { ack: false, self: false },
            presence: { key: "", enabled: false },
            postgres_changes: bindings,
            private: false,
          },
        };
        if (token) payload.access_token = token;
        ws.send(JSON.stringify([ref, ref, `realtime:flood${j}`, "phx_join", payload]));
      }
    });
    ws.on("message", (raw) => {
      if (!raw.subarray(0, 120).includes('"phx_reply"')) return; // the deliveries are not read
      const [, ref, , event, payload] = JSON.parse(raw);
      if (event !== "phx_reply" || !String(ref).startsWith("j")) return;
      if (payload.status === "ok") ok++;
      else {
        refused++;
        reason = payload.response?.reason ?? "";
      }
      if (ok + refused === joins) resolve({ ws, ok, refused, reason, stop: () => clearInterval(beat) });
    });
    ws.on("error", reject);
    ws.on("close", () => {
      clearInterval(beat);
      resolve({ ws, ok, refused, reason: reason || "socket closed", stop() {} });
    });
  });
}

if (attackMode) {
  const held = [];
  process.on("message", async ({ sockets, joins, own }) => {
    const t = performance.now();
    const done = await Promise.all(
      Array.from({ length: sockets }, () =>
        flood(
          joins,
          own ? attackerToken : null,
          own ? () => `user_id=eq.${attacker[0]}` : () => `user_id=eq.${randomUUID()}`,
        ),
      ),
    );
    held.push(...done);
    process.send({
      ok: done.reduce((n, x) => n + x.ok, 0),
      refused: done.reduce((n, x) => n + x.refused, 0),
      reason: done.find((x) => x.reason)?.reason ?? "",
      seconds: (performance.now() - t) / 1000,
    });
  });
  await new Promise(() => {}); // until killed
}

const options = (token) => ({ accessToken: async () => token, realtime: { transport: WebSocket } });
const them = createClient(url, anon, options(attackerToken));
const me = createClient(url, anon, options(bystanderToken));
await me.realtime.setAuth();
const arrived = new Map();
const channel = me
  .channel("mine")
  .on(
    "postgres_changes",
    { event: "INSERT", schema: "public", table: "tasks", filter: `user_id=eq.${bystander[0]}` },
    (p) => arrived.get(p.new.id)?.(),
  );
await new Promise((resolve, reject) =>
  channel.subscribe((s, e) => (s === "SUBSCRIBED" ? resolve() : s === "CHANNEL_ERROR" && reject(e))),
);

// One insert of the bystander: ms from its reply to its delivery (60 s at most).
async function ownChange() {
  const id = randomUUID();
  const delivered = new Promise((resolve) => arrived.set(id, () => resolve(performance.now())));
  const { error } = await me.from("tasks").insert({ id, name: "mine" });
  if (error) throw new Error(error.message);
  const replied = performance.now();
  const at = await Promise.race([delivered, sleep(60000).then(() => NaN)]);
  arrived.delete(id);
  return at - replied;
}
async function quiet(n) {
  const out = [];
  for (let i = 0; i < n; i++) {
    out.push(await ownChange());
    await sleep(20);
  }
  return out;
}

const line = (what, value) => console.log(`${what.padEnd(44)} ${value}`);
line("server RSS at start (MiB)", rssMiB().toFixed(0));
const calm = await quiet(20);
line("bystander, quiet: p50 / p99 (ms)", `${ms(pct(calm, 0.5))} / ${ms(pct(calm, 0.99))}`);

// The attacker's sockets live in a process of their own, so that reading their deliveries does not
// hold up the bystander's client.
const attackerProcess = fork(fileURLToPath(import.meta.url), ["--attack", url, anon, secret, usersFile], {
  stdio: "inherit",
});
const ask = (msg) =>
  new Promise((resolve) => {
    attackerProcess.once("message", resolve);
    attackerProcess.send(msg);
  });
const joinLine = (what, r) =>
  line(what, `${r.ok} let in, ${r.refused} refused, ${r.seconds.toFixed(1)} s` + (r.reason ? ` ("${r.reason}")` : ""));
joinLine(
  `${socketsText} anonymous sockets x ${anonJoinsText} joins`,
  await ask({ sockets: Number(socketsText), joins: Number(anonJoinsText), own: false }),
);
line("server RSS (MiB)", rssMiB().toFixed(0));
joinLine(
  `the attacker's ${userSocketsText} socket(s) x ${userJoinsText} joins`,
  await ask({ sockets: Number(userSocketsText), joins: Number(userJoinsText), own: true }),
);
line("server RSS (MiB)", rssMiB().toFixed(0));
let t0;
const joined = await quiet(10);
line("bystander, all joined: p50 / p99 (ms)", `${ms(pct(joined, 0.5))} / ${ms(pct(joined, 0.99))}`);

// The burst: the attacker's writes ten at a time, the bystander's own changes one after another meanwhile.
const cpu0 = cpuSeconds();
t0 = performance.now();
let written = 0;
const burst = (async () => {
  while (written < Number(writesText)) {
    const n = Math.min(10, Number(writesText) - written);
    written += n;
    const { error } = await them
      .from("tasks")
      .insert(Array.from({ length: n }, () => ({ id: randomUUID(), name: "flood" })));
    if (error) throw new Error(error.message);
  }
  return performance.now() - t0;
})();
const during = [];
let burstDone = false;
burst.then(() => {
  burstDone = true;
});
while (!burstDone) during.push(await ownChange());
const burstMs = await burst;
for (let i = 0; i < 3; i++) during.push(await ownChange()); // right after the burst
line(`attacker's ${writesText} writes took (ms)`, burstMs.toFixed(0));
const lost = during.filter(Number.isNaN).length; // counted as the slowest
const sorted = during.map((v) => (Number.isNaN(v) ? Infinity : v));
line(
  "bystander, during and after: p50 / p99 / max",
  `${ms(pct(sorted, 0.5))} / ${ms(pct(sorted, 0.99))} / ${ms(Math.max(...sorted))} ms ` +
    `(${during.length} changes${lost ? `, ${lost} not delivered within 60 s` : ""})`,
);
line(
  "server CPU over the burst (s)",
  `${(cpuSeconds() - cpu0).toFixed(2)} in ${((performance.now() - t0) / 1000).toFixed(1)} s`,
);
line("server RSS at the end (MiB)", rssMiB().toFixed(0));
attackerProcess.kill();
await me.removeAllChannels();
process.exit(0);
