#!/usr/bin/env bash
# The built page (dist/, made by scripts/build.sh) in Debian's Chromium: layout screenshots at a
# wide and a narrow window checked by pixels, bundled fonts, and no request off the loopback server.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
[[ -f dist/index.html ]] || { echo "dist/ is missing: run scripts/build.sh first" >&2; exit 1; }
[[ -x /usr/bin/chromium ]] || { echo "/usr/bin/chromium is missing (Debian package chromium)" >&2; exit 1; }
exec node --test tests/browser/
