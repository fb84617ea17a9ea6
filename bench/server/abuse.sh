#!/usr/bin/env bash
# One attacker against one server, beside a bystander doing ordinary reads, writes and a feed: each
# attack runs for a bounded time while the bystander's latencies and the server's RSS and CPU are
# sampled. Prints one line per attack (and one for the quiet server). Loopback only; its own
# PostgreSQL cluster, database and server. A refused attack is a result, not a failure.
#   bench/server/abuse.sh [seconds per attack=12] [attack names…]
#   VANTRY_BENCH_SERVER=<binary> VANTRY_BENCH_SQL_DIR=<migrations> to measure another build.
set -euo pipefail
secs=${1:-12}; shift || true
name=abuse
# The server with its default limits and the usual soft limit of 1,024 open files, as a server started
# by hand would have it; another build's migrations from VANTRY_BENCH_SQL_DIR.
bench_settings=${VANTRY_BENCH_SQL_DIR:+VANTRY_SQL_DIR=$VANTRY_BENCH_SQL_DIR}
bench_open_files=1024
VANTRY_BENCH_PG_PORT=${VANTRY_BENCH_PG_PORT:-55480}
source "$(dirname "$0")/../platform/bench-server.sh"

# Three people: the bystander, the attacker, and a member of the attacker's group (who gets its notices).
psql "$admin" -v ON_ERROR_STOP=1 -AtXq -F' ' >"$work/people" <<'SQL'
insert into auth.users (email) values ('bystander@example.com'), ('attacker@example.com'), ('member@example.com');
with s as (insert into auth.sessions (user_id) select id from auth.users order by email returning id, user_id)
select u.email, s.user_id, s.id from s join auth.users u on u.id = s.user_id order by u.email;
SQL
[[ $(wc -l <"$work/people") -eq 3 ]] || { echo "seeding failed" >&2; exit 1; }

ulimit -Sn "$(ulimit -Hn)" # the attacker's sockets
VANTRY_ABUSE_URL=$url VANTRY_ABUSE_ANON=$anon VANTRY_ABUSE_SECRET=$secret VANTRY_ABUSE_DB=$admin \
VANTRY_ABUSE_PEOPLE=$work/people VANTRY_ABUSE_PID=$server_pid VANTRY_ABUSE_SECONDS=$secs \
  node "$top/bench/server/abuse.mjs" "$@"
kill -0 "$server_pid" 2>/dev/null || { echo "the server died:" >&2; tail -20 "$work/server.log" >&2; exit 1; }
