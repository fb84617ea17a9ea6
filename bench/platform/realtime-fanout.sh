#!/usr/bin/env bash
# Fan-out of a change feed: time from a committed insert to its delivery at 1, 100 and 1,000
# subscribers of one shared list's feed, p50/p99 over every delivery. Never part of the tests.
#   bench/platform/realtime-fanout.sh [inserts per size] [sizes] [mode: shared|own]
# The schema has no list sharing yet, so this database gets a stand-in: a members table and a row
# rule that lets a member read the list's tasks, as sharing will add beside the owner's rule.
set -euo pipefail
inserts=${1:-50}; sizes=${2:-1,100,1000}; mode=${3:-shared}
name=fanout
source "$(dirname "$0")/bench-server.sh"
members=$(( $(tr ',' '\n' <<<"$sizes" | sort -n | tail -1) + 1 ))
list_id=$(node -e 'console.log(crypto.randomUUID())')
psql "$admin" -v ON_ERROR_STOP=1 -AtXq -F' ' -v members="$members" -v list="$list_id" >"$work/users" <<'SQL'
create table public.bench_list_members (list_id uuid, user_id uuid, primary key (list_id, user_id));
grant select on public.bench_list_members to authenticated;
create policy tasks_select_shared on public.tasks for select to authenticated
  using (exists (select 1 from public.bench_list_members m where m.list_id = tasks.trip_id and m.user_id = auth.uid()));
with u as (insert into auth.users (email) select 'member' || g || '@example.com' from generate_series(0, :members) g
           returning id, email),
     s as (insert into auth.sessions (user_id) select id from u returning id, user_id),
     m as (insert into public.bench_list_members select :'list', user_id from s)
select s.user_id, s.id from s join u on u.id = s.user_id order by substring(u.email from '\d+')::int;
SQL
echo "realtime fan-out, $(date -u +%FT%TZ), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
node "$top/bench/platform/realtime-fanout.mjs" "$url" "$anon" "$secret" "$work/users" "$list_id" "$mode" "$inserts" "$sizes" \
  || { tail -20 "$work/server.log" >&2; exit 1; }
