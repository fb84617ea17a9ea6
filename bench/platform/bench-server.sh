# Sourced by the benchmarks: a private cluster, a fresh database and one vantry-server on a free port.
# Sets top, bin, work, base, admin, port, url, secret, anon; everything is stopped and removed on exit.
# Needs: name (database and cluster suffix). May set before sourcing:
#   bench_settings    the server's further settings, one KEY=value a line (default: the per-address
#                     connection cap lifted, for benchmarks whose simulated users all connect from here)
#   bench_start=later start no server here: the script calls bench_start_server [KEY=value…] (the
#                     arguments win over the settings file) and bench_stop_server itself
#   bench_open_files  the server's soft limit of open files (as a server started by hand has it)
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
bin=${VANTRY_BENCH_SERVER:-$top/build/server/vantry-server}
pg_dir=$top/build/bench-$name-pg; pg_port=${VANTRY_BENCH_PG_PORT:-55479}
work=$(mktemp -d)
server_pid=""
bench_stop_server() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  server_pid=""
}
cleanup() {
  bench_stop_server
  bash "$top/scripts/pg-cluster.sh" stop "$pg_dir" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

[[ -x $bin ]] || { echo "build the server first ($bin)" >&2; exit 1; }
bash "$top/scripts/pg-cluster.sh" start "$pg_dir" "$pg_port" >/dev/null
base=$(bash "$top/scripts/pg-cluster.sh" url "$pg_dir" "$pg_port")
psql "$base" -qXc "drop database if exists vantry_bench_$name" -c "create database vantry_bench_$name" >/dev/null
admin="$base&dbname=vantry_bench_$name"
port=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')
url=http://127.0.0.1:$port
secret=$(head -c 48 /dev/urandom | base64 | tr -d '\n/+=')
(umask 077; cat >"$work/settings.env" <<CONF
VANTRY_PORT=$port
VANTRY_ADMIN_DB_URL=$admin
VANTRY_DB_URL=$base&dbname=vantry_bench_$name&user=authenticator
VANTRY_JWT_SECRET=$secret
VANTRY_STORAGE_DIR=${VANTRY_BENCH_STORAGE_DIR:-$work/storage}
${bench_settings-VANTRY_MAX_CONNECTIONS_PER_CLIENT=100000}
CONF
)
anon=$(VANTRY_SETTINGS_FILE=$work/settings.env "$bin" anon-key)

bench_start_server() {
  (
    [[ -z ${bench_open_files:-} ]] || ulimit -Sn "$bench_open_files"
    exec env "$@" VANTRY_SETTINGS_FILE="$work/settings.env" "$bin"
  ) >>"$work/server.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 1 150); do
    node -e 'fetch(process.argv[1]).then(r=>process.exit(r.ok?0:1),()=>process.exit(1))' "$url/auth/v1/health" && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "the server did not start:" >&2
  tail -20 "$work/server.log" >&2
  exit 1
}
[[ ${bench_start:-} == later ]] || bench_start_server
