#!/usr/bin/env bash
# The main job: install what is missing, start the local backend (a private PostgreSQL plus
# vantry-server on loopback), build the front end against it and the desktop window, and open it.
# The backend stops when the window closes. With no display, the browser build stays served by the
# server. Builds only what it runs: tests and benchmarks are the test command's (scripts/test.sh).
# Prints one line per phase; what the tools print goes to build/main-command.log.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
jobs=${VANTRY_BUILD_JOBS:-$(nproc)}
mkdir -p build
log=$top/build/main-command.log
: >"$log"
echo "Build output: $log"

# phase TITLE COMMAND…: the title on the terminal, the command's output in the log; on failure the
# log's last lines.
phase() {
  local title=$1
  shift
  echo "$title"
  printf '\n=== %s\n' "$title" >>"$log"
  if ! "$@" >>"$log" 2>&1 </dev/null; then
    echo "That failed. The last lines of $log:" >&2
    tail -n 30 "$log" >&2
    exit 1
  fi
}
configure() { cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTRY_TESTS=OFF; }
build_server() {
  # The page's folder exists before the configure (it is filled below; the window's build looks again).
  mkdir -p dist
  configure && cmake --build build -j"$jobs" --target vantry-server
}
# The configure runs again now that the page exists, so the window's build finds its files listed.
build_window() { configure && cmake --build build -j"$jobs" --target vantry; }

# Installing may ask for a password (sudo), so it keeps the terminal.
echo "Installing packages…"
printf '\n=== Installing packages\n' >>"$log"
if ! bash scripts/setup-deps.sh >>"$log" 2>&1; then
  echo "That failed. The last lines of $log:" >&2
  tail -n 30 "$log" >&2
  exit 1
fi
phase "Building the server (first run: a few minutes)…" build_server
# The front end is built with the address and anonymous key the stack writes.
phase "Starting the database…" bash scripts/local-stack.sh start
phase "Building the page…" npm run --silent build:web
phase "Building the window…" build_window
bash scripts/local-stack.sh summary
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "No display here, so the window cannot open: use the address above in a browser."
  exit 0
fi
echo "Opening the window…"
status=0
bash scripts/run-window.sh || status=$?
bash scripts/local-stack.sh stop >/dev/null
exit $status
