#!/usr/bin/env bash
# Browser tests of chat with two friends on the real server: every kind of message, live through the
# change feed, a picture from storage after a reload, a list invite accepted from the thread, a thread
# past one page of rows, and messages committed while the feed was down (a token refresh, a restart
# of the server).
source "$(dirname "$0")/../lib/stage.sh"
stage_needs /usr/bin/chromium
stage_server
stage_node --test-concurrency=1 tests/e2e-chat/
