#!/usr/bin/env bash
# The desktop window under Xvfb draws a custom theme's photo: a build of the program whose embedded page
# names a running vantry-server. Screenshots of a failed run go to build/window-profile/.
source "$(dirname "$0")/../lib/stage.sh"
source scripts/lib/window-stage.sh
window_tools window-profile

stage_server
window_build profile
stage_node tests/e2e-profile/window/
