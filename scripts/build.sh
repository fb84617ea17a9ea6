#!/usr/bin/env bash
# Builds the front end into dist/, then the native program, the server, tools, tests and benchmarks
# (the test command's build; the main command, scripts/vantry.sh, builds only what it runs).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
npm run --silent build:web
cmake -S . -B build -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" -DVANTRY_TESTS=ON >/dev/null
cmake --build build -j"${VANTRY_BUILD_JOBS:-$(nproc)}"
