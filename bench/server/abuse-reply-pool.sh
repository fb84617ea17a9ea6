#!/usr/bin/env bash
# One user's wide rows and slow reads beside a bystander: (1) 6 parallel reads of 60 tasks with a
# 1,000,000-character name each, (2) 12 parallel reads with a 7,000-character like filter over 5 rows
# of 400,000 characters. Prints the bystander's read p50/p99 and failures, the attacker's answers and
# the server's peak RSS, once with the per-caller limits off (as before them) and once with their
# defaults. Never part of the tests.
#   VANTRY_BENCH_PG_PORT=55479 bash bench/server/abuse-reply-pool.sh [seconds per attack=8]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
secs=${1:-8}
bin=${VANTRY_BENCH_SERVER:-$top/build/server/vantry-server}
pg_dir=$top/build/bench-pg; pg_port=${VANTRY_BENCH_PG_PORT:-55479}
work=$(mktemp -d)
server_pid=""
stop_server() { [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true; server_pid=""; }
cleanup() {
  stop_server
  bash "$top/scripts/pg-cluster.sh" stop "$pg_dir"
  rm -rf "$work"
}
trap cleanup EXIT

bash "$top/scripts/pg-cluster.sh" start "$pg_dir" "$pg_port"
base=$(bash "$top/scripts/pg-cluster.sh" url "$pg_dir" "$pg_port")
psql "$base" -qXc "drop database if exists vantry_abuse" -c "create database vantry_abuse" >/dev/null
admin="$base&dbname=vantry_abuse"
port=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')
secret=$(head -c 48 /dev/urandom | base64 | tr -d '\n/+=')
cat >"$work/settings.env" <<CONF
VANTRY_PORT=$port
VANTRY_ADMIN_DB_URL=$admin
VANTRY_DB_URL=$base&dbname=vantry_abuse&user=authenticator
VANTRY_JWT_SECRET=$secret
VANTRY_STORAGE_DIR=$work/storage
CONF

start_server() { # extra settings as KEY=VALUE arguments (the environment wins over the file)
  env "$@" VANTRY_SETTINGS_FILE="$work/settings.env" "$bin" >>"$work/server.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 1 100); do
    node -e 'fetch(process.argv[1]).then(r=>process.exit(r.ok?0:1),()=>process.exit(1))' "http://127.0.0.1:$port/auth/v1/health" && return 0
    sleep 0.1
  done
  echo "the server did not start" >&2; tail "$work/server.log" >&2; exit 1
}

start_server # migrates
anon=$(VANTRY_SETTINGS_FILE=$work/settings.env "$bin" anon-key)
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
stop_server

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
    start_server VANTRY_ADMIN_DB_URL= VANTRY_DB_CONNECTIONS_PER_CALLER=0 VANTRY_REST_MAX_REPLY_BYTES=1073741824
  else
    start_server VANTRY_ADMIN_DB_URL=
  fi
  echo "== $run"
  IDS=$work/ids node "$work/attack.mjs" "http://127.0.0.1:$port" "$anon" "$secret" "$secs" "$server_pid" "$admin"
  stop_server
done
