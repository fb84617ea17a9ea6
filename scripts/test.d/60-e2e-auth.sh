#!/usr/bin/env bash
# Browser tests of sign-in by mail link and code, invite links, the second factor (also set up while
# another session keeps enrolling), sign-out and a session ended elsewhere:
# the built page in Debian's Chromium against a running vantry-server and its loopback mailbox.
source "$(dirname "$0")/../lib/stage.sh"
stage_needs /usr/bin/chromium

# The TOTP helper is checked against its published vectors first; it needs no server.
stage_node tests/support/totp.test.mjs

stage_server
stage_node --test-concurrency=1 tests/e2e-auth/auth.e2e.test.mjs tests/e2e-auth/session-ended.e2e.test.mjs \
  tests/e2e-auth/factor-race.e2e.test.mjs
