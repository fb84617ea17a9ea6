#!/usr/bin/env bash
# Browser tests of lists and sharing them on the real server: two people in two browser contexts
# share a list, join it by its link, add, tick and follow each other's changes live (the owner's
# list and other device too); removal and blocking close the way; the lists home, the kinds' forms
# and the reading list.
source "$(dirname "$0")/../lib/stage.sh"
stage_needs /usr/bin/chromium
stage_server
stage_node --test-concurrency=1 tests/e2e-lists/
