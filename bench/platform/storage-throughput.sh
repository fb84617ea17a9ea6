#!/usr/bin/env bash
# Storage throughput for 100 KB images: uploads under users' own tokens and public reads, at a few
# concurrencies; req/s, MB/s, p50/p99. Files go to build/ (a real disk, so fsync costs what it costs).
# Never part of the tests.
#   bench/platform/storage-throughput.sh [seconds per level] [concurrencies]
set -euo pipefail
seconds=${1:-4}; levels=${2:-1,8,32}
name=storage
top=$(cd "$(dirname "$0")/../.." && pwd)
files=$top/build/bench-storage-files
rm -rf "$files"; mkdir -p "$files"
export VANTRY_BENCH_STORAGE_DIR=$files
source "$(dirname "$0")/bench-server.sh"
trap 'cleanup; rm -rf "$files"' EXIT
psql "$admin" -v ON_ERROR_STOP=1 -AtXq -F' ' >"$work/users" <<'SQL'
with u as (insert into auth.users (email) select 'photo' || g || '@example.com' from generate_series(1, 32) g returning id),
     s as (insert into auth.sessions (user_id) select id from u returning id, user_id)
select user_id, id from s;
SQL
echo "storage throughput, $(date -u +%FT%TZ), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
node "$top/bench/platform/storage-throughput.mjs" "$url" "$anon" "$secret" "$work/users" "$seconds" "$levels" \
  || { tail -20 "$work/server.log" >&2; exit 1; }
