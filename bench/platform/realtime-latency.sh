#!/usr/bin/env bash
# Delivery latency of the change feed: a subscriber (the client library over ws) on one user's tasks
# while the same user inserts rows one at a time through /rest/v1. Prints p50/p99 of insert-sent to
# change-received, beside the insert's own round trip. Never part of the tests.
#   bench/platform/realtime-latency.sh [inserts]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
count=${1:-200}
bin=$top/build/server/vantry-server
pg_dir=$top/build/bench-rt-pg; pg_port=${VANTRY_BENCH_PG_PORT:-55479}
work=$(mktemp -d)
server_pid=""
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null || true
  bash "$top/scripts/pg-cluster.sh" stop "$pg_dir" >/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

bash "$top/scripts/pg-cluster.sh" start "$pg_dir" "$pg_port"
base=$(bash "$top/scripts/pg-cluster.sh" url "$pg_dir" "$pg_port")
psql "$base" -qXc "drop database if exists vantry_bench_rt" -c "create database vantry_bench_rt" >/dev/null
admin="$base&dbname=vantry_bench_rt"
port=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')
secret=$(head -c 48 /dev/urandom | base64 | tr -d '\n/+=')
(umask 077; cat >"$work/settings.env" <<CONF
VANTRY_PORT=$port
VANTRY_ADMIN_DB_URL=$admin
VANTRY_DB_URL=$base&dbname=vantry_bench_rt&user=authenticator
VANTRY_JWT_SECRET=$secret
VANTRY_STORAGE_DIR=$work/storage
CONF
)
VANTRY_SETTINGS_FILE=$work/settings.env "$bin" >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 1 100); do
  node -e 'fetch(process.argv[1]).then(r=>process.exit(r.ok?0:1),()=>process.exit(1))' "http://127.0.0.1:$port/auth/v1/health" && break
  sleep 0.1
done
anon=$(VANTRY_SETTINGS_FILE=$work/settings.env "$bin" anon-key)
read -r uid sid < <(psql "$admin" -v ON_ERROR_STOP=1 -AtXq -F' ' <<'SQL'
with u as (insert into auth.users (email) values ('bench@example.com') returning id),
     s as (insert into auth.sessions (user_id) select id from u returning id, user_id)
select user_id, id from s;
SQL
)
node "$top/bench/platform/realtime-latency.mjs" "http://127.0.0.1:$port" "$anon" "$secret" "$uid" "$sid" "$count" || { tail -20 "$work/server.log" >&2; psql "$admin" -AtXc "select count(*) from realtime.changes" >&2; exit 1; }
