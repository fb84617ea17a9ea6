#!/usr/bin/env bash
# Browser tests of chat with two friends on the real server: every kind of message, live through the
# change feed, a picture from storage after a reload, a list invite accepted from the thread, a thread
# past one page of rows, and messages committed while the feed was down (a token refresh, a restart
# of the server).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
[[ -x /usr/bin/chromium ]] || { echo "e2e-chat: /usr/bin/chromium is missing" >&2; exit 1; }

source scripts/lib/test-backend.sh
test_backend_start
status=0
node --test --test-concurrency=1 tests/e2e-chat/ || status=$?
((status)) && { echo "--- server log"; test_backend_log; }
exit $status
