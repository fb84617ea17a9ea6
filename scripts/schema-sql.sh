#!/usr/bin/env bash
# Writes server/sql/schema.sql: the schema as the migrations leave it, one place to read every table,
# rule and function. It is pg_dump --schema-only of a fresh database after `vantry-server migrate`
# (pg_dump's own stable order), without its session settings, version lines and owners.
#   bash scripts/schema-sql.sh           regenerate it
#   bash scripts/schema-sql.sh --check   fail when the migrations and it differ (exit 77: no database)
# Needs VANTRY_TEST_PG_URL (a superuser URL of a running PostgreSQL) and a built server
# (build/server/vantry-server, or VANTRY_SERVER_BIN).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
mode=write
[[ ${1:-} == --check ]] && mode=check
if [[ -z ${VANTRY_TEST_PG_URL:-} ]]; then
  echo "VANTRY_TEST_PG_URL is not set: no PostgreSQL to migrate" >&2
  exit 77
fi
pg=$VANTRY_TEST_PG_URL
join() { [[ $1 == *\?* ]] && echo "$1&$2" || echo "$1?$2"; }
bin=${VANTRY_SERVER_BIN:-$top/build/server/vantry-server}
target=$top/server/sql/schema.sql
db=schema_sql_$$_$RANDOM
work=$(mktemp -d)
trap 'psql "$pg" -qXc "drop database if exists $db" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
psql "$pg" -qXc "create database $db"

VANTRY_SETTINGS_FILE=/dev/null VANTRY_SQL_DIR="$top/server/sql" \
  VANTRY_ADMIN_DB_URL="$(join "$pg" "dbname=$db")" VANTRY_DB_URL="$(join "$pg" "dbname=$db&user=authenticator")" \
  VANTRY_DB_PASSWORD="$(openssl rand -hex 16)" VANTRY_JWT_SECRET="$(openssl rand -hex 32)" \
  "$bin" migrate >"$work/migrate.log" 2>&1 || { cat "$work/migrate.log" >&2; exit 1; }

{
  echo "-- The schema as the migrations in this folder leave it. Generated: do not edit; after changing"
  echo "-- a migration run: bash scripts/schema-sql.sh"
  pg_dump --schema-only --no-owner --exclude-schema=vantry_meta "$(join "$pg" "dbname=$db")" |
    grep -vE '^(SET |SELECT pg_catalog\.set_config\(|\\restrict |\\unrestrict |-- Dumped (from|by) )' |
    cat -s
} >"$work/schema.sql"

if [[ $mode == check ]]; then
  if ! diff -u "$target" "$work/schema.sql" >"$work/diff"; then
    head -n 60 "$work/diff" >&2
    echo "server/sql/schema.sql differs from what the migrations make; run: bash scripts/schema-sql.sh" >&2
    exit 1
  fi
else
  mv "$work/schema.sql" "$target"
  echo "wrote $target"
fi
