#!/usr/bin/env bash
# Browser tests of lists and sharing them on the real server: two people in two browser contexts
# share a list, join it by its link, add, tick and follow each other's changes live; removal and
# blocking close the way; the lists home, the kinds' forms and the reading list.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
[[ -x /usr/bin/chromium ]] || { echo "e2e-lists: /usr/bin/chromium is missing" >&2; exit 1; }

source scripts/lib/test-backend.sh
test_backend_start
status=0
node --test --test-concurrency=1 tests/e2e-lists/ || status=$?
((status)) && { echo "--- server log"; test_backend_log; }
exit $status
