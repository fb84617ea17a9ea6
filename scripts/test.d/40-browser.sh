#!/usr/bin/env bash
# The built page in Debian's Chromium, served by a real vantry-server: layout screenshots at a wide
# and a narrow window checked by pixels, bundled fonts, and no request off the loopback server.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
[[ -x /usr/bin/chromium ]] || { echo "/usr/bin/chromium is missing (Debian package chromium)" >&2; exit 1; }
source scripts/lib/test-backend.sh
test_backend_start
status=0
node --test --test-concurrency=1 tests/browser/ || status=$?
((status)) && { echo "--- server log"; test_backend_log; }
exit $status
