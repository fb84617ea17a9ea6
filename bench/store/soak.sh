#!/usr/bin/env bash
# Soak of the store's sync for SOAK_SECONDS (default 180) against a vantry-server of its own, with
# failed, slow and unanswered requests, server restarts (SIGTERM and SIGKILL), reloads and closes
# right after edits. SOAK_SCENARIO "planner" (default): two pages of one user and an outside writer;
# "shared": an owner's two pages on a list kind, a recipient with edit rights in the shared view, and
# the outside writer. Every task row write is recorded by a trigger in the soak's own database. Prints
# lost, back, doubled and page-versus-database counts (see README.md). Uses VANTRY_TEST_PG_URL when
# set, else starts a private PostgreSQL under build/bench-store-pg (port VANTRY_BENCH_PG_PORT,
# default 55493).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
bench_extra_stop() {
  [[ -f ${SOAK_PID_FILE:-/nonexistent} ]] && kill "$(cat "$SOAK_PID_FILE")" 2>/dev/null || true
}
source bench/store/backend.sh
bench_store_start soak
# The soak restarts the server itself: it needs the binary, its settings and its process id.
export SOAK_SERVER_BIN=$_tb_bin SOAK_SETTINGS=$_tb_work/settings.env SOAK_SERVER_PID=$_tb_pid
export SOAK_PID_FILE=$_tb_work/soak-server.pid SOAK_SERVER_LOG=$_tb_work/server.log
export SOAK_DB_URL="$VANTRY_TEST_PG_URL&dbname=$_tb_db"
psql "$SOAK_DB_URL" -qX -v ON_ERROR_STOP=1 -f bench/store/soak-trace.sql >/dev/null
test_backend_forget_pid
node bench/store/soak.mjs
