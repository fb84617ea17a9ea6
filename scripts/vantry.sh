#!/usr/bin/env bash
# The main job: install what is missing, start the local backend (a private PostgreSQL plus
# vantry-server on loopback), build everything against it and open the desktop window. The backend
# stops when the window closes. With no display, the browser build stays served by the server.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/setup-deps.sh
# The server must be built before the stack can start it; the web build then reads the address and
# the anonymous key that the stack wrote.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
[[ -d dist ]] || npm run --silent build:web
cmake --build build -j"$(nproc)" --target vantry-server
bash scripts/local-stack.sh start
bash scripts/build.sh
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "No display: the window cannot open here. The browser build stays served by the local backend:"
  bash scripts/local-stack.sh status
  exit 0
fi
status=0
bash scripts/run-window.sh || status=$?
bash scripts/local-stack.sh stop
exit $status
