#!/usr/bin/env bash
# Help, Settings and the static pages on the real server: a support ticket reaching the local mailbox,
# unblocking from Settings, and the sign-in screen's footer links in Chromium and in the desktop window
# under Xvfb. Screenshots of a failed window run go to build/window-help/.
source "$(dirname "$0")/../lib/stage.sh"
stage_needs /usr/bin/chromium
source scripts/lib/window-stage.sh
window_tools e2e-help

export SUPPORT_ADDRESS=support-e2e@example.test
export TEST_BACKEND_SETTINGS="VANTRY_SUPPORT_ADDRESS=$SUPPORT_ADDRESS"
stage_server
stage_node --test-concurrency=1 tests/e2e-help/help.e2e.test.mjs

window_build help
stage_node tests/e2e-help/window-links.test.mjs
