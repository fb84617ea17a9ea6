# Sourced by the platform benchmarks: a private cluster, a fresh database and one vantry-server on a
# free port. Sets top, work, admin, url, anon, secret; everything is stopped and removed on exit.
# Needs: name (database and cluster suffix).
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
bin=${VANTRY_BENCH_SERVER:-$top/build/server/vantry-server}
pg_dir=$top/build/bench-$name-pg; pg_port=${VANTRY_BENCH_PG_PORT:-55479}
work=$(mktemp -d)
server_pid=""
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null || true
  bash "$top/scripts/pg-cluster.sh" stop "$pg_dir" >/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

[[ -x $bin ]] || { echo "build the server first ($bin)" >&2; exit 1; }
bash "$top/scripts/pg-cluster.sh" start "$pg_dir" "$pg_port" >/dev/null
base=$(bash "$top/scripts/pg-cluster.sh" url "$pg_dir" "$pg_port")
psql "$base" -qXc "drop database if exists vantry_bench_$name" -c "create database vantry_bench_$name" >/dev/null
admin="$base&dbname=vantry_bench_$name"
port=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')
secret=$(head -c 48 /dev/urandom | base64 | tr -d '\n/+=')
# Every simulated user connects from loopback, so the per-address connection cap is lifted.
(umask 077; cat >"$work/settings.env" <<CONF
VANTRY_PORT=$port
VANTRY_ADMIN_DB_URL=$admin
VANTRY_DB_URL=$base&dbname=vantry_bench_$name&user=authenticator
VANTRY_JWT_SECRET=$secret
VANTRY_STORAGE_DIR=${VANTRY_BENCH_STORAGE_DIR:-$work/storage}
VANTRY_MAX_CONNECTIONS_PER_CLIENT=100000
CONF
)
VANTRY_SETTINGS_FILE=$work/settings.env "$bin" >"$work/server.log" 2>&1 &
server_pid=$!
url=http://127.0.0.1:$port
for _ in $(seq 1 100); do
  node -e 'fetch(process.argv[1]).then(r=>process.exit(r.ok?0:1),()=>process.exit(1))' "$url/auth/v1/health" && break
  sleep 0.1
done
anon=$(VANTRY_SETTINGS_FILE=$work/settings.env "$bin" anon-key)
