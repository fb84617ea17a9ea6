#!/usr/bin/env bash
# The local backend: a private PostgreSQL cluster and vantry-server, both on loopback.
#   local-stack.sh start    set up what is missing, apply migrations, start both, print the addresses
#   local-stack.sh stop
#   local-stack.sh restart  stop vantry-server only (the database keeps running), then start as above
#   local-stack.sh status
#   local-stack.sh summary  the address, the mailbox and how to sign in
# Everything lives under ${XDG_DATA_HOME:-~/.local/share}/co.coravelco.vantry/backend: the cluster
# (pg/), stored files (storage/), the local mailbox (mailbox.jsonl), settings.env (secrets, mode 0600),
# server.pid and server.log. It also writes the front end's
# build settings to web/.env.local.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cmd=${1:-start}
base=${XDG_DATA_HOME:-$HOME/.local/share}/co.coravelco.vantry/backend
pg_port=${VANTRY_PG_PORT:-54381}
host=127.0.0.1
port=${VANTRY_SERVER_PORT:-54380}
settings=$base/settings.env
pid_file=$base/server.pid
log_file=$base/server.log
bin=${VANTRY_SERVER_BIN:-$top/build/server/vantry-server}
server_url=http://$host:$port

running_pid() {
  [[ -f $pid_file ]] || return 1
  local pid; pid=$(cat "$pid_file")
  [[ -n $pid && -r /proc/$pid/cmdline ]] || return 1
  tr '\0' ' ' <"/proc/$pid/cmdline" | grep -q vantry-server || return 1
  echo "$pid"
}

answers() {
  node -e 'fetch(process.argv[1]).then(r => process.exit(r.ok ? 0 : 1), () => process.exit(1))' "$server_url/auth/v1/health"
}

random_secret() { head -c 48 /dev/urandom | base64 | tr -d '\n/+='; }

# Adds KEY=VALUE to the settings file unless the key is there already.
ensure_setting() {
  grep -q "^$1=" "$settings" 2>/dev/null || printf '%s=%s\n' "$1" "$2" >>"$settings"
}

start() {
  [[ -x $bin ]] || { echo "vantry-server is not built; run scripts/build.sh first" >&2; exit 1; }
  mkdir -p "$base"
  chmod go-rw "$base" # the cluster owner (vantry-pg when root) still passes through
  bash "$top/scripts/pg-cluster.sh" start "$base/pg" "$pg_port"
  local admin_base
  admin_base=$(bash "$top/scripts/pg-cluster.sh" url "$base/pg" "$pg_port")
  if [[ $(psql "$admin_base" -AtXqc "select 1 from pg_database where datname = 'vantry'") != 1 ]]; then
    psql "$admin_base" -qXc "create database vantry" >/dev/null
  fi

  (umask 077; touch "$settings")
  chmod 600 "$settings"
  ensure_setting VANTRY_JWT_SECRET "$(random_secret)"
  ensure_setting VANTRY_DB_PASSWORD "$(random_secret)"
  ensure_setting VANTRY_ADMIN_DB_URL "$admin_base&dbname=vantry"
  ensure_setting VANTRY_DB_URL "postgresql://authenticator@$host:$pg_port/vantry"
  ensure_setting VANTRY_HOST "$host"
  ensure_setting VANTRY_PORT "$port"
  ensure_setting VANTRY_STORAGE_DIR "$base/storage"
  mkdir -p "$base/storage"
  chmod 700 "$base/storage"
  # The web push key pair is made once, as a pair; its public half becomes the page's build setting.
  if ! grep -q '^VANTRY_VAPID_PRIVATE_KEY=' "$settings" || ! grep -q '^VANTRY_VAPID_PUBLIC_KEY=' "$settings"; then
    sed -i '/^VANTRY_VAPID_PRIVATE_KEY=/d; /^VANTRY_VAPID_PUBLIC_KEY=/d' "$settings"
    local vapid_private vapid_public
    read -r vapid_private vapid_public < <(node "$top/scripts/lib/vapid-keys.mjs")
    printf 'VANTRY_VAPID_PRIVATE_KEY=%s\nVANTRY_VAPID_PUBLIC_KEY=%s\n' "$vapid_private" "$vapid_public" >>"$settings"
  fi
  ensure_setting VANTRY_VAPID_SUBJECT "mailto:admin@localhost"

  # Migrations, and the authenticator password from the settings file (never on a command line).
  VANTRY_SETTINGS_FILE=$settings "$bin" migrate

  local anon
  anon=$(VANTRY_SETTINGS_FILE=$settings "$bin" anon-key)
  if ! running_pid >/dev/null; then
    # The folder is served as it is built, also when the build comes after the start.
    mkdir -p "$top/dist"
    VANTRY_SETTINGS_FILE=$settings VANTRY_STATIC_DIR=$top/dist nohup "$bin" serve >>"$log_file" 2>&1 </dev/null &
    echo $! >"$pid_file"
    for _ in $(seq 1 100); do
      answers && break
      running_pid >/dev/null || { echo "vantry-server did not start; see $log_file" >&2; tail -5 "$log_file" >&2; exit 1; }
      sleep 0.1
    done
    answers || { echo "vantry-server does not answer; see $log_file" >&2; exit 1; }
  fi
  # The window's page lives on vantry://app, so "/api/…" calls and invite links name the server.
  local vapid_key
  vapid_key=$(sed -n 's/^VANTRY_VAPID_PUBLIC_KEY=//p' "$settings" | tail -n 1)
  printf 'VITE_BACKEND_URL=%s\nVITE_BACKEND_ANON_KEY=%s\nVITE_API_BASE=%s\nVITE_PUBLIC_ORIGIN=%s\nVITE_VAPID_PUBLIC_KEY=%s\n' \
    "$server_url" "$anon" "$server_url" "$server_url" "$vapid_key" >"$top/web/.env.local"
  summary
}

summary() {
  echo "Vantry's local backend is running."
  echo "  address: $server_url"
  echo "  mailbox: $server_url/mailbox/  (the sign-in mail lands here; nothing is sent out)"
  echo "  sign in: type your address on the sign-in screen, open the mailbox, and type the 6-digit code"
  echo "           from the newest mail into the window (\"Sign in with code\"), or open its link in the"
  echo "           browser build."
}

stop_server() {
  local pid
  if pid=$(running_pid); then
    kill "$pid"
    for _ in $(seq 1 50); do [[ -d /proc/$pid ]] || break; sleep 0.1; done
  fi
  rm -f "$pid_file"
}

stop() {
  stop_server
  bash "$top/scripts/pg-cluster.sh" stop "$base/pg"
  echo "stopped"
}

status() {
  local pid
  if pid=$(running_pid) && answers; then echo "vantry-server running (pid $pid) at $server_url"; else echo "vantry-server not running"; fi
  if /usr/lib/postgresql/15/bin/pg_isready -q -h "$base/pg/run" -p "$pg_port" 2>/dev/null; then
    echo "postgresql running on port $pg_port"
  else
    echo "postgresql not running"
  fi
}

case $cmd in
  start) start ;;
  stop) stop ;;
  restart) stop_server; start ;;
  status) status ;;
  summary) summary ;;
  *) echo "usage: local-stack.sh start|stop|restart|status|summary" >&2; exit 2 ;;
esac
