// Driver of bench/server/abuse.sh (which starts the server and seeds three people). Each phase runs
// one attack for a bounded time while a bystander, through the client library, reads its tasks,
// writes one and waits for the write on its change feed; prints a table row per phase.
import { createClient } from "@supabase/supabase-js";
import WebSocket from "ws";
import net from "node:net";
import { createHmac, randomBytes, randomUUID } from "node:crypto";
import { readFileSync } from "node:fs";
import { execFileSync } from "node:child_process";

const env = (k) => {
  const v = process.env[k];
  if (!v) throw new Error(`${k} is not set (run abuse.sh)`);
  return v;
};
const url = env("VANTRY_ABUSE_URL"),
  anon = env("VANTRY_ABUSE_ANON"),
  secret = env("VANTRY_ABUSE_SECRET");
const db = env("VANTRY_ABUSE_DB"),
  pid = Number(env("VANTRY_ABUSE_PID")),
  seconds = Number(env("VANTRY_ABUSE_SECONDS"));
const [attacker, bystander, member] = readFileSync(env("VANTRY_ABUSE_PEOPLE"), "utf8")
  .trim()
  .split("\n")
  .map((line) => {
    const [email, uid, sid] = line.split(" ");
    return { email, uid, sid };
  });
const port = Number(new URL(url).port);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const sql = (q) => execFileSync("psql", [db, "-AtXqc", q], { encoding: "utf8" }).trim();

function token({ uid, sid, email }) {
  const b64 = (o) => Buffer.from(JSON.stringify(o)).toString("base64url");
  const now = Math.floor(Date.now() / 1000);
  const input = `${b64({ alg: "HS256", typ: "JWT" })}.${b64({
    sub: uid,
    role: "authenticated",
    aud: "authenticated",
    aal: "aal1",
    session_id: sid,
    email,
    iat: now,
    exp: now + 3 * 3600,
  })}`;
  return `${input}.${createHmac("sha256", secret).update(input).digest("base64url")}`;
}
for (const p of [attacker, bystander, member]) p.token = token(p);

// A REST call that never waits more than 15 s; resolves to { status, ms } (status 0: no answer).
async function rest(who, method, path, body, extra = {}) {
  const t0 = performance.now();
  try {
    const res = await fetch(`${url}${path}`, {
      method,
      signal: AbortSignal.timeout(15000),
      headers: { apikey: anon, authorization: `Bearer ${who.token}`, "content-type": "application/json", ...extra },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await res.text();
    return { status: res.status, ms: performance.now() - t0, text };
  } catch {
    return { status: 0, ms: performance.now() - t0, text: "" };
  }
}

// The server's resident memory (MiB) and its CPU time (s), from /proc.
function usage() {
  try {
    const rss = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]) / 1024;
    const f = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
    return { rss, cpu: (Number(f[11]) + Number(f[12])) / 100 };
  } catch {
    return { rss: 0, cpu: 0 };
  }
}

// The bystander: its own task, read, renamed and seen on its feed, in a closed loop until stopped.
const client = createClient(url, anon, {
  auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
  global: { headers: { authorization: `Bearer ${bystander.token}` } },
  realtime: { transport: WebSocket },
});
client.realtime.setAuth(bystander.token);
const ownTask = randomUUID();
const waiting = new Map(); // name -> sent at
let feedSeen = [];
async function openFeed() {
  await new Promise((resolve) => {
    client
      .channel(`by-${randomUUID()}`)
      .on(
        "postgres_changes",
        { event: "UPDATE", schema: "public", table: "tasks", filter: `user_id=eq.${bystander.uid}` },
        (e) => {
          const t0 = waiting.get(e.new?.name);
          if (t0 !== undefined) {
            waiting.delete(e.new.name);
            feedSeen.push(performance.now() - t0);
          }
        },
      )
      .subscribe((status) => {
        if (status === "SUBSCRIBED") resolve();
      });
  });
}

