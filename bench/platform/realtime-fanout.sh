#!/usr/bin/env bash
# Fan-out of a change feed: time from a committed insert to its delivery at 1, 100 and 1,000
# subscribers of one shared list's feed, p50/p99 over every delivery. Never part of the tests.
#   bench/platform/realtime-fanout.sh [inserts per size] [sizes] [mode: shared|own]
# Subscribers 1..N are recipients of the owner's (user 0's) trip list, each with its own share, so the
# server checks every change under each recipient's own row rules (the list-sharing read rule).
set -euo pipefail
inserts=${1:-50}; sizes=${2:-1,100,1000}; mode=${3:-shared}
name=fanout
# every subscriber comes from this machine, and in "own" mode all are one user
export VANTRY_FEED_MAX_CLIENT_SOCKETS=${VANTRY_FEED_MAX_CLIENT_SOCKETS:-5000} VANTRY_FEED_MAX_USER_SOCKETS=${VANTRY_FEED_MAX_USER_SOCKETS:-5000}
source "$(dirname "$0")/bench-server.sh"
members=$(( $(tr ',' '\n' <<<"$sizes" | sort -n | tail -1) + 1 ))
list_id=$(node -e 'console.log(crypto.randomUUID())')
psql "$admin" -v ON_ERROR_STOP=1 -AtXq -F' ' -v members="$members" -v list="$list_id" >"$work/users" <<'SQL'
with u as (insert into auth.users (email) select 'member' || g || '@example.com' from generate_series(0, :members) g
           returning id, email),
     s as (insert into auth.sessions (user_id) select id from u returning id, user_id)
select s.user_id, s.id from s join u on u.id = s.user_id order by substring(u.email from '\d+')::int;
SQL
owner=$(head -1 "$work/users" | cut -d' ' -f1)
psql "$admin" -v ON_ERROR_STOP=1 -AtXq -v list="$list_id" -v owner="$owner" <<'SQL'
insert into public.trips (id, user_id, name) values (:'list', :'owner', 'Bench');
insert into public.list_shares (owner_id, list_type, list_key, list_name, shared_with_id, permission)
  select :'owner', 'trip', :'list', 'Bench', id, 'view' from auth.users where id <> :'owner';
SQL
psql "$admin" -qXc "vacuum analyze" # as after any bulk load: the planner knows the tables' sizes
echo "realtime fan-out, $(date -u +%FT%TZ), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
node "$top/bench/platform/realtime-fanout.mjs" "$url" "$anon" "$secret" "$work/users" "$list_id" "$mode" "$inserts" "$sizes" \
  || { tail -20 "$work/server.log" >&2; exit 1; }
