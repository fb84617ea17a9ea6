#!/usr/bin/env bash
# The desktop window under Xvfb draws a custom theme's photo: a build of the program whose embedded page
# names a running vantry-server. Screenshots of a failed run go to build/window-profile/.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
source scripts/lib/window-stage.sh
window_tools window-profile

source scripts/lib/test-backend.sh
test_backend_start
window_build profile
status=0
node --test tests/e2e-profile/window/ || status=$?
((status)) && { echo "--- server log"; test_backend_log; }
exit $status
