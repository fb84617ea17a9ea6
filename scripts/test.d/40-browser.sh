#!/usr/bin/env bash
# The built page in Debian's Chromium, served by a real vantry-server: layout screenshots at a wide
# and a narrow window checked by pixels, bundled fonts, and no request off the loopback server.
source "$(dirname "$0")/../lib/stage.sh"
stage_needs /usr/bin/chromium
stage_server
stage_node --test-concurrency=1 tests/browser/
