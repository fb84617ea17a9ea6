#!/usr/bin/env bash
# One caller's change-feed flood beside a bystander: anonymous sockets and one user's socket join as many
# channels as the server lets them (100 bindings each), then that user writes a burst of tasks while the
# bystander writes its own and times each of its changes' delivery. Prints joins let in and refused,
# the server's RSS, the bystander's p50/p99 and the server's CPU. Never part of the tests.
#   bench/server/feed-flood.sh [anonymous sockets=3] [joins per anonymous socket=1000] [joins per user socket=4000] [writes=150] [user sockets=1]
# VANTRY_BENCH_SERVER=<binary> runs another build; VANTRY_FEED_* settings in the environment reach the server.
set -euo pipefail
sockets=${1:-3}; anon_joins=${2:-1000}; user_joins=${3:-4000}; writes=${4:-150}; user_sockets=${5:-1}
name=feedflood
source "$(dirname "$0")/../platform/bench-server.sh"
psql "$admin" -v ON_ERROR_STOP=1 -AtXq -F' ' >"$work/users" <<'SQL'
with u as (insert into auth.users (email) values ('attacker@example.com'), ('bystander@example.com') returning id, email),
     s as (insert into auth.sessions (user_id) select id from u returning id, user_id)
select s.user_id, s.id from s join u on u.id = s.user_id order by u.email;
SQL
echo "feed flood, $(date -u +%FT%TZ), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), server $(basename "$bin")"
node "$top/bench/server/feed-flood.mjs" "$url" "$anon" "$secret" "$work/users" "$server_pid" "$sockets" "$anon_joins" "$user_joins" "$writes" "$user_sockets" \
  || { tail -20 "$work/server.log" >&2; exit 1; }
