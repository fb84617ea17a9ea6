#!/usr/bin/env bash
# How ctest runs a stage or a check (cmake/testing.cmake): run-test.sh NAME COMMAND…
# The output goes to ctest and whole to build/test-logs/NAME.log. A command that passed but skipped
# tests inside (node:test's TAP "# SKIP" lines, the "skipped:" lines of the front-end unit tests'
# reporter) exits 77, as does one whose tools are missing, and ctest counts it as skipped.
# VANTRY_TEST_RUN_FILE names the settings the page fixture wrote (the run's secret, keys and page).
set -uo pipefail
name=$1
shift
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$top"
skip=77
if [[ -n ${VANTRY_TEST_RUN_FILE:-} ]]; then
  [[ -r $VANTRY_TEST_RUN_FILE ]] || { echo "$name: $VANTRY_TEST_RUN_FILE is missing (the page fixture makes it)" >&2; exit 1; }
  set -a
  # shellcheck source=/dev/null
  source "$VANTRY_TEST_RUN_FILE"
  set +a
fi
logs=${VANTRY_TEST_LOG_DIR:-$top/build/test-logs}
mkdir -p "$logs"
log=$logs/$name.log
"$@" </dev/null 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
((rc == 0)) || exit "$rc"
# Tests left out by VANTRY_TEST_NAME (node's --test-name-pattern) are not skips.
mapfile -t skipped < <(sed -nE -e '/# SKIP test name does not match pattern/d' \
  -e 's/^[[:space:]]*ok [0-9]+ - (.*) # SKIP.*$/\1/p' -e 's/^skipped: (.*)$/\1/p' "$log")
if ((${#skipped[@]})); then
  printf 'skipped test: %s\n' "${skipped[@]}"
  exit $skip
fi
if [[ -n ${VANTRY_TEST_NAME:-} ]] && grep -qE '^# pass 0$' "$log" && ! grep -qE '^# pass [1-9]' "$log"; then
  echo "$name: no test matches VANTRY_TEST_NAME=$VANTRY_TEST_NAME"
  exit $skip
fi
exit 0
