#!/usr/bin/env bash
# Groups on the real server: the invite mail through the local mailbox and through a local SMTP
# server, the notices, and the three-person road in Chromium (create, invite by link and by mail,
# join, an event, ownership handed on, stats and cheers on the member cards).
source "$(dirname "$0")/../lib/stage.sh"
stage_needs /usr/bin/chromium
stage_server
export VANTRY_TEST_SETTINGS_FILE
VANTRY_TEST_SETTINGS_FILE=$(test_backend_settings_file)
stage_node --test-concurrency=1 tests/e2e-groups/
