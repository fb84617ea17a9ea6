#!/usr/bin/env bash
# Browser tests of sign-in by mail link and code, invite links, the second factor and sign-out:
# the built page in Debian's Chromium against a running vantry-server and its loopback mailbox.
#   SERVER_URL        server base; it serves dist/ at "/"
#   MAILBOX_JSON_URL  the mailbox's messages as JSON ({to, subject, text} each)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"

# The TOTP helper is checked against its published vectors first; it needs no server.
node --test tests/e2e-auth/totp.test.mjs

if [[ ! -e build/server/vantry-server ]]; then
  echo "e2e-auth: server not built yet, skipped"
  exit 0
fi
if [[ -z ${SERVER_URL:-} || -z ${MAILBOX_JSON_URL:-} ]]; then
  echo "e2e-auth: SERVER_URL and MAILBOX_JSON_URL must name the running server and its mailbox" >&2
  exit 1
fi
[[ -x /usr/bin/chromium ]] || { echo "e2e-auth: /usr/bin/chromium is missing" >&2; exit 1; }
exec node --test --test-concurrency=1 tests/e2e-auth/auth.e2e.test.mjs
