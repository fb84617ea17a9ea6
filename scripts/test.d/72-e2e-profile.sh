#!/usr/bin/env bash
# Browser tests of themes and the profile on the real server: a custom theme with a photo, avatar and
# banner uploads through the cropper into the avatars bucket, and every profile field across a reload.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
[[ -x /usr/bin/chromium ]] || { echo "e2e-profile: /usr/bin/chromium is missing" >&2; exit 1; }

source scripts/lib/test-backend.sh
test_backend_start
status=0
node --test --test-concurrency=1 tests/e2e-profile/*.e2e.test.mjs || status=$?
((status)) && { echo "--- server log"; test_backend_log; }
exit $status
