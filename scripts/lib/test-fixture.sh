#!/usr/bin/env bash
# The fixtures ctest starts before the tests that need them and stops after (cmake/testing.cmake):
#   test-fixture.sh pg-start DIR PORT   a fresh PostgreSQL cluster in DIR; each test makes its own database
#   test-fixture.sh pg-stop DIR
#   test-fixture.sh page FILE SERVER    the page built once for the run: every stage's server signs with
#                                       the run's one secret, so one anonymous key fits them all; the
#                                       notifications stage takes the build that carries the run's push
#                                       key. FILE (read by scripts/lib/run-test.sh) names both and the keys.
#   test-fixture.sh page-clean FILE
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$top"
case ${1:?pg-start|pg-stop|page|page-clean} in
  pg-start)
    bash scripts/pg-cluster.sh stop "$2" # one left over from an interrupted run
    rm -rf "$2"
    bash scripts/pg-cluster.sh start "$2" "$3" ;;
  pg-stop) bash scripts/pg-cluster.sh stop "$2" ;;
  page)
    file=$2 server=$3
    sites=$(dirname "$file")
    secret=$(head -c 48 /dev/urandom | base64 | tr -d '\n/+=')
    read -r vapid_private vapid_public < <(node scripts/lib/vapid-keys.mjs)
    anon_key=$(VANTRY_JWT_SECRET=$secret "$server" anon-key)
    for site in page push-page; do
      push_key=""
      [[ $site == push-page ]] && push_key=$vapid_public
      VANTRY_WEB_ENV_FILES=0 VITE_BACKEND_URL="" VITE_BACKEND_ANON_KEY=$anon_key VITE_VAPID_PUBLIC_KEY=$push_key \
        npx vite build --config web/vite.config.ts --outDir "$sites/$site" --emptyOutDir --logLevel error
    done
    (umask 077; cat >"$file" <<RUN
VANTRY_TEST_RUN_SECRET=$secret
VANTRY_TEST_RUN_VAPID_PRIVATE_KEY=$vapid_private
VANTRY_TEST_RUN_VAPID_PUBLIC_KEY=$vapid_public
VANTRY_TEST_RUN_SITE=$sites/page
VANTRY_TEST_RUN_PUSH_SITE=$sites/push-page
RUN
    ) ;;
  page-clean) rm -f "$2" ;;
  *) echo "unknown fixture command $1" >&2; exit 2 ;;
esac
