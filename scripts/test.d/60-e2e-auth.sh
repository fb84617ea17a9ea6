#!/usr/bin/env bash
# Browser tests of sign-in by mail link and code, invite links, the second factor and sign-out:
# the built page in Debian's Chromium against a running vantry-server and its loopback mailbox.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
[[ -x /usr/bin/chromium ]] || { echo "e2e-auth: /usr/bin/chromium is missing" >&2; exit 1; }

# The TOTP helper is checked against its published vectors first; it needs no server.
node --test tests/e2e-auth/totp.test.mjs

source scripts/lib/test-backend.sh
test_backend_start
status=0
node --test --test-concurrency=1 tests/e2e-auth/auth.e2e.test.mjs || status=$?
((status)) && { echo "--- server log"; test_backend_log; }
exit $status