async function runBystander(stop) {
  const reads = [],
    writes = [];
  let errors = 0;
  while (!stop.done) {
    const r0 = performance.now();
    const r = await client
      .from("tasks")
      .select("*")
      .eq("user_id", bystander.uid)
      .limit(50)
      .abortSignal(AbortSignal.timeout(15000))
      .then(
        (x) => x,
        () => ({ error: true }),
      );
    reads.push(performance.now() - r0);
    const name = `by ${randomUUID().slice(0, 8)}`;
    const t0 = performance.now();
    waiting.set(name, t0);
    const w = await client
      .from("tasks")
      .update({ name })
      .eq("id", ownTask)
      .abortSignal(AbortSignal.timeout(15000))
      .then(
        (x) => x,
        () => ({ error: true }),
      );
    writes.push(performance.now() - t0);
    if (r.error || w.error) errors += 1;
    await sleep(50);
  }
  return { reads, writes, errors };
}

const pct = (xs, p) => {
  if (!xs.length) return NaN;
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(s.length * p))];
};
const f = (x) => (Number.isNaN(x) ? "–" : x >= 100 ? x.toFixed(0) : x.toFixed(1));

async function phase(name, attack, secs = seconds) {
  feedSeen = [];
  waiting.clear();
  const stop = { done: false };
  const start = usage();
  let peak = start.rss;
  const sampler = setInterval(() => {
    peak = Math.max(peak, usage().rss);
  }, 250);
  const t0 = performance.now();
  const by = runBystander(stop);
  const deadline = Date.now() + secs * 1000;
  let note;
  try {
    note = await attack(deadline);
  } catch (e) {
    note = `attack failed: ${e.message}`;
  }
  const left = deadline - Date.now();
  if (left > 0) await sleep(left);
  stop.done = true;
  const { reads, writes, errors } = await by;
  await sleep(Math.min(3000, 200 + pct(feedSeen, 0.99) || 200)); // late feed events still count
  clearInterval(sampler);
  const end = usage();
  const lost = waiting.size;
  const cpu = ((end.cpu - start.cpu) / ((performance.now() - t0) / 1000)) * 100;
  const row =
    `| ${name} | ${f(pct(reads, 0.5))} / ${f(pct(reads, 0.99))} | ${f(pct(writes, 0.5))} / ${f(pct(writes, 0.99))} | ` +
    `${f(pct(feedSeen, 0.5))} / ${f(pct(feedSeen, 0.99))}${lost ? ` (${lost} lost)` : ""} | ${errors} | ${peak.toFixed(0)} | ${cpu.toFixed(0)} % | ${note ?? ""} |`;
  console.log(row);
  return row;
}

// --- attacks -------------------------------------------------------------------------------------

// Raw feed socket; joins without waiting; counts replies by status.
function rawSocket(key, accessToken) {
  const ws = new WebSocket(`${url.replace("http", "ws")}/realtime/v1/websocket?apikey=${key}&vsn=2.0.0`);
  const s = { ws, ok: 0, error: 0, events: 0, closed: false };
  ws.on("message", (data) => {
    const text = data.toString();
    if (text.includes('"phx_reply"')) {
      if (text.includes('"status":"ok"')) s.ok += 1;
      else s.error += 1;
    } else if (text.includes('"postgres_changes"')) s.events += 1;
  });
  ws.on("close", () => {
    s.closed = true;
  });
  ws.on("error", () => {
    s.closed = true;
  });
  s.open = new Promise((resolve) => {
    ws.on("open", resolve);
    ws.on("error", resolve);
    ws.on("close", resolve);
  });
  s.join = (topic, bindings) => {
    if (s.closed || ws.readyState !== WebSocket.OPEN) return;
    ws.send(
      JSON.stringify([
        "1",
        "1",
        `realtime:${topic}`,
        "phx_join",
        { config: { postgres_changes: bindings }, ...(accessToken ? { access_token: accessToken } : {}) },
      ]),
    );
  };
  return s;
}

