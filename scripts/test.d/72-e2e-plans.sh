#!/usr/bin/env bash
# Browser tests of the planning screens on the real server: AI suggestions from the built-in
# suggester, trips and events with their checklists, and the financial planner.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
[[ -x /usr/bin/chromium ]] || { echo "e2e-plans: /usr/bin/chromium is missing" >&2; exit 1; }

source scripts/lib/test-backend.sh
test_backend_start
status=0
node --test --test-concurrency=1 tests/e2e-plans/ || status=$?
((status)) && { echo "--- server log"; test_backend_log; }
exit $status
