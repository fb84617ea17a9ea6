#!/usr/bin/env bash
# Help, Settings and the static pages on the real server: a support ticket reaching the local mailbox,
# unblocking from Settings, and the sign-in screen's footer links in Chromium and in the desktop window
# under Xvfb. Screenshots of a failed window run go to build/window-help/.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
[[ -x /usr/bin/chromium ]] || { echo "e2e-help: /usr/bin/chromium is missing" >&2; exit 1; }
for tool in Xvfb xdotool import convert psql; do
  command -v "$tool" >/dev/null || { echo "e2e-help: $tool is missing (see scripts/packages.txt)" >&2; exit 1; }
done
[[ -f build/CMakeCache.txt ]] || { echo "e2e-help: build/ is not configured (run scripts/build.sh)" >&2; exit 1; }

export SUPPORT_ADDRESS=support-e2e@example.test
export TEST_BACKEND_SETTINGS="VANTRY_SUPPORT_ADDRESS=$SUPPORT_ADDRESS"
source scripts/lib/test-backend.sh
test_backend_start
status=0
node --test --test-concurrency=1 tests/e2e-help/help.e2e.test.mjs || status=$?

# The window's page is compiled in, so it is built for this server and compressed into a test build.
test_backend_page "$top/build/tests/native/signin-page"
cmake --build build --target vantry_signin_window vantry_close_window -j2 >"$_tb_work/build.log" 2>&1 ||
  { tail -40 "$_tb_work/build.log" >&2; exit 1; }
export VANTRY_SIGNIN_WINDOW=$top/build/tests/native/vantry_signin_window
export VANTRY_CLOSE_WINDOW=$top/build/tests/native/vantry_close_window
export VANTRY_WINDOW_SHOTS=$top/build/window-help
rm -rf "$VANTRY_WINDOW_SHOTS"
node --test tests/e2e-help/window-links.test.mjs || status=$?
((status)) && { echo "--- server log"; test_backend_log; }
exit $status
