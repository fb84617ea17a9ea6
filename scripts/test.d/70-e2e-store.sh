#!/usr/bin/env bash
# Browser tests of the planner's data on the real server: the first load, the collection sync
# across windows and outside writers, the profile save before sign-out or the page going away,
# and the data export.
source "$(dirname "$0")/../lib/stage.sh"
stage_needs /usr/bin/chromium
stage_server
stage_node --test-concurrency=1 tests/e2e-store/
