#!/usr/bin/env bash
# Browser tests of friends with several users on the real server: search by user name, a request
# accepted on the friends screen, the profile cards, an invite link redeemed, and a block.
source "$(dirname "$0")/../lib/stage.sh"
stage_needs /usr/bin/chromium
stage_server
stage_node --test-concurrency=1 tests/e2e-friends/
