#!/usr/bin/env bash
# Builds everything and runs every test through ctest (the list is cmake/testing.cmake): the native
# and server tests (against a real PostgreSQL), the front-end checks and unit tests, and the stages of
# scripts/test.d (real server, Chromium, the real window under Xvfb). Exits non-zero when anything
# fails and, when CI is set, when anything was skipped: there a test that did not run has not passed.
# A failed test's output is printed whole; every stage's is kept in build/test-logs/.
# VANTRY_TEST_JOBS is ctest's -j (a stage takes two slots): the cores, at most 8, unless set.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
export CI=${CI:-}
run_start=$SECONDS
bash scripts/setup-deps.sh || { echo "dependency set-up failed" >&2; exit 1; }
bash scripts/build.sh || { echo "build failed" >&2; exit 1; }
build_secs=$((SECONDS - run_start))

jobs=${VANTRY_TEST_JOBS:-$(nproc)}
((jobs >= 1)) || jobs=1
((jobs <= 8)) || jobs=8
mkdir -p build/test-logs
log=build/test-logs/ctest.log
ctest --test-dir build --output-on-failure --test-output-size-failed 4000000 -j"$jobs" --timeout 600 2>&1 | tee "$log"
status=${PIPESTATUS[0]}

mapfile -t skips < <(sed -nE 's/^[[:space:]]*[0-9]+ - (.*) \(Skipped\)$/\1/p' "$log")
mapfile -t failures < <(sed -nE 's/^[[:space:]]*[0-9]+ - (.*) \((Failed|Timeout|Not Run|SEGFAULT|Subprocess aborted|Exception|Child aborted)\)$/\1/p' "$log")
echo
((${#skips[@]})) && printf 'skipped test: %s\n' "${skips[@]}"
for f in "${failures[@]}"; do
  if [[ -e build/test-logs/$f.log ]]; then echo "failed test: $f (its whole output: build/test-logs/$f.log)"; else echo "failed test: $f"; fi
done
echo "slowest tests: $(sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\2 \1/p' "$log" |
  sort -rn | head -n 5 | sed -E 's/^([0-9]+)(\.[0-9]+)? (.*)$/\3 (\1 s)/' | paste -sd, - | sed 's/,/, /g')"
echo "time: build $build_secs s, whole run $((SECONDS - run_start)) s"
if ((${#skips[@]})) && [[ -n $CI ]]; then
  echo "${#skips[@]} test(s) skipped while CI is set" >&2
  status=1
fi
exit "$status"
