#!/usr/bin/env bash
# Browser tests of storage and change feeds: the client library's browser bundle in a blank page, on
# the server's own origin and on another one, in Debian's Chromium, against a running vantry-server.
source "$(dirname "$0")/../lib/stage.sh"
stage_needs /usr/bin/chromium

fixture=$(mktemp -d)
stage_cleanup 'rm -rf "$fixture"'
mkdir "$fixture/e2e-platform"
cp tests/e2e-platform/page.html node_modules/@supabase/supabase-js/dist/umd/supabase.js "$fixture/e2e-platform/"
# A second origin the server allows: the tests serve the page there themselves, as the desktop
# window's page calls the server from an origin of its own.
# It is taken below the ephemeral range, where the free port the server is given next cannot land.
page_port=$(node -e '
const net = require("net");
const next = () => {
  const port = 20000 + Math.floor(Math.random() * 12000);
  const s = net.createServer().once("error", next).listen(port, "127.0.0.1", () => { console.log(port); s.close(); });
};
next();')
export E2E_PAGE_ORIGIN=http://127.0.0.1:$page_port
TEST_BACKEND_ORIGINS=$E2E_PAGE_ORIGIN stage_server "$fixture/e2e-platform"
stage_node --test-concurrency=1 tests/e2e-platform/platform.e2e.test.mjs
