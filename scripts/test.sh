#!/usr/bin/env bash
# Builds everything and runs every test: native and server tests (ctest, against a real PostgreSQL),
# front-end unit tests (vitest), then the end-to-end stages of scripts/test.d/ (real server, Chromium,
# the real window under Xvfb). Exits non-zero when anything fails.
# The stages share nothing but the run's PostgreSQL (each makes its own database and picks its own
# ports and Xvfb display), so up to VANTRY_TEST_JOBS of them run side by side; the window stages run
# on their own, one after another. A failed stage's log is printed whole.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
export CI=${CI:-}
run_start=$SECONDS
bash scripts/setup-deps.sh || { echo "dependency set-up failed" >&2; exit 1; }
bash scripts/build.sh || { echo "build failed" >&2; exit 1; }
build_secs=$((SECONDS - run_start))

# One PostgreSQL for the whole run; each test makes its own database in it.
export VANTRY_TEST_PG_DIR="$top/build/test-pg" VANTRY_TEST_PG_PORT=${VANTRY_TEST_PG_PORT:-55440}
bash scripts/pg-cluster.sh stop "$VANTRY_TEST_PG_DIR"   # one left over from an interrupted run
rm -rf "$VANTRY_TEST_PG_DIR"
bash scripts/pg-cluster.sh start "$VANTRY_TEST_PG_DIR" "$VANTRY_TEST_PG_PORT" || exit 1
export VANTRY_TEST_PG_URL=$(bash scripts/pg-cluster.sh url "$VANTRY_TEST_PG_DIR" "$VANTRY_TEST_PG_PORT")

logs=$(mktemp -d)
trap 'rm -rf "$logs"; bash scripts/pg-cluster.sh stop "$VANTRY_TEST_PG_DIR"' EXIT

# The page, built once for the run: every stage's server signs with the run's one secret, so one
# anonymous key fits them all. The notifications stage takes the build that carries the run's push key.
VANTRY_TEST_RUN_SECRET=$(head -c 48 /dev/urandom | base64 | tr -d '\n/+=')
read -r VANTRY_TEST_RUN_VAPID_PRIVATE_KEY VANTRY_TEST_RUN_VAPID_PUBLIC_KEY < <(node scripts/lib/vapid-keys.mjs)
export VANTRY_TEST_RUN_SECRET VANTRY_TEST_RUN_VAPID_PRIVATE_KEY VANTRY_TEST_RUN_VAPID_PUBLIC_KEY
export VANTRY_TEST_RUN_SITE=$top/build/test-site/page VANTRY_TEST_RUN_PUSH_SITE=$top/build/test-site/push-page
run_anon_key=$(VANTRY_JWT_SECRET=$VANTRY_TEST_RUN_SECRET build/server/vantry-server anon-key) || exit 1
test_page() {
  VANTRY_WEB_ENV_FILES=0 VITE_BACKEND_URL="" VITE_BACKEND_ANON_KEY=$run_anon_key VITE_VAPID_PUBLIC_KEY=$2 \
    npx vite build --config web/vite.config.ts --outDir "$1" --emptyOutDir --logLevel error
}
{ test_page "$VANTRY_TEST_RUN_SITE" "" && test_page "$VANTRY_TEST_RUN_PUSH_SITE" "$VANTRY_TEST_RUN_VAPID_PUBLIC_KEY"; } ||
  { echo "building the test page failed" >&2; exit 1; }

