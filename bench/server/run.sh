#!/usr/bin/env bash
# Authenticated selects of one user's tasks: through vantry-server (/rest/v1) against pgbench running
# the same query, in the same transaction shape (session check, claims, role), at the same
# concurrency. Prints throughputs, p50/p99 and the ratio. Needs the REST layer in the build.
#   bench/server/run.sh [concurrency] [seconds]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
conc=${1:-8}; secs=${2:-10}
bin=$top/build/server/vantry-server
pgbin=/usr/lib/postgresql/15/bin
pg_dir=$top/build/bench-pg; pg_port=${VANTRY_BENCH_PG_PORT:-55479}
work=$(mktemp -d)
server_pid=""
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null || true
  bash "$top/scripts/pg-cluster.sh" stop "$pg_dir"
  rm -rf "$work"
}
trap cleanup EXIT

bash "$top/scripts/pg-cluster.sh" start "$pg_dir" "$pg_port"
base=$(bash "$top/scripts/pg-cluster.sh" url "$pg_dir" "$pg_port")
psql "$base" -qXc "drop database if exists vantry_bench" -c "create database vantry_bench" >/dev/null
admin="$base&dbname=vantry_bench"
port=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')
secret=$(head -c 48 /dev/urandom | base64 | tr -d '\n/+=')
cat >"$work/settings.env" <<CONF
VANTRY_PORT=$port
VANTRY_ADMIN_DB_URL=$admin
VANTRY_DB_URL=$base&dbname=vantry_bench&user=authenticator
VANTRY_JWT_SECRET=$secret
VANTRY_DB_POOL_SIZE=$conc
VANTRY_STORAGE_DIR=$work/storage
CONF
VANTRY_SETTINGS_FILE=$work/settings.env "$bin" >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 1 100); do
  node -e 'fetch(process.argv[1]).then(r=>process.exit(r.ok?0:1),()=>process.exit(1))' "http://127.0.0.1:$port/auth/v1/health" && break
  sleep 0.1
done
anon=$(VANTRY_SETTINGS_FILE=$work/settings.env "$bin" anon-key)

# One user with 50 tasks among 20 others with 50 each.
read -r uid sid < <(psql "$admin" -v ON_ERROR_STOP=1 -AtXq -F' ' <<'SQL'
insert into auth.users (email) select 'bench' || g || '@example.com' from generate_series(0, 20) g;
insert into tasks (id, user_id, name) select gen_random_uuid(), u.id, 'task ' || g from auth.users u, generate_series(1, 50) g;
with s as (insert into auth.sessions (user_id) select id from auth.users where email = 'bench0@example.com' returning id, user_id)
select user_id, id from s;
SQL
)
[[ -n $uid ]] || { echo "seeding failed (is the REST layer and its tasks table in the build?)" >&2; exit 1; }

claims="{\"sub\":\"$uid\",\"role\":\"authenticated\",\"aal\":\"aal1\",\"session_id\":\"$sid\"}"
cat >"$work/tx.sql" <<SQL
begin;
select exists(select 1 from auth.sessions s where s.id = '$sid' and s.user_id = '$uid' and s.revoked_at is null), set_config('request.jwt.claims', '$claims', true), set_config('role', 'authenticated', true);
select * from public.tasks where user_id = '$uid';
commit;
SQL

server=$(node "$top/bench/server/load.mjs" "http://127.0.0.1:$port" "$anon" "$secret" "$uid" "$sid" "$conc" "$secs")
(cd "$work" && "$pgbin/pgbench" -n -M prepared -c "$conc" -j "$conc" -T "$secs" -l --log-prefix=tx -f tx.sql \
  "$base&dbname=vantry_bench&user=authenticator" >pgbench.out 2>&1) || { cat "$work/pgbench.out" >&2; exit 1; }
pg_stats=$(cat "$work"/tx.* | awk '{print $3/1000}' | sort -n | awk '{a[NR]=$1} END {printf "{\"n\":%d,\"p50_ms\":%.3f,\"p99_ms\":%.3f}", NR, a[int(NR*0.5)+1], a[int(NR*0.99)+1]}')
pg_tps=$(grep -Eo 'tps = [0-9.]+' "$work/pgbench.out" | head -1 | awk '{print $3}')

node -e '
const [s, p, tps, c] = [JSON.parse(process.argv[1]), JSON.parse(process.argv[2]), Number(process.argv[3]), process.argv[4]];
const f = (x) => x.toFixed(2);
console.log(`concurrency ${c}`);
console.log(`vantry-server  ${f(s.rps)} req/s   p50 ${f(s.p50_ms)} ms   p99 ${f(s.p99_ms)} ms   errors ${s.errors}`);
console.log(`pgbench        ${f(tps)} tx/s    p50 ${f(p.p50_ms)} ms   p99 ${f(p.p99_ms)} ms`);
console.log(`ratio server/pgbench throughput: ${(s.rps / tps).toFixed(3)}`);
' "$server" "$pg_stats" "$pg_tps" "$conc"
