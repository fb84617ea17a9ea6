# Sourced by the end-to-end stages: a vantry-server of its own on a free loopback port, against the
# run's PostgreSQL (a fresh database, a fresh secret), serving a build of the page made with that
# server's anonymous key. Exports SERVER_URL, MAILBOX_JSON_URL, VANTRY_TEST_ANON_KEY,
# VANTRY_TEST_DB_URL, VANTRY_TEST_JWT_SECRET, VANTRY_TEST_STORAGE_DIR and what a test needs to restart
# the server (VANTRY_TEST_SERVER_*, tests/support/backend.mjs); the EXIT trap stops the server (or
# the one a test started again) and drops the database. Set before test_backend_start, all optional:
#   TEST_BACKEND_SITE      a folder to serve instead of a fresh build of the page
#   TEST_BACKEND_ORIGINS   further allowed origins and redirects, comma separated
#   TEST_BACKEND_SETTINGS  further settings lines (KEY=value); they win over the defaults
# test_backend_page DIR builds the page for another origin (the desktop window's) that names
# this server explicitly.
# Under ctest every stage gets the run's one secret (VANTRY_TEST_RUN_SECRET) and the page the page
# fixture built once with that secret's anonymous key (VANTRY_TEST_RUN_SITE); a stage run by itself
# makes both.
: "${VANTRY_TEST_PG_URL:?VANTRY_TEST_PG_URL must name the test PostgreSQL}"
_tb_top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
_tb_bin=$_tb_top/build/server/vantry-server
[[ -x $_tb_bin ]] || { echo "vantry-server is not built" >&2; exit 1; }
_tb_db=vantry_e2e_$$_$RANDOM
_tb_work=$(mktemp -d)
_tb_pid=""
test_backend_stop() {
  [[ -n $_tb_pid ]] && kill "$_tb_pid" 2>/dev/null && wait "$_tb_pid" 2>/dev/null || true
  # A server that a test started again in place of the first (tests/support/backend.mjs).
  [[ -s $_tb_work/restarted.pid ]] && kill "$(cat "$_tb_work/restarted.pid")" 2>/dev/null || true
  psql "$VANTRY_TEST_PG_URL" -qXc "drop database if exists $_tb_db with (force)" >/dev/null 2>&1 || true
  rm -rf "$_tb_work"
}
trap test_backend_stop EXIT

test_backend_log() { tail -n "${1:-60}" "$_tb_work/server.log"; }
test_backend_log_file() { echo "$_tb_work/server.log"; }
test_backend_settings_file() { echo "$_tb_work/settings.env"; }
test_backend_pid() { echo "$_tb_pid"; }
# For a stage that stops the server itself and has waited for it.
test_backend_forget_pid() { _tb_pid=""; }

# test_backend_start [DIR]: DIR, when given, is served too, as /<name of DIR>/ beside the page.
test_backend_start() {
  local extra=${1:-}
  psql "$VANTRY_TEST_PG_URL" -qXc "create database $_tb_db" >/dev/null
  local port secret
  port=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')
  secret=${VANTRY_TEST_RUN_SECRET:-$(head -c 48 /dev/urandom | base64 | tr -d '\n/+=')}
  (umask 077; cat >"$_tb_work/settings.env" <<CONF
VANTRY_HOST=127.0.0.1
VANTRY_PORT=$port
VANTRY_PUBLIC_URL=http://127.0.0.1:$port
VANTRY_ADMIN_DB_URL=$VANTRY_TEST_PG_URL&dbname=$_tb_db
VANTRY_DB_URL=$VANTRY_TEST_PG_URL&dbname=$_tb_db&user=authenticator
VANTRY_JWT_SECRET=$secret
VANTRY_MAIL_INTERVAL=1
VANTRY_STATIC_DIR=${TEST_BACKEND_SITE:-$_tb_work/site}
VANTRY_STORAGE_DIR=$_tb_work/storage
VANTRY_ALLOWED_ORIGINS=http://127.0.0.1:$port,vantry://app${TEST_BACKEND_ORIGINS:+,$TEST_BACKEND_ORIGINS}
VANTRY_ALLOWED_REDIRECTS=http://127.0.0.1:$port,vantry://app${TEST_BACKEND_ORIGINS:+,$TEST_BACKEND_ORIGINS}
CONF
  if [[ -n ${TEST_BACKEND_SETTINGS:-} ]]; then printf '%s\n' "$TEST_BACKEND_SETTINGS" >>"$_tb_work/settings.env"; fi
  )
  export VANTRY_TEST_ANON_KEY
  VANTRY_TEST_ANON_KEY=$(VANTRY_SETTINGS_FILE=$_tb_work/settings.env "$_tb_bin" anon-key)
  # The page served by this server knows only its key; its address is the page's own origin.
  if [[ -n ${TEST_BACKEND_SITE:-} ]]; then :
  elif [[ -n ${VANTRY_TEST_RUN_SITE:-} ]]; then cp -r "$VANTRY_TEST_RUN_SITE" "$_tb_work/site"
  else
    (cd "$_tb_top" && VANTRY_WEB_ENV_FILES=0 VITE_BACKEND_URL="" VITE_BACKEND_ANON_KEY=$VANTRY_TEST_ANON_KEY \
      npx vite build --config web/vite.config.ts --outDir "$_tb_work/site" --emptyOutDir --logLevel error)
  fi
  [[ -z $extra ]] || cp -rL "$extra" "${TEST_BACKEND_SITE:-$_tb_work/site}/"
  VANTRY_SETTINGS_FILE=$_tb_work/settings.env "$_tb_bin" >"$_tb_work/server.log" 2>&1 &
  _tb_pid=$!
  export SERVER_URL=http://127.0.0.1:$port
  export MAILBOX_JSON_URL=$SERVER_URL/mailbox/messages
  export VANTRY_TEST_DB_URL="$VANTRY_TEST_PG_URL&dbname=$_tb_db"
  export VANTRY_TEST_JWT_SECRET=$secret
  export VANTRY_TEST_STORAGE_DIR=$_tb_work/storage
  # What a test needs to stop this server and start it again.
  export VANTRY_TEST_SERVER_BIN=$_tb_bin VANTRY_TEST_SERVER_PID=$_tb_pid VANTRY_TEST_SETTINGS_FILE=$_tb_work/settings.env
  export VANTRY_TEST_SERVER_LOG=$_tb_work/server.log VANTRY_TEST_RESTARTED_PID_FILE=$_tb_work/restarted.pid
  for _ in $(seq 1 150); do
    node -e 'fetch(process.argv[1]).then(r => process.exit(r.ok ? 0 : 1), () => process.exit(1))' \
      "$SERVER_URL/auth/v1/health" && return 0
    kill -0 "$_tb_pid" 2>/dev/null || { test_backend_log >&2; return 1; }
    sleep 0.1
  done
  echo "vantry-server did not answer" >&2
  return 1
}

# test_backend_page <folder>: after test_backend_start, a build of the page that lives elsewhere and
# names this server for the backend, "/api/..." and its links, as the desktop build does.
test_backend_page() {
  (cd "$_tb_top" && VANTRY_WEB_ENV_FILES=0 VITE_BACKEND_URL=$SERVER_URL VITE_BACKEND_ANON_KEY=$VANTRY_TEST_ANON_KEY \
    VITE_API_BASE=$SERVER_URL VITE_PUBLIC_ORIGIN=$SERVER_URL \
    npx vite build --config web/vite.config.ts --outDir "$1" --emptyOutDir --logLevel error)
}
