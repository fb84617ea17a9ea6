#!/usr/bin/env bash
# Soak of the store's sync: two pages of one user and an outside writer for SOAK_SECONDS (default
# 180) against a vantry-server of its own, with failed, slow and unanswered requests, server
# restarts (SIGTERM and SIGKILL), reloads and closes right after edits. Prints lost, resurrected and
# duplicated counts (see README.md). Uses VANTRY_TEST_PG_URL when set, else starts a private
# PostgreSQL under build/bench-store-pg (port VANTRY_BENCH_PG_PORT, default 55493).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
[[ -x /usr/bin/chromium ]] || { echo "soak: /usr/bin/chromium is missing" >&2; exit 1; }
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
  [[ -f ${SOAK_PID_FILE:-/nonexistent} ]] && kill "$(cat "$SOAK_PID_FILE")" 2>/dev/null || true
  test_backend_stop
  [[ -n $own_pg ]] && bash scripts/pg-cluster.sh stop "$own_pg" >/dev/null 2>&1 || true
}
trap stop_all EXIT
test_backend_start
# The soak restarts the server itself: it needs the binary, its settings and its process id.
export SOAK_SERVER_BIN=$_tb_bin SOAK_SETTINGS=$_tb_work/settings.env SOAK_SERVER_PID=$_tb_pid
export SOAK_PID_FILE=$_tb_work/soak-server.pid SOAK_SERVER_LOG=$_tb_work/server.log
test_backend_forget_pid
node bench/store/soak.mjs
