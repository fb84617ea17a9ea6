#!/usr/bin/env bash
# Browser tests of storage and change feeds: the client library's browser bundle in a blank page of
# the server's own origin, in Debian's Chromium, against a running vantry-server.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
[[ -x /usr/bin/chromium ]] || { echo "e2e-platform: /usr/bin/chromium is missing" >&2; exit 1; }

source scripts/lib/test-backend.sh
fixture=$(mktemp -d)
trap 'test_backend_stop; rm -rf "$fixture"' EXIT
mkdir "$fixture/e2e-platform"
cp tests/e2e-platform/page.html node_modules/@supabase/supabase-js/dist/umd/supabase.js "$fixture/e2e-platform/"
test_backend_start "$fixture/e2e-platform"
status=0
node --test --test-concurrency=1 tests/e2e-platform/platform.e2e.test.mjs || status=$?
((status)) && { echo "--- server log"; test_backend_log; }
exit $status