# Each stage's output is kept to find the tests it skipped: ctest's "(Skipped)" list, node:test's TAP
# "# SKIP" lines, and the "skipped:" lines of the front-end unit tests' reporter. A skip is named in the
# summary, and when CI is set it fails its stage: there a test that did not run has not passed.
skipped_in() {
  sed -nE -e 's/^[[:space:]]*[0-9]+ - (.*) \(Skipped\)$/\1/p' \
    -e 's/^[[:space:]]*ok [0-9]+ - (.*) # SKIP.*$/\1/p' -e 's/^skipped: (.*)$/\1/p' "$1"
}
# run_stage INDEX NAME COMMAND…: the output in INDEX.log, then INDEX.rc and INDEX.secs.
run_stage() {
  local i=$1 name=$2 start=$SECONDS rc
  shift 2
  echo "$name" >"$logs/$i.name"
  "$@" >"$logs/$i.log" 2>&1 </dev/null
  rc=$?
  echo $((SECONDS - start)) >"$logs/$i.secs"
  echo "$rc" >"$logs/$i.rc"
  if ((rc == 0)); then echo "=== $name: passed ($((SECONDS - start)) s)"; else echo "=== $name: FAILED ($((SECONDS - start)) s)"; fi
}

# The native and server tests use every core themselves, so they run alone, first.
run_stage 0 "native and server tests" ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 600

names=(); commands=(); window_stages=()
# A stage marked "start first" (one that builds a folder of its own) goes ahead of all others.
for s in $(grep -l '^# test.sh: start first' scripts/test.d/*.sh); do names+=("$(basename "$s" .sh)"); commands+=("bash $s"); done
names+=("type check" "lint" "front-end unit tests")
commands+=("npm run --silent typecheck" "npm run --silent lint" "npx vitest run --config web/vite.config.ts")
for s in $(grep -L '^# test.sh: start first' scripts/test.d/*.sh); do
  [[ -e $s ]] || continue
  if grep -q 'window-stage.sh' "$s"; then window_stages+=("$s"); continue; fi
  names+=("$(basename "$s" .sh)")
  commands+=("bash $s")
done
jobs_max=${VANTRY_TEST_JOBS:-$(($(nproc) / 2))}
((jobs_max >= 1)) || jobs_max=1
((jobs_max <= 4)) || jobs_max=4
# The window stages time their typing against what the window draws, so they have the machine to
# themselves, one after another; they also rebuild the same test program.
i=100
for s in "${window_stages[@]}"; do run_stage $i "$(basename "$s" .sh)" bash "$s"; i=$((i + 1)); done
for i in "${!names[@]}"; do
  while (($(jobs -rp | wc -l) >= jobs_max)); do wait -n; done
  # shellcheck disable=SC2086 # the command is words on purpose
  run_stage $((i + 1)) "${names[$i]}" ${commands[$i]} &
done
wait

passed=0; failed=0; failures=(); skips=(); times=()
for i in 0 $(seq 1 ${#names[@]}) $(seq 100 $((99 + ${#window_stages[@]}))); do
  [[ -e $logs/$i.name ]] || continue
  name=$(cat "$logs/$i.name"); rc=$(cat "$logs/$i.rc" 2>/dev/null || echo 1); secs=$(cat "$logs/$i.secs" 2>/dev/null || echo 0)
  touch "$logs/$i.log"
  found=0
  while IFS= read -r skip; do skips+=("$name: $skip"); found=$((found + 1)); done < <(skipped_in "$logs/$i.log")
  if ((rc == 0 && found)) && [[ -n $CI ]]; then echo "$name: $found test(s) skipped while CI is set" >>"$logs/$i.log"; rc=1; fi
  if ((rc == 0)); then passed=$((passed + 1)); else
    failed=$((failed + 1)); failures+=("$name")
    echo "=== log of $name (failed)"; cat "$logs/$i.log"
  fi
  times+=("$secs $name")
done

((${#skips[@]})) && printf 'skipped test: %s\n' "${skips[@]}"
((failed)) && printf 'failed stage: %s\n' "${failures[@]}"
echo "slowest stages: $(printf '%s\n' "${times[@]}" | sort -rn | head -n 5 | sed -E 's/^([0-9]+) (.*)$/\2 (\1 s)/' | paste -sd, - | sed 's/,/, /g')"
echo "time: build $build_secs s, whole run $((SECONDS - run_start)) s"
echo "stages: $passed passed, $failed failed; ${#skips[@]} test(s) skipped"
((failed == 0))