async function feeds(deadline) {
  const sockets = [0, 1, 2].map(() => rawSocket(anon)).concat([rawSocket(anon, attacker.token)]);
  await Promise.all(sockets.map((s) => s.open));
  const bindings = Array.from({ length: 100 }, () => ({
    event: "*",
    schema: "public",
    table: "tasks",
    filter: `id=eq.${randomUUID()}`,
  }));
  for (let i = 0; i < 1000 && Date.now() < deadline - 3000; i++) {
    for (const s of sockets) s.join(`flood-${i}`, bindings);
    if (i % 50 === 49) await sleep(10);
    while (sockets.some((s) => s.ws.bufferedAmount > 4 << 20) && Date.now() < deadline - 3000) await sleep(5);
  }
  let written = 0;
  for (let i = 0; i < 150 && Date.now() < deadline; i++)
    if ((await rest(attacker, "POST", "/rest/v1/tasks", { id: randomUUID(), name: `spam ${i}` })).status === 201)
      written += 1;
  const ok = sockets.reduce((n, s) => n + s.ok, 0),
    refused = sockets.reduce((n, s) => n + s.error, 0);
  for (const s of sockets) s.ws.terminate();
  return `joins ok ${ok}, refused ${refused}; ${written} writes`;
}

async function wideRows(deadline) {
  const big = "w".repeat(1_000_000);
  let stored = 0,
    refused = 0;
  for (let i = 0; i < 60 && Date.now() < deadline - 8000; i++) {
    const r = await rest(attacker, "POST", "/rest/v1/tasks", { id: randomUUID(), name: big, category: "wide" });
    if (r.status === 201) stored += 1;
    else refused += 1;
  }
  // 8 reads asked for and never read, held open; 6 read in parallel, over and over.
  const idle = [];
  for (let i = 0; i < 8; i++) {
    const s = net.connect(port, "127.0.0.1");
    s.on("error", () => {});
    s.write(
      `GET /rest/v1/tasks?select=*&category=eq.wide HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: ${anon}\r\n` +
        `authorization: Bearer ${attacker.token}\r\naccept-encoding: identity\r\n\r\n`,
    );
    s.pause();
    idle.push(s);
  }
  let reads = 0,
    failed = 0;
  await Promise.all(
    Array.from({ length: 6 }, async () => {
      while (Date.now() < deadline) {
        const r = await rest(attacker, "GET", "/rest/v1/tasks?select=*&category=eq.wide");
        if (r.status === 200) reads += 1;
        else {
          failed += 1;
          await sleep(200);
        }
      }
    }),
  );
  for (const s of idle) s.destroy();
  sql(`delete from public.tasks where user_id = '${attacker.uid}' and category = 'wide'`);
  return `${stored} wide rows stored, ${refused} refused; ${reads} reads, ${failed} failed`;
}

async function likeFilter(deadline) {
  // Text of one letter against a long run of it that ends in another: each row is compared at every
  // position with the whole run.
  const long = "a".repeat(400_000);
  let stored = 0;
  for (let i = 0; i < 5; i++)
    if (
      (await rest(attacker, "POST", "/rest/v1/tasks", { id: randomUUID(), name: long, category: "long" })).status ===
      201
    )
      stored += 1;
  const pattern = encodeURIComponent("*" + "a".repeat(6998) + "b*");
  const answers = {};
  await Promise.all(
    Array.from({ length: 12 }, async () => {
      while (Date.now() < deadline) {
        const r = await rest(attacker, "GET", `/rest/v1/tasks?select=id&name=like.${pattern}`);
        answers[r.status] = (answers[r.status] ?? 0) + 1;
        if (r.status !== 200) await sleep(100);
      }
    }),
  );
  sql(`delete from public.tasks where user_id = '${attacker.uid}' and category = 'long'`);
  return `${stored} long rows; answers ${JSON.stringify(answers)}`;
}

