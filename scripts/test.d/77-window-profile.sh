#!/usr/bin/env bash
# The desktop window under Xvfb draws a custom theme's photo: a build of the program whose embedded page
# names a running vantry-server. Screenshots of a failed run go to build/window-profile/.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
for tool in Xvfb xdotool import convert psql; do
  command -v "$tool" >/dev/null || { echo "window-profile: $tool is missing (see scripts/packages.txt)" >&2; exit 1; }
done
[[ -f build/CMakeCache.txt ]] || { echo "window-profile: build/ is not configured (run scripts/build.sh)" >&2; exit 1; }

source scripts/lib/test-backend.sh
test_backend_start
# The window's page is compiled in, so it is built for this server and compressed into a test build.
test_backend_page "$top/build/tests/native/signin-page"
cmake --build build --target vantry_signin_window vantry_close_window -j2 >"$_tb_work/build.log" 2>&1 ||
  { tail -40 "$_tb_work/build.log" >&2; exit 1; }

export VANTRY_SIGNIN_WINDOW=$top/build/tests/native/vantry_signin_window
export VANTRY_CLOSE_WINDOW=$top/build/tests/native/vantry_close_window
export VANTRY_WINDOW_SHOTS=$top/build/window-profile
rm -rf "$VANTRY_WINDOW_SHOTS"
status=0
node --test tests/e2e-profile/window/ || status=$?
((status)) && { echo "--- server log"; test_backend_log; }
exit $status
