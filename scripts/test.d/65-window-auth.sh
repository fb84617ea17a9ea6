#!/usr/bin/env bash
# Sign-in by the mailed code inside the desktop window: a build of the program whose embedded page
# names a running vantry-server, driven under Xvfb; the window keeps its sign-in and unsent changes
# across restarts, returns to sign-in when its session is ended elsewhere, and loads a screen's chunk
# from its table (or says it could not). Screenshots of a failed run go to build/window-auth/.
source "$(dirname "$0")/../lib/stage.sh"
source scripts/lib/window-stage.sh
window_tools window-auth

stage_server
window_build auth
window_build_chunkless
# The restart and session-ended tests stop and start the server, so they run alone, after the others.
stage_node $(find tests/window -name '*.test.mjs' ! -name restart.test.mjs ! -name session-ended.test.mjs | sort)
stage_node tests/window/restart.test.mjs
stage_node tests/window/session-ended.test.mjs
