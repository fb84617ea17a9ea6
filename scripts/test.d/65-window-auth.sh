#!/usr/bin/env bash
# Sign-in by the mailed code inside the desktop window: a build of the program whose embedded page
# names a running vantry-server, driven under Xvfb. Screenshots of a failed run go to build/window-auth/.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
source scripts/lib/window-stage.sh
window_tools window-auth

source scripts/lib/test-backend.sh
test_backend_start
window_build auth
status=0
node --test tests/window/ || status=$?
((status)) && { echo "--- server log"; test_backend_log; }
exit $status
