#!/usr/bin/env bash
# A private PostgreSQL 15 cluster on loopback.
#   pg-cluster.sh start DIR PORT   initialise DIR if new, start, wait until it answers
#   pg-cluster.sh stop DIR
#   pg-cluster.sh url DIR PORT     prints the superuser connection string (unix socket in DIR/run)
# PostgreSQL refuses to run as root, so as root the cluster belongs to the system user "vantry-pg".
set -euo pipefail
cmd=${1:?start|stop|url}; dir=${2:?data folder}; port=${3:-55432}
bin=/usr/lib/postgresql/15/bin
owner=$(id -un)
as_owner() { "$@"; }
if [[ $(id -u) -eq 0 ]]; then
  owner=vantry-pg
  id -u "$owner" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$owner"
  as_owner() { runuser -u "$owner" -- "$@"; }
fi
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
case $cmd in
  start)
    if [[ ! -f $dir/data/PG_VERSION ]]; then
      mkdir -p "$dir/data" "$dir/run"
      [[ $(id -u) -eq 0 ]] && chown "$owner" "$dir" "$dir/data" "$dir/run"
      chmod 700 "$dir/data" "$dir/run"
      # The parent folders must be passable for the owner.
      if [[ $(id -u) -eq 0 ]]; then p=$dir; while [[ $p != / ]]; do chmod o+x "$p" 2>/dev/null || true; p=$(dirname "$p"); done; fi
      as_owner "$bin/initdb" -D "$dir/data" -U postgres -E UTF8 --locale=C.UTF-8 \
        --auth-local=trust --auth-host=scram-sha-256 >"$dir/initdb.log"
      cat >>"$dir/data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$dir/run'
max_connections = 200
fsync = on
log_min_messages = warning
CONF
    fi
    if ! as_owner "$bin/pg_ctl" -D "$dir/data" status >/dev/null 2>&1; then
      as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/data/server.log" -w -t 60 -o "-p $port" start >/dev/null
    fi
    for _ in $(seq 1 60); do "$bin/pg_isready" -q -h "$dir/run" -p "$port" && exit 0; sleep 0.5; done
    echo "postgres did not start; see $dir/data/server.log" >&2; exit 1 ;;
  stop)
    [[ -f $dir/data/PG_VERSION ]] && as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true ;;
  url)
    echo "postgresql://postgres@/postgres?host=$dir/run&port=$port" ;;
  *) echo "unknown command $cmd" >&2; exit 2 ;;
esac
