# Sourced by the store benchmarks (run from the checkout's top): checks for Chromium, takes the
# PostgreSQL of VANTRY_TEST_PG_URL or starts a private one under build/bench-store-pg (port
# VANTRY_BENCH_PG_PORT, default 55493), and starts a vantry-server of its own; all of it stops on
# exit. A benchmark with more to stop defines bench_extra_stop before it calls bench_store_start.
bench_store_start() {
  local name=$1
  [[ -x /usr/bin/chromium ]] || { echo "$name: /usr/bin/chromium is missing" >&2; exit 1; }
  own_pg=""
  if [[ -z ${VANTRY_TEST_PG_URL:-} ]]; then
    own_pg=$PWD/build/bench-store-pg
    local port=${VANTRY_BENCH_PG_PORT:-55493}
    bash scripts/pg-cluster.sh start "$own_pg" "$port" >/dev/null
    VANTRY_TEST_PG_URL=$(bash scripts/pg-cluster.sh url "$own_pg" "$port")
    export VANTRY_TEST_PG_URL
  fi
  source scripts/lib/test-backend.sh
  trap bench_store_stop EXIT
  test_backend_start
}

bench_store_stop() {
  if declare -F bench_extra_stop >/dev/null; then bench_extra_stop; fi
  test_backend_stop
  [[ -n $own_pg ]] && bash scripts/pg-cluster.sh stop "$own_pg" >/dev/null 2>&1 || true
}
