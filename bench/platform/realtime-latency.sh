#!/usr/bin/env bash
# Delivery latency of the change feed: a subscriber (the client library over ws) on one user's tasks
# while the same user inserts rows one at a time through /rest/v1. Prints p50/p99 of insert-sent to
# change-received, beside the insert's own round trip. Never part of the tests.
#   bench/platform/realtime-latency.sh [inserts]
set -euo pipefail
count=${1:-200}
name=rt
source "$(dirname "$0")/bench-server.sh"
read -r uid sid < <(psql "$admin" -v ON_ERROR_STOP=1 -AtXq -F' ' <<'SQL'
with u as (insert into auth.users (email) values ('bench@example.com') returning id),
     s as (insert into auth.sessions (user_id) select id from u returning id, user_id)
select user_id, id from s;
SQL
)
node "$top/bench/platform/realtime-latency.mjs" "$url" "$anon" "$secret" "$uid" "$sid" "$count" || { tail -20 "$work/server.log" >&2; psql "$admin" -AtXc "select count(*) from realtime.changes" >&2; exit 1; }
