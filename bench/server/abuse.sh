#!/usr/bin/env bash
# One attacker against one server, beside a bystander doing ordinary reads, writes and a feed: each
# attack runs for a bounded time while the bystander's latencies and the server's RSS and CPU are
# sampled. Prints one line per attack (and one for the quiet server). Loopback only; its own
# PostgreSQL cluster, database and server. A refused attack is a result, not a failure.
#   bench/server/abuse.sh [seconds per attack=12] [attack names…]
#   VANTRY_BENCH_SERVER=<binary> VANTRY_BENCH_SQL_DIR=<migrations> to measure another build.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
secs=${1:-12}; shift || true
bin=${VANTRY_BENCH_SERVER:-$top/build/server/vantry-server}
sql_dir=${VANTRY_BENCH_SQL_DIR:-$top/server/sql}
pg_dir=$top/build/abuse-pg; pg_port=${VANTRY_BENCH_PG_PORT:-55480}
[[ -x $bin ]] || { echo "no server at $bin (build first)" >&2; exit 1; }
work=$(mktemp -d)
server_pid=""
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  bash "$top/scripts/pg-cluster.sh" stop "$pg_dir" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

bash "$top/scripts/pg-cluster.sh" start "$pg_dir" "$pg_port" >/dev/null
base=$(bash "$top/scripts/pg-cluster.sh" url "$pg_dir" "$pg_port")
psql "$base" -qXc "drop database if exists vantry_abuse" -c "create database vantry_abuse" >/dev/null
admin="$base&dbname=vantry_abuse"
port=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')
secret=$(head -c 48 /dev/urandom | base64 | tr -d '\n/+=')
cat >"$work/settings.env" <<CONF
VANTRY_HOST=127.0.0.1
VANTRY_PORT=$port
VANTRY_ADMIN_DB_URL=$admin
VANTRY_DB_URL=$base&dbname=vantry_abuse&user=authenticator
VANTRY_JWT_SECRET=$secret
VANTRY_SQL_DIR=$sql_dir
VANTRY_STORAGE_DIR=$work/storage
CONF
# The usual soft limit of open files, as a server started by hand would have it.
(ulimit -Sn 1024; VANTRY_SETTINGS_FILE=$work/settings.env exec "$bin" >"$work/server.log" 2>&1) &
server_pid=$!
for _ in $(seq 1 150); do
  node -e 'fetch(process.argv[1]).then(r=>process.exit(r.ok?0:1),()=>process.exit(1))' "http://127.0.0.1:$port/auth/v1/health" && break
  sleep 0.1
done
kill -0 "$server_pid" 2>/dev/null || { tail -20 "$work/server.log" >&2; exit 1; }
anon=$(VANTRY_SETTINGS_FILE=$work/settings.env "$bin" anon-key)

# Three people: the bystander, the attacker, and a member of the attacker's group (who gets its notices).
psql "$admin" -v ON_ERROR_STOP=1 -AtXq -F' ' >"$work/people" <<'SQL'
insert into auth.users (email) values ('bystander@example.com'), ('attacker@example.com'), ('member@example.com');
with s as (insert into auth.sessions (user_id) select id from auth.users order by email returning id, user_id)
select u.email, s.user_id, s.id from s join auth.users u on u.id = s.user_id order by u.email;
SQL
[[ $(wc -l <"$work/people") -eq 3 ]] || { echo "seeding failed" >&2; exit 1; }

ulimit -Sn "$(ulimit -Hn)" # the attacker's sockets
VANTRY_ABUSE_URL=http://127.0.0.1:$port VANTRY_ABUSE_ANON=$anon VANTRY_ABUSE_SECRET=$secret VANTRY_ABUSE_DB=$admin \
VANTRY_ABUSE_PEOPLE=$work/people VANTRY_ABUSE_PID=$server_pid VANTRY_ABUSE_SECONDS=$secs \
  node "$top/bench/server/abuse.mjs" "$@"
kill -0 "$server_pid" 2>/dev/null || { echo "the server died:" >&2; tail -20 "$work/server.log" >&2; exit 1; }
