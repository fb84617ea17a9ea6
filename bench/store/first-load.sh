#!/usr/bin/env bash
# First load of a user with 5,000 tasks and 500 transactions in Chromium, and the bytes of one
# check-off, against a vantry-server of its own. Uses VANTRY_TEST_PG_URL when set, else starts a
# private PostgreSQL under build/bench-store-pg (port VANTRY_BENCH_PG_PORT, default 55493).
#   bench/store/first-load.sh            (BENCH_RUNS=5 by default)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
[[ -x /usr/bin/chromium ]] || { echo "first-load: /usr/bin/chromium is missing" >&2; exit 1; }
own_pg=""
if [[ -z ${VANTRY_TEST_PG_URL:-} ]]; then
  own_pg=$top/build/bench-store-pg
  port=${VANTRY_BENCH_PG_PORT:-55493}
  bash scripts/pg-cluster.sh start "$own_pg" "$port" >/dev/null
  VANTRY_TEST_PG_URL=$(bash scripts/pg-cluster.sh url "$own_pg" "$port")
  export VANTRY_TEST_PG_URL
fi
source scripts/lib/test-backend.sh
stop_all() {
  test_backend_stop
  [[ -n $own_pg ]] && bash scripts/pg-cluster.sh stop "$own_pg" >/dev/null 2>&1 || true
}
trap stop_all EXIT
test_backend_start
node bench/store/first-load.mjs
