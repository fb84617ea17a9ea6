#!/usr/bin/env bash
# One user's wide rows and slow reads beside a bystander: (1) 6 parallel reads of 60 tasks with a
# 1,000,000-character name each, (2) 12 parallel reads with a 7,000-character like filter over 5 rows
# of 400,000 characters. Prints the bystander's read p50/p99 and failures, the attacker's answers and
# the server's peak RSS, once with the per-caller limits off (as before them) and once with their
# defaults. Never part of the tests.
#   VANTRY_BENCH_PG_PORT=55479 bash bench/server/abuse-reply-pool.sh [seconds per attack=8]
set -euo pipefail
secs=${1:-8}
name=abusepool
bench_settings="" bench_start=later
source "$(dirname "$0")/../platform/bench-server.sh"

bench_start_server # migrates
# The attacker's rows were stored before the text bounds (written with triggers off).
psql "$admin" -v ON_ERROR_STOP=1 -AtXq -F' ' >"$work/ids" <<'SQL'
insert into auth.users (email) values ('attacker@example.com'), ('bystander@example.com');
set session_replication_role = replica;
insert into tasks (id, user_id, name) select gen_random_uuid(), u.id, repeat('n', 1000000)
  from auth.users u, generate_series(1, 60) where u.email = 'attacker@example.com';
insert into tasks (id, user_id, name, category) select gen_random_uuid(), u.id, repeat('a', 400000), 'slow'
  from auth.users u, generate_series(1, 5) where u.email = 'attacker@example.com';
insert into tasks (id, user_id, name) select gen_random_uuid(), u.id, 'task ' || g
  from auth.users u, generate_series(1, 100) g where u.email = 'bystander@example.com';
reset session_replication_role;
analyze;
with s as (insert into auth.sessions (user_id) select id from auth.users order by email returning id, user_id)
select user_id, id from s order by user_id;
SQL
bench_stop_server

cat >"$work/attack.mjs" <<'JS'
import { createHmac } from "node:crypto";
import { readFileSync } from "node:fs";
const [url, anon, secret, secs, pid, admin] = process.argv.slice(2);
const rows = readFileSync(process.env.IDS, "utf8").trim().split("\n").map((l) => l.split(" "));
const b64 = (o) => Buffer.from(JSON.stringify(o)).toString("base64url");
const token = ([uid, sid]) => {
  const now = Math.floor(Date.now() / 1000);
  const input = `${b64({ alg: "HS256", typ: "JWT" })}.${b64({ sub: uid, role: "authenticated", aud: "authenticated",
    aal: "aal1", amr: [{ method: "otp", timestamp: now }], session_id: sid, iat: now, exp: now + 3600 })}`;
  return `${input}.${createHmac("sha256", secret).update(input).digest("base64url")}`;
};
// Who is who: the session rows come ordered by user id, the emails tell which.
const { execFileSync } = await import("node:child_process");
const attackerId = execFileSync("psql", [admin, "-AtXqc", "select id from auth.users where email = 'attacker@example.com'"], { encoding: "utf8" }).trim();
const attacker = rows.find((r) => r[0] === attackerId);
const bystander = rows.find((r) => r[0] !== attackerId);
const headers = (who) => ({ apikey: anon, authorization: `Bearer ${token(who)}`, "accept-encoding": "br, gzip" });
const get = async (who, path) => {
  const started = performance.now();
  try {
    const res = await fetch(`${url}/rest/v1/${path}`, { headers: headers(who) });
    await res.arrayBuffer();
    return { status: res.status, ms: performance.now() - started };
  } catch {
    return { status: 0, ms: performance.now() - started };
  }
};
const rss = () => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]) / 1024;
const pct = (xs, p) => (xs.length ? xs.sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))] : NaN);
const attacks = {
  wide: ["tasks?select=*&category=is.null", 6],
  slow: [`tasks?select=id&name=like.${encodeURIComponent(`*${"a".repeat(6999)}b`)}`, 12],
};
for (const [name, [path, parallel]] of Object.entries(attacks)) {
  const end = Date.now() + Number(secs) * 1000;
  let peak = rss();
  const sampler = setInterval(() => { peak = Math.max(peak, rss()); }, 50);
  const statuses = {};
  const attack = Array.from({ length: parallel }, async () => {
    while (Date.now() < end) {
      const { status } = await get(attacker, path);
      statuses[status] = (statuses[status] ?? 0) + 1;
    }
  });
  const seen = [];
  let failed = 0;
  while (Date.now() < end) {
    const r = await get(bystander, "tasks?select=*&order=created_at");
    if (r.status === 200) seen.push(r.ms); else failed++;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  await Promise.all(attack);
  clearInterval(sampler);
  console.log(`${name}: bystander reads ${seen.length} ok, ${failed} failed, p50 ${pct(seen, 0.5).toFixed(1)} ms, ` +
    `p99 ${pct(seen, 0.99).toFixed(1)} ms; attacker answers ${JSON.stringify(statuses)}; server peak RSS ${peak.toFixed(0)} MiB`);
}
JS

for run in "limits off" "defaults"; do
  if [[ $run == "limits off" ]]; then
    bench_start_server VANTRY_ADMIN_DB_URL= VANTRY_DB_CONNECTIONS_PER_CALLER=0 VANTRY_REST_MAX_REPLY_BYTES=1073741824
  else
    bench_start_server VANTRY_ADMIN_DB_URL=
  fi
  echo "== $run"
  IDS=$work/ids node "$work/attack.mjs" "$url" "$anon" "$secret" "$secs" "$server_pid" "$admin"
  bench_stop_server
done
