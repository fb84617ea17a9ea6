#!/usr/bin/env bash
# Browser tests of the planning screens on the real server: AI suggestions from the built-in
# suggester, trips and events with their checklists, and the financial planner.
source "$(dirname "$0")/../lib/stage.sh"
stage_needs /usr/bin/chromium
stage_server
stage_node --test-concurrency=1 tests/e2e-plans/
