#!/usr/bin/env bash
# Two vantry-server processes over one PostgreSQL and one storage folder, as several instances run
# behind a load balancer: sign-in, change feeds and stored pictures must work across them. The first
# one's model provider is a local stand-in that answers only after 20 s.
source "$(dirname "$0")/../lib/stage.sh"
work=$(mktemp -d)
standin_pid=""
second_pid=""
stage_cleanup 'stop_pid "$second_pid"; stop_pid "$standin_pid"; rm -rf "$work"'
stop_pid() { [[ -n $1 ]] && kill "$1" 2>/dev/null && wait "$1" 2>/dev/null || true; }
free_port() { node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})'; }

# The slow model provider: takes the request and holds it for 20 s before it answers.
standin_port=$(free_port)
node -e '
require("http").createServer((req, res) => {
  req.resume();
  setTimeout(() => { res.writeHead(503); res.end("{}"); }, 20000);
}).listen(Number(process.argv[1]), "127.0.0.1");
' "$standin_port" &
standin_pid=$!

second_port=$(free_port)
TEST_BACKEND_SITE=$top/tests/server/fixtures/site
TEST_BACKEND_ORIGINS=http://127.0.0.1:$second_port
TEST_BACKEND_SETTINGS="VANTRY_WORKERS=2
VANTRY_TRUSTED_PROXIES=127.0.0.1
VANTRY_OTP_PER_CLIENT=10
VANTRY_MODEL_URL=http://127.0.0.1:$standin_port/v1/chat/completions
VANTRY_MODEL_TIMEOUT_MS=20000"
stage_server
export VANTRY_TEST_SECOND_URL=http://127.0.0.1:$second_port
export VANTRY_TEST_SETTINGS_FILE=$(test_backend_settings_file)

# The second instance: the same settings (database, secret, storage folder, public address) on
# another port; the environment wins over the file. It takes no migrations and no model.
VANTRY_PORT=$second_port VANTRY_ADMIN_DB_URL= VANTRY_MODEL_URL= VANTRY_SETTINGS_FILE=$(test_backend_settings_file) \
  build/server/vantry-server >"$work/second.log" 2>&1 &
second_pid=$!
for _ in $(seq 1 150); do
  node -e 'fetch(process.argv[1]).then(r => process.exit(r.ok ? 0 : 1), () => process.exit(1))' \
    "$VANTRY_TEST_SECOND_URL/auth/v1/health" && break
  kill -0 "$second_pid" 2>/dev/null || { cat "$work/second.log" >&2; exit 1; }
  sleep 0.1
done

stage_node --test-concurrency=1 tests/server-pair/server-pair.test.mjs
if ((stage_status)); then echo "--- second server log"; tail -n 40 "$work/second.log"; fi
