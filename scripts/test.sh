#!/usr/bin/env bash
# Builds everything and runs every test: native and server tests (ctest, against a real PostgreSQL),
# front-end unit tests (vitest), then the end-to-end stages of scripts/test.d/ (real server, Chromium,
# the real window under Xvfb). Exits non-zero when anything fails.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
export CI=${CI:-}
bash scripts/setup-deps.sh || { echo "dependency set-up failed" >&2; exit 1; }
bash scripts/build.sh || { echo "build failed" >&2; exit 1; }

# One PostgreSQL for the whole run; each test makes its own database in it.
export VANTRY_TEST_PG_DIR="$top/build/test-pg" VANTRY_TEST_PG_PORT=${VANTRY_TEST_PG_PORT:-55440}
bash scripts/pg-cluster.sh stop "$VANTRY_TEST_PG_DIR"   # one left over from an interrupted run
rm -rf "$VANTRY_TEST_PG_DIR"
bash scripts/pg-cluster.sh start "$VANTRY_TEST_PG_DIR" "$VANTRY_TEST_PG_PORT" || exit 1
export VANTRY_TEST_PG_URL=$(bash scripts/pg-cluster.sh url "$VANTRY_TEST_PG_DIR" "$VANTRY_TEST_PG_PORT")
trap 'bash scripts/pg-cluster.sh stop "$VANTRY_TEST_PG_DIR"' EXIT

passed=0; failed=0; failures=()
stage() {
  local name=$1; shift
  echo "=== $name"
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); failures+=("$name"); fi
}
stage "type check" npm run --silent typecheck
stage "lint" npm run --silent lint
stage "front-end unit tests" npx vitest run --config web/vite.config.ts
stage "native and server tests" ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 600
for s in scripts/test.d/*.sh; do
  [[ -e $s ]] || continue
  stage "$(basename "$s" .sh)" bash "$s"
done

((failed)) && printf 'failed stage: %s\n' "${failures[@]}"
echo "stages: $passed passed, $failed failed"
((failed == 0))