async function halfOpen(deadline) {
  let opened = 0,
    cut = 0;
  const live = new Set();
  const open = () => {
    if (Date.now() >= deadline) return;
    const s = net.connect(port, "127.0.0.1");
    opened += 1;
    live.add(s);
    s.on("connect", () => s.write("GET /rest/v1/tasks HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    s.on("error", () => {});
    s.on("close", () => {
      live.delete(s);
      cut += 1;
      setTimeout(open, 100);
    });
  };
  for (let i = 0; i < 1100; i++) {
    open();
    if (i % 100 === 99) await sleep(20);
  }
  await sleep(Math.max(0, deadline - 3000 - Date.now()));
  // A newcomer's health check on a connection of its own.
  const health = await new Promise((resolve) => {
    const t0 = performance.now();
    const s = net.connect(port, "127.0.0.1");
    let answer = "";
    const done = (what) => {
      s.destroy();
      resolve(what);
    };
    const timer = setTimeout(() => done("no answer in 3 s"), 3000);
    s.on("error", () => {
      clearTimeout(timer);
      done("refused");
    });
    s.on("connect", () => s.write("GET /auth/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\nconnection: close\r\n\r\n"));
    s.on("data", (d) => {
      answer += d.toString();
      if (/^HTTP\/1\.1 \d+/.test(answer)) {
        clearTimeout(timer);
        done(`${answer.slice(9, 12)} in ${(performance.now() - t0).toFixed(0)} ms`);
      }
    });
  });
  await sleep(Math.max(0, deadline - Date.now()));
  const held = live.size;
  for (const s of [...live]) {
    s.removeAllListeners("close");
    s.destroy();
  }
  return `${opened} opened, ${cut} cut, ${held} held at the end; a new health check: ${health}`;
}

async function slowUpload(deadline) {
  const size = 1_800_000,
    rate = 50_000; // bytes per second, each
  const results = { done: 0, cut: 0, going: 0, refused: 0 };
  await Promise.all(
    Array.from(
      { length: 10 },
      (_, n) =>
        new Promise((resolve) => {
          const s = net.connect(port, "127.0.0.1");
          let sent = 0,
            answer = "",
            timer = null,
            settled = false;
          const finish = (what) => {
            if (settled) return;
            settled = true;
            clearInterval(timer);
            results[what] += 1;
            s.destroy();
            resolve();
          };
          const answered = () => (/^HTTP\/1\.1 20/.test(answer) ? "done" : "refused");
          s.on("error", () => {});
          s.on("data", (d) => {
            answer += d.toString();
          });
          s.on("close", () => finish(answer ? answered() : "cut"));
          s.on("connect", () => {
            s.write(
              `POST /storage/v1/object/avatars/${attacker.uid}/slow-${n}.png HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: ${anon}\r\n` +
                `authorization: Bearer ${attacker.token}\r\ncontent-type: image/png\r\nx-upsert: true\r\ncontent-length: ${size}\r\n\r\n`,
            );
            timer = setInterval(() => {
              if (answer) return finish(answered());
              if (Date.now() >= deadline) return finish("going");
              const chunk = Math.min(rate / 10, size - sent);
              if (chunk > 0) {
                s.write(Buffer.alloc(chunk, 0x50));
                sent += chunk;
              }
            }, 100);
          });
        }),
    ),
  );
  return `10 uploads of 1.8 MB at 50 KB/s: ${JSON.stringify(results)}`;
}

async function changeLog(deadline) {
  const sizeOf = () => Number(sql("select pg_total_relation_size('realtime.changes')"));
  const before = sizeOf();
  const s = rawSocket(anon, attacker.token);
  await s.open;
  s.join("own", [{ event: "*", schema: "public", table: "tasks", filter: `user_id=eq.${attacker.uid}` }]);
  const id = randomUUID();
  await rest(attacker, "POST", "/rest/v1/tasks", { id, name: "wide progress" });
  const text = randomBytes(697_500).toString("base64"); // 930 KB that does not compress
  const answers = {};
  let i = 0;
  await Promise.all(
    Array.from({ length: 4 }, async () => {
      while (i < 200 && Date.now() < deadline) {
        const n = i++;
        const r = await rest(attacker, "PATCH", `/rest/v1/tasks?id=eq.${id}`, { progress: { n, text } });
        answers[r.status] = (answers[r.status] ?? 0) + 1;
      }
    }),
  );
  const added = (sizeOf() - before) / 1048576;
  s.ws.terminate();
  return `${i} updates ${JSON.stringify(answers)}; log +${added.toFixed(1)} MiB`;
}

async function notices(deadline) {
  const group = randomUUID();
  sql(`insert into public.groups (id, name, created_by) values ('${group}', 'Flood', '${attacker.uid}');
       insert into public.group_members (group_id, user_id) values ('${group}', '${attacker.uid}'), ('${group}', '${member.uid}');
       insert into public.push_subscriptions (user_id, endpoint, p256dh, auth)
         values ('${member.uid}', 'https://push.invalid/${member.uid}', '${"B".repeat(87)}', '${"a".repeat(22)}')
         on conflict do nothing`);
  const count = () =>
    sql(`select (select count(*) from public.notifications where user_id = '${member.uid}') || ' ' ||
    (select count(*) from app_private.push_deliveries d join public.notifications n on n.id = d.notification_id
      where n.user_id = '${member.uid}')`)
      .split(" ")
      .map(Number);
  const [n0, p0] = count();
  const answers = {};
  let posts = 0,
    first = null;
  while (posts < 6 && Date.now() < deadline) {
    const rows = Array.from({ length: 500 }, (_, k) => ({
      group_id: group,
      created_by: attacker.uid,
      name: `e${posts}-${k}`,
      date: "2026-12-24",
    }));
    const r = await rest(attacker, "POST", "/rest/v1/group_events", rows);
    answers[r.status] = (answers[r.status] ?? 0) + 1;
    posts += 1;
    if (!first) first = count();
  }
  const [n1, p1] = count();
  return (
    `${posts} POSTs of 500 events ${JSON.stringify(answers)}: member got ${first[0] - n0} notices / ${first[1] - p0} pushes ` +
    `after the first, ${n1 - n0} / ${p1 - p0} in all`
  );
}

// --- run -----------------------------------------------------------------------------------------

const attacks = {
  quiet: async () => "no attack",
  feeds,
  "wide-rows": wideRows,
  "like-filter": likeFilter,
  "half-open": halfOpen,
  "slow-upload": slowUpload,
  "change-log": changeLog,
  notices,
};
const chosen = process.argv.slice(2).length ? process.argv.slice(2) : Object.keys(attacks);

const made = await rest(bystander, "POST", "/rest/v1/tasks", { id: ownTask, name: "by 0" });
if (made.status !== 201) throw new Error(`the bystander's task was not stored: ${made.status} ${made.text}`);
await openFeed();
console.log(
  "| attack | read p50 / p99 ms | write p50 / p99 ms | feed p50 / p99 ms | bystander errors | peak RSS MiB | CPU | attack's result |",
);
console.log("|---|---|---|---|---|---|---|---|");
for (const name of chosen) {
  if (!attacks[name]) throw new Error(`no attack ${name}; known: ${Object.keys(attacks).join(", ")}`);
  // A slow upload needs longer than the old 30 s timer; wide rows take a while to store.
  const secs = { "slow-upload": Math.max(seconds, 40), "wide-rows": Math.max(seconds, 20) }[name] ?? seconds;
  await phase(name, attacks[name], secs);
  await sleep(1000); // let the server settle
}
await client.removeAllChannels();
process.exit(0);
