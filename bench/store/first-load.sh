#!/usr/bin/env bash
# First load of a user with 5,000 tasks and 500 transactions in Chromium, and the bytes of one
# check-off, against a vantry-server of its own. Uses VANTRY_TEST_PG_URL when set, else starts a
# private PostgreSQL under build/bench-store-pg (port VANTRY_BENCH_PG_PORT, default 55493).
#   bench/store/first-load.sh            (BENCH_RUNS=5 by default)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
source bench/store/backend.sh
bench_store_start first-load
node bench/store/first-load.mjs
