# Sourced by the stages that drive the desktop window under Xvfb, after scripts/lib/stage.sh.
#   window_tools LABEL [TOOL…]  skips the stage when a tool is missing (exit 77); fails it when build/
#                               is not configured
#   window_build NAME           builds the window program whose embedded page names this stage's server
#                               and exports what tests/support/window.mjs reads; screenshots of a failed
#                               run go to build/window-NAME/
#   window_build_chunkless      after window_build: the same page without the Help screen's chunk, in
#                               a program of its own (VANTRY_CHUNKLESS_WINDOW)
window_tools() {
  local label=$1 tool
  shift
  for tool in Xvfb xdotool import convert psql "$@"; do
    command -v "$tool" >/dev/null || { echo "$label: $tool is missing (see scripts/packages.txt)" >&2; exit 77; }
  done
  [[ -f $top/build/CMakeCache.txt ]] || { echo "$label: build/ is not configured (run scripts/build.sh)" >&2; exit 1; }
}

window_build() {
  local log
  log=$(mktemp)
  # The window's page is compiled in, so it is built for this server and compressed into a test build.
  test_backend_page "$top/build/tests/native/signin-page"
  cmake --build "$top/build" --target vantry_signin_window vantry_close_window -j2 >"$log" 2>&1 ||
    { tail -40 "$log" >&2; rm -f "$log"; exit 1; }
  rm -f "$log"
  export VANTRY_SIGNIN_WINDOW=$top/build/tests/native/vantry_signin_window
  export VANTRY_CLOSE_WINDOW=$top/build/tests/native/vantry_close_window
  export VANTRY_WINDOW_SHOTS=$top/build/window-$1
  rm -rf "$VANTRY_WINDOW_SHOTS"
}

window_build_chunkless() {
  local log page=$top/build/tests/native/chunkless-page
  log=$(mktemp)
  rm -rf "$page" && cp -r "$top/build/tests/native/signin-page" "$page"
  compgen -G "$page/assets/HelpScreen-*.js" >/dev/null || { echo "window_build_chunkless: the page has no Help chunk" >&2; exit 1; }
  rm -f "$page"/assets/HelpScreen-*.js
  cmake --build "$top/build" --target vantry_chunkless_window -j2 >"$log" 2>&1 ||
    { tail -40 "$log" >&2; rm -f "$log"; exit 1; }
  rm -f "$log"
  export VANTRY_CHUNKLESS_WINDOW=$top/build/tests/native/vantry_chunkless_window
}
