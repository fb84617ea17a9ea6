#!/usr/bin/env bash
# Authenticated selects of one user's tasks: through vantry-server (/rest/v1) against pgbench running
# the same query, in the same transaction shape (session check, claims, role), at the same
# concurrency. Prints throughputs, p50/p99 and the ratio. Needs the REST layer in the build.
#   bench/server/run.sh [concurrency] [seconds]
set -euo pipefail
conc=${1:-8}; secs=${2:-10}
pgbin=/usr/lib/postgresql/15/bin
name=rest
# All of the load is one user's: its share of the pool is the whole pool.
bench_settings="VANTRY_DB_POOL_SIZE=$conc
VANTRY_WORKERS=$conc
VANTRY_DB_CONNECTIONS_PER_CALLER=0"
source "$(dirname "$0")/../platform/bench-server.sh" # VANTRY_BENCH_SERVER: another build to compare
load=$top/build/bench/server/vantry-bench-load
[[ -x $load ]] || { echo "build first (cmake --build build)" >&2; exit 1; }

# 10,000 tasks across 100 users, 100 each; the requests read bench0's.
read -r uid sid < <(psql "$admin" -v ON_ERROR_STOP=1 -AtXq -F' ' <<'SQL'
insert into auth.users (email) select 'bench' || g || '@example.com' from generate_series(0, 99) g;
insert into tasks (id, user_id, name) select gen_random_uuid(), u.id, 'task ' || g from auth.users u, generate_series(1, 100) g;
analyze;
with s as (insert into auth.sessions (user_id) select id from auth.users where email = 'bench0@example.com' returning id, user_id)
select user_id, id from s;
SQL
)
[[ -n $uid ]] || { echo "seeding failed (is the REST layer and its tasks table in the build?)" >&2; exit 1; }

