#!/usr/bin/env bash
# The main job: install what is missing, start the local backend (a private PostgreSQL plus
# vantry-server on loopback), build the front end against it and the desktop window, and open it.
# The backend stops when the window closes. With no display, the browser build stays served by the
# server. Builds only what it runs: tests and benchmarks are the test command's (scripts/test.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/setup-deps.sh
# The page's folder exists before the configure (it is filled below; the build looks again then).
mkdir -p dist
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTRY_TESTS=OFF >/dev/null
# The server first: the front end is built with the address and anonymous key the stack writes.
cmake --build build -j"$(nproc)" --target vantry-server
bash scripts/local-stack.sh start >/dev/null
npm run --silent build:web
cmake --build build -j"$(nproc)" --target vantry
bash scripts/local-stack.sh summary
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "No display here, so the window cannot open: use the address above in a browser."
  exit 0
fi
status=0
bash scripts/run-window.sh || status=$?
bash scripts/local-stack.sh stop >/dev/null
exit $status
