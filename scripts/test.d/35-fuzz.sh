#!/usr/bin/env bash
# Coverage-guided fuzzing of the server's parsers (REST request, HTTP request reading, change-feed
# frames): builds the libFuzzer harnesses of tests/fuzz with clang, AddressSanitizer and UBSan in
# build-fuzz, then runs each for a fixed number of inputs from its kept corpus. Any crash, sanitizer
# report or fault a harness checks fails the stage. VANTRY_FUZZ_RUNS changes the number of runs.
source "$(dirname "$0")/../lib/stage.sh"
stage_needs clang clang++
build=$top/build-fuzz
runs=${VANTRY_FUZZ_RUNS:-20000}
targets=(rest_request http_request feed_frame)

cmake -S . -B "$build" -DVANTRY_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
status=0
for t in "${targets[@]}"; do
  work=$(mktemp -d)
  # New inputs go to a scratch folder: the kept corpus changes only by hand.
  start=$SECONDS
  if "$build/tests/fuzz/fuzz_$t" -runs="$runs" -seed=1 -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
       -dict="tests/fuzz/$t.dict" -artifact_prefix="$work/" "$work" "tests/fuzz/corpus/$t" >"$work/log" 2>&1; then
    echo "fuzz_$t: $runs runs, no fault ($((SECONDS - start)) s)"
  else
    status=1
    echo "fuzz_$t: FAILED" >&2
    grep -E -m1 -B2 -A30 'ERROR|runtime error|fuzz fault|assertion' "$work/log" >&2 || tail -n 40 "$work/log" >&2
    for a in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
      [[ -e $a ]] && { echo "input ($a), base64:" >&2; base64 -w0 "$a" >&2; echo >&2; }
    done
  fi
  rm -rf "$work"
done
exit $status
