#!/usr/bin/env bash
# Browser tests of friends with several users on the real server: search by user name, a request
# accepted on the friends screen, the profile cards, an invite link redeemed, and a block.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
[[ -x /usr/bin/chromium ]] || { echo "e2e-friends: /usr/bin/chromium is missing" >&2; exit 1; }

source scripts/lib/test-backend.sh
test_backend_start
status=0
node --test --test-concurrency=1 tests/e2e-friends/ || status=$?
((status)) && { echo "--- server log"; test_backend_log; }
exit $status
