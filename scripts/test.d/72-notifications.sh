#!/usr/bin/env bash
# Notifications end to end: the server's push sender against a local push receiver over https (it
# decrypts and checks every push on its own), the bell, the panel and push in Chromium, and the
# bell and panel inside the desktop window under Xvfb (screenshots of a failed run go to
# build/window-notifications/).
source "$(dirname "$0")/../lib/stage.sh"
stage_needs /usr/bin/chromium
source scripts/lib/window-stage.sh
window_tools notifications openssl

certs=$(mktemp -d)
stage_cleanup 'rm -rf "$certs"'
# The receiver's certificate, which the server trusts for this run only.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=127.0.0.1 \
  -addext subjectAltName=IP:127.0.0.1 -keyout "$certs/key.pem" -out "$certs/cert.pem" 2>/dev/null
# The run's key pair and the page the page fixture built with its public half, else a pair and a
# build of our own.
VANTRY_TEST_RUN_SITE=${VANTRY_TEST_RUN_PUSH_SITE:-}
if [[ -n $VANTRY_TEST_RUN_SITE ]]; then
  vapid_private=$VANTRY_TEST_RUN_VAPID_PRIVATE_KEY vapid_public=$VANTRY_TEST_RUN_VAPID_PUBLIC_KEY
else
  read -r vapid_private vapid_public < <(node scripts/lib/vapid-keys.mjs)
fi
export PUSH_CERT=$certs/cert.pem PUSH_KEY=$certs/key.pem
export VANTRY_TEST_VAPID_PUBLIC_KEY=$vapid_public
# The page is built with the public key, as the local set-up builds it.
export VITE_VAPID_PUBLIC_KEY=$vapid_public
TEST_BACKEND_SETTINGS="VANTRY_VAPID_PUBLIC_KEY=$vapid_public
VANTRY_VAPID_PRIVATE_KEY=$vapid_private
VANTRY_VAPID_SUBJECT=mailto:tests@example.com
VANTRY_PUSH_ALLOW_PRIVATE=1
VANTRY_PUSH_CA_FILE=$certs/cert.pem"
stage_server
# The window's page gets the same push key, which it must leave unused (its origin cannot register a
# service worker).
window_build notifications
stage_node --test-concurrency=1 tests/e2e-notifications/
