#!/usr/bin/env bash
# Sign-in by the mailed code inside the desktop window: a build of the program whose embedded page
# names a running vantry-server, driven under Xvfb; the window keeps its sign-in and unsent changes
# across restarts, and loads a screen's chunk from its table (or says it could not). Screenshots of a failed run go to build/window-auth/.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
source scripts/lib/window-stage.sh
window_tools window-auth

source scripts/lib/test-backend.sh
test_backend_start
window_build auth
window_build_chunkless
status=0
# The restart test stops and starts the server, so it runs alone, after the others.
node --test $(find tests/window -name '*.test.mjs' ! -name restart.test.mjs | sort) || status=$?
node --test tests/window/restart.test.mjs || status=$?
((status)) && { echo "--- server log"; test_backend_log; }
exit $status
