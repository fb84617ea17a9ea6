#!/usr/bin/env bash
# Groups on the real server: the invite mail through the local mailbox and through a local SMTP
# server, the notices, and the three-person road in Chromium (create, invite by link and by mail,
# join, an event, ownership handed on, stats and cheers on the member cards).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
[[ -x /usr/bin/chromium ]] || { echo "e2e-groups: /usr/bin/chromium is missing" >&2; exit 1; }

source scripts/lib/test-backend.sh
test_backend_start
export VANTRY_TEST_SETTINGS_FILE
VANTRY_TEST_SETTINGS_FILE=$(test_backend_settings_file)
status=0
node --test --test-concurrency=1 tests/e2e-groups/ || status=$?
((status)) && { echo "--- server log"; test_backend_log; }
exit $status
