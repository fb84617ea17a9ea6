#!/usr/bin/env bash
# Help, Settings and the static pages on the real server: a support ticket reaching the local mailbox,
# unblocking from Settings, and the sign-in screen's footer links in Chromium and in the desktop window
# under Xvfb. Screenshots of a failed window run go to build/window-help/.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
[[ -x /usr/bin/chromium ]] || { echo "e2e-help: /usr/bin/chromium is missing" >&2; exit 1; }
source scripts/lib/window-stage.sh
window_tools e2e-help

export SUPPORT_ADDRESS=support-e2e@example.test
export TEST_BACKEND_SETTINGS="VANTRY_SUPPORT_ADDRESS=$SUPPORT_ADDRESS"
source scripts/lib/test-backend.sh
test_backend_start
status=0
node --test --test-concurrency=1 tests/e2e-help/help.e2e.test.mjs || status=$?

window_build help
node --test tests/e2e-help/window-links.test.mjs || status=$?
((status)) && { echo "--- server log"; test_backend_log; }
exit $status
