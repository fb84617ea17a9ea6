#!/usr/bin/env bash
# Drives vantry-server with the real client library from Node (node --test), then checks that it
# stops cleanly on SIGTERM with a change-feed socket open and never logged its secret.
source "$(dirname "$0")/../lib/stage.sh"
TEST_BACKEND_SITE=$top/tests/server/fixtures/site
TEST_BACKEND_ORIGINS=http://allowed.test:5173
# The tests' many users all connect from one loopback address.
TEST_BACKEND_SETTINGS='VANTRY_JWT_EXPIRY=600
VANTRY_MAIL_INTERVAL=2
VANTRY_MAX_BODY_BYTES=65536
VANTRY_STATEMENT_TIMEOUT_MS=3000
VANTRY_SOCKET_BACKLOG_BYTES=1048576
VANTRY_MAX_CONNECTIONS_PER_CLIENT=4096
VANTRY_FEED_MAX_CLIENT_SOCKETS=2000
VANTRY_OTP_PER_CLIENT=100000
VANTRY_VERIFY_PER_CLIENT=100000
VANTRY_SIGN_IN_MAILS_PER_HOUR=100000'
# Every test signs in from 127.0.0.1, far more often than one person would: the sign-in limits are
# raised here and met by sign_in_limits.test.mjs on servers of its own.
stage_server
server_pid=$(test_backend_pid)
work=$(mktemp -d)
stage_cleanup 'rm -rf "$work"'

# VANTRY_SERVER_TESTS narrows the run to some files (a glob under tests/server/js) while working.
stage_node --test-concurrency=1 "$top"/tests/server/js/${VANTRY_SERVER_TESTS:-*.test.mjs}
# Shutdown with a change-feed socket open: the server stops its hub and listener and exits 0, quickly.
node -e '
const WebSocket = require("ws");
const s = new WebSocket(process.argv[1].replace("http", "ws") + "/realtime/v1/websocket?apikey=" + process.argv[2] + "&vsn=2.0.0");
s.on("open", () => { console.log("open"); });
s.on("error", () => process.exit(1));
setTimeout(() => process.exit(0), 3000);
' "$SERVER_URL" "$VANTRY_TEST_ANON_KEY" >"$work/ws.out" &
ws_pid=$!
for _ in $(seq 1 50); do grep -q open "$work/ws.out" && break; sleep 0.1; done
grep -q open "$work/ws.out" || { echo "the change-feed socket did not open" >&2; stage_status=1; }
kill -TERM "$server_pid"
stopped=""
for _ in $(seq 1 100); do kill -0 "$server_pid" 2>/dev/null || { stopped=yes; break; }; sleep 0.1; done
if [[ -z $stopped ]]; then echo "vantry-server did not stop within 10 s of SIGTERM" >&2; stage_status=1
else
  wait "$server_pid" && rc=0 || rc=$?
  test_backend_forget_pid
  ((rc == 0)) || { echo "vantry-server exited with $rc on SIGTERM" >&2; stage_status=1; }
fi
wait "$ws_pid" 2>/dev/null || true
# The secret must never reach the log.
if grep -qF "$VANTRY_TEST_JWT_SECRET" "$(test_backend_log_file)"; then echo "the server log contains the JWT secret" >&2; stage_status=1; fi
