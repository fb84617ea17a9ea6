#!/usr/bin/env bash
# Browser tests of themes and the profile on the real server: a custom theme with a photo, avatar and
# banner uploads through the cropper into the avatars bucket, and every profile field across a reload.
source "$(dirname "$0")/../lib/stage.sh"
stage_needs /usr/bin/chromium
stage_server
stage_node --test-concurrency=1 tests/e2e-profile/*.e2e.test.mjs