token=$(node -e '
const { createHmac } = require("node:crypto");
const [secret, uid, sid] = process.argv.slice(1);
const b64 = (o) => Buffer.from(JSON.stringify(o)).toString("base64url");
const now = Math.floor(Date.now() / 1000);
const claims = { sub: uid, role: "authenticated", aud: "authenticated", aal: "aal1", amr: [{ method: "otp", timestamp: now }],
  session_id: sid, email: "bench@example.com", iat: now, exp: now + 3600 };
const input = `${b64({ alg: "HS256", typ: "JWT" })}.${b64(claims)}`;
console.log(`${input}.${createHmac("sha256", secret).update(input).digest("base64url")}`);
' "$secret" "$uid" "$sid")
claims=$(node -e 'const [t] = process.argv.slice(1); console.log(Buffer.from(t.split(".")[1], "base64url").toString())' "$token")

# pgbench sends what the server sends for one read, with the same bind parameters, in one round trip
# (a pipeline): BEGIN, the session check with claims and role, the caller check, the statement the REST
# layer renders for GET /rest/v1/tasks?select=*&user_id=eq.<uid>, and COMMIT. plain.sql is the same
# with a bare "select *" in place of the rendered statement, for reference.
setup='\startpipeline
begin;
select auth.require_open_session(:sid::uuid, :uid::uuid), set_config('"'"'request.jwt.claims'"'"', :claims, true), set_config('"'"'role'"'"', :role, true);
select current_user = '"'"'anon'"'"', auth.aal_ok();'
cols='"_r"."id", "_r"."user_id", "_r"."name", "_r"."category", "_r"."urgency", "_r"."frequency", "_r"."start_date", "_r"."due_time", "_r"."completed_dates", "_r"."tag", "_r"."workout_type", "_r"."exercise_type", "_r"."duration_min", "_r"."trip_id", "_r"."event_id", "_r"."target_count", "_r"."progress", "_r"."completed_by", "_r"."created_at"'
cap=8388608::bigint # the reply cap's default; the running size keeps rows past it in the database
rows="SELECT NULL::bigint AS t, row_to_json(_s)::text AS r FROM (SELECT) AS _pgrst_one LEFT JOIN _pgrst_page AS _s ON true OFFSET 0"
sized="SELECT _o.t, _o.r, sum(octet_length(_o.r) + 1) OVER (ROWS UNBOUNDED PRECEDING) AS size FROM ($rows) AS _o"
printf '%s\n%s\ncommit;\n\\endpipeline\n' "$setup" "WITH _pgrst_page AS (SELECT $cols FROM \"public\".\"tasks\" AS \"_r\" WHERE \"_r\".\"user_id\" = :uid LIMIT 1000) SELECT _w.t, CASE WHEN _w.size <= $cap THEN _w.r END, coalesce(_w.size > $cap, false) FROM ($sized) AS _w WHERE _w.r IS NULL OR _w.size - octet_length(_w.r) - 1 <= $cap;" >"$work/tx.sql"
printf '%s\n%s\ncommit;\n\\endpipeline\n' "$setup" "select * from public.tasks where user_id = :uid::uuid;" >"$work/plain.sql"

# The statement the server runs must be the one pgbench runs, or the ratio means nothing.
rendered=$(grep -c 'OVER (ROWS UNBOUNDED PRECEDING) AS size FROM (' "$top/server/rest/sql.cpp" || true)
[[ $rendered -ge 1 ]] || { echo "the REST layer renders reads differently now: update tx.sql" >&2; exit 1; }

server=$("$load" 127.0.0.1 "$port" "/rest/v1/tasks?select=*&user_id=eq.$uid" "$conc" "$secs" \
  "apikey: $anon" "authorization: Bearer $token" "accept-profile: public")
pgb() { # script log-prefix: prints tps, then {p50,p99} from the per-transaction log
  (cd "$work" && "$pgbin/pgbench" -n -M prepared -c "$conc" -j "$conc" -T "$secs" -l --log-prefix="$2" -f "$1" \
    -D uid="$uid" -D sid="$sid" -D claims="$claims" -D role=authenticated \
    "$base&dbname=vantry_bench_$name&user=authenticator" >"$2.out" 2>&1) || { cat "$work/$2.out" >&2; exit 1; }
  grep -Eo 'tps = [0-9.]+' "$work/$2.out" | head -1 | awk '{print $3}'
  cat "$work/$2".[0-9]* | awk '{print $3/1000}' | sort -n | awk '{a[NR]=$1} END {printf "{\"n\":%d,\"p50_ms\":%.3f,\"p99_ms\":%.3f}\n", NR, a[int(NR*0.5)+1], a[int(NR*0.99)+1]}'
}
{ read -r pg_tps; read -r pg_stats; } < <(pgb tx.sql tx)
{ read -r plain_tps; read -r plain_stats; } < <(pgb plain.sql plain)

node -e '
const [s, p, tps, q, qtps, c] = [JSON.parse(process.argv[1]), JSON.parse(process.argv[2]), Number(process.argv[3]),
  JSON.parse(process.argv[4]), Number(process.argv[5]), process.argv[6]];
const f = (x) => x.toFixed(2);
console.log(`concurrency ${c}`);
console.log(`vantry-server       ${f(s.rps)} req/s   p50 ${f(s.p50_ms)} ms   p99 ${f(s.p99_ms)} ms   errors ${s.errors}`);
console.log(`pgbench             ${f(tps)} tx/s    p50 ${f(p.p50_ms)} ms   p99 ${f(p.p99_ms)} ms`);
console.log(`pgbench (select *)  ${f(qtps)} tx/s    p50 ${f(q.p50_ms)} ms   p99 ${f(q.p99_ms)} ms`);
console.log(`ratio server/pgbench throughput: ${(s.rps / tps).toFixed(3)}   (against select *: ${(s.rps / qtps).toFixed(3)})`);
' "$server" "$pg_stats" "$pg_tps" "$plain_stats" "$plain_tps" "$conc"
