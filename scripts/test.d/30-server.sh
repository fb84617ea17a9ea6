#!/usr/bin/env bash
# Starts vantry-server on a free loopback port against the run's PostgreSQL (its own database, a test
# secret) and drives it with the real client library from Node (node --test).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
: "${VANTRY_TEST_PG_URL:?VANTRY_TEST_PG_URL must name the test PostgreSQL}"
bin=$top/build/server/vantry-server
[[ -x $bin ]] || { echo "vantry-server is not built" >&2; exit 1; }
db=vantry_server_e2e_$$
work=$(mktemp -d)
psql "$VANTRY_TEST_PG_URL" -qXc "create database $db" >/dev/null
server_pid=""
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  psql "$VANTRY_TEST_PG_URL" -qXc "drop database if exists $db with (force)" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

port=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')
secret=$(head -c 48 /dev/urandom | base64 | tr -d '\n/+=')
settings=$work/settings.env
umask 077
cat >"$settings" <<CONF
VANTRY_HOST=127.0.0.1
VANTRY_PORT=$port
VANTRY_ADMIN_DB_URL=$VANTRY_TEST_PG_URL&dbname=$db
VANTRY_DB_URL=$VANTRY_TEST_PG_URL&dbname=$db&user=authenticator
VANTRY_JWT_SECRET=$secret
VANTRY_JWT_EXPIRY=600
VANTRY_MAIL_INTERVAL=2
VANTRY_STATIC_DIR=$top/tests/server/fixtures/site
VANTRY_ALLOWED_ORIGINS=http://127.0.0.1:$port,vantry://app,http://allowed.test:5173
VANTRY_ALLOWED_REDIRECTS=http://127.0.0.1:$port,vantry://app,http://allowed.test:5173
VANTRY_MAX_BODY_BYTES=65536
VANTRY_STATEMENT_TIMEOUT_MS=3000
VANTRY_STORAGE_DIR=$work/storage
CONF
VANTRY_SETTINGS_FILE=$settings "$bin" >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 1 100); do
  node -e 'fetch(process.argv[1]).then(r => process.exit(r.ok ? 0 : 1), () => process.exit(1))' "http://127.0.0.1:$port/auth/v1/health" && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.log" >&2; exit 1; }
  sleep 0.1
done

export VANTRY_TEST_SERVER_URL=http://127.0.0.1:$port
export VANTRY_TEST_ANON_KEY=$(VANTRY_SETTINGS_FILE=$settings "$bin" anon-key)
export VANTRY_TEST_JWT_SECRET=$secret
export VANTRY_TEST_DB_URL="$VANTRY_TEST_PG_URL&dbname=$db"
export VANTRY_TEST_STORAGE_DIR=$work/storage
status=0
# VANTRY_SERVER_TESTS narrows the run to some files (a glob under tests/server/js) while working.
node --test --test-concurrency=1 "$top"/tests/server/js/${VANTRY_SERVER_TESTS:-*.test.mjs} || status=$?
# Shutdown with a change-feed socket open: the server stops its hub and listener and exits 0, quickly.
node -e '
const WebSocket = require("ws");
const s = new WebSocket(process.argv[1].replace("http", "ws") + "/realtime/v1/websocket?apikey=" + process.argv[2] + "&vsn=2.0.0");
s.on("open", () => { console.log("open"); });
s.on("error", () => process.exit(1));
setTimeout(() => process.exit(0), 3000);
' "$VANTRY_TEST_SERVER_URL" "$VANTRY_TEST_ANON_KEY" >"$work/ws.out" &
ws_pid=$!
for _ in $(seq 1 50); do grep -q open "$work/ws.out" && break; sleep 0.1; done
grep -q open "$work/ws.out" || { echo "the change-feed socket did not open" >&2; status=1; }
kill -TERM "$server_pid"
stopped=""
for _ in $(seq 1 100); do kill -0 "$server_pid" 2>/dev/null || { stopped=yes; break; }; sleep 0.1; done
if [[ -z $stopped ]]; then echo "vantry-server did not stop within 10 s of SIGTERM" >&2; status=1
else
  wait "$server_pid" && rc=0 || rc=$?
  server_pid=""
  ((rc == 0)) || { echo "vantry-server exited with $rc on SIGTERM" >&2; status=1; }
fi
wait "$ws_pid" 2>/dev/null || true
if ((status)); then echo "--- server log"; tail -50 "$work/server.log"; fi
# The secret must never reach the log.
if grep -qF "$secret" "$work/server.log"; then echo "the server log contains the JWT secret" >&2; status=1; fi
exit $status
