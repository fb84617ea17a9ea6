#!/usr/bin/env bash
# Browser tests of the planner's data on the real server: the first load, the collection sync
# across windows and outside writers, the profile save before sign-out or the page going away,
# and the data export.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
[[ -x /usr/bin/chromium ]] || { echo "e2e-store: /usr/bin/chromium is missing" >&2; exit 1; }

source scripts/lib/test-backend.sh
test_backend_start
status=0
node --test --test-concurrency=1 tests/e2e-store/ || status=$?
((status)) && { echo "--- server log"; test_backend_log; }
exit $status
