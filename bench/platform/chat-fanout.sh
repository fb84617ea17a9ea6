#!/usr/bin/env bash
# One group conversation on the change feed: time from a committed message to its delivery at every
# member, each member its own user and token (so its own participation check). Never part of the tests.
#   bench/platform/chat-fanout.sh [messages per size] [sizes, default 1,200]
set -euo pipefail
inserts=${1:-50}; sizes=${2:-1,200}
name=chatfanout
# every member's socket comes from this machine
export VANTRY_FEED_MAX_CLIENT_SOCKETS=${VANTRY_FEED_MAX_CLIENT_SOCKETS:-5000} VANTRY_FEED_MAX_USER_SOCKETS=${VANTRY_FEED_MAX_USER_SOCKETS:-5000}
source "$(dirname "$0")/bench-server.sh"
members=$(( $(tr ',' '\n' <<<"$sizes" | sort -n | tail -1) + 1 ))
group_id=$(node -e 'console.log(crypto.randomUUID())')
psql "$admin" -v ON_ERROR_STOP=1 -AtXq -F' ' -v members="$members" -v grp="$group_id" >"$work/users" <<'SQL'
with u as (insert into auth.users (email) select 'member' || g || '@example.com' from generate_series(0, :members) g
           returning id, email),
     s as (insert into auth.sessions (user_id) select id from u returning id, user_id)
select s.user_id, s.id from s join u on u.id = s.user_id order by substring(u.email from '\d+')::int;
SQL
owner=$(head -1 "$work/users" | cut -d' ' -f1)
conversation=$(psql "$admin" -v ON_ERROR_STOP=1 -AtXq -v grp="$group_id" -v owner="$owner" <<'SQL'
insert into public.groups (id, name, created_by) values (:'grp', 'Bench', :'owner');
insert into public.group_members (group_id, user_id) select :'grp', id from auth.users;
insert into app_private.conversations (kind, group_id) values ('group', :'grp') returning id;
SQL
)
echo "chat fan-out, $(date -u +%FT%TZ), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
node "$top/bench/platform/realtime-fanout.mjs" "$url" "$anon" "$secret" "$work/users" "$conversation" chat "$inserts" "$sizes" \
  || { tail -20 "$work/server.log" >&2; exit 1; }
