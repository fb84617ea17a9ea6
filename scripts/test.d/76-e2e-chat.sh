#!/usr/bin/env bash
# Browser tests of chat with two friends on the real server: every kind of message, live through the
# change feed, a picture from storage after a reload, a list invite accepted from the thread, a thread
# past one page of rows, and messages committed while the feed was down (a token refresh, a restart
# of the server, which the tests do themselves).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
[[ -x /usr/bin/chromium ]] || { echo "e2e-chat: /usr/bin/chromium is missing" >&2; exit 1; }

source scripts/lib/test-backend.sh
test_backend_start
# A test that restarts the server writes the new process's id here; it is stopped below.
export VANTRY_TEST_SERVER_BIN=$top/build/server/vantry-server VANTRY_TEST_SERVER_PID VANTRY_TEST_SETTINGS_FILE VANTRY_TEST_SERVER_LOG
VANTRY_TEST_SERVER_PID=$(test_backend_pid)
VANTRY_TEST_SETTINGS_FILE=$(test_backend_settings_file)
VANTRY_TEST_SERVER_LOG=$(test_backend_log_file)
export VANTRY_TEST_RESTARTED_PID_FILE
VANTRY_TEST_RESTARTED_PID_FILE=$(mktemp)
stop_restarted() {
  local pid
  pid=$(cat "$VANTRY_TEST_RESTARTED_PID_FILE" 2>/dev/null || true)
  [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
  rm -f "$VANTRY_TEST_RESTARTED_PID_FILE"
  test_backend_stop
}
trap stop_restarted EXIT
status=0
node --test --test-concurrency=1 tests/e2e-chat/ || status=$?
((status)) && { echo "--- server log"; test_backend_log; }
exit $status
