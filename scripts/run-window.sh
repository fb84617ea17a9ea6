#!/usr/bin/env bash
# Opens the desktop window: runs the built program on the current display.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
program="$top/build/src/vantry"
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "no display: DISPLAY and WAYLAND_DISPLAY are both unset, so the window cannot open" >&2
  exit 1
fi
if [[ ! -x $program ]]; then
  echo "$program is not built yet: run bash scripts/build.sh first" >&2
  exit 1
fi
exec "$program"
