# Sourced first by every stage of scripts/test.d: strict mode, the checkout as the working folder
# ($top), and what the stages share:
#   stage_needs TOOL…     a tool that is missing (a name on PATH or a path) skips the stage: exit 77
#   stage_server [DIR]    a vantry-server of the stage's own (scripts/lib/test-backend.sh: its settings
#                         variables are read here, its functions stay at hand)
#   stage_node ARG…       node --test ARG…; a failure fails the stage at its end, the stage goes on.
#                         VANTRY_TEST_NAME, when set, runs only the tests whose names match it
#   stage_cleanup CMD     CMD runs when the stage ends, before its server stops
# A stage that fails prints the end of its server's log. stage_status holds the stage's result so far.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$top"
stage=$(basename "$0" .sh)
stage=${stage#[0-9][0-9]-}
stage_status=0
_stage_server=""
_stage_cleanups=()

_stage_end() {
  local rc=$? c
  ((rc)) || rc=$stage_status
  if ((rc != 0 && rc != 77)) && [[ -n $_stage_server ]]; then
    echo "--- server log"
    test_backend_log || true
  fi
  for c in "${_stage_cleanups[@]}"; do eval "$c" || true; done
  if [[ -n $_stage_server ]]; then test_backend_stop; fi
  exit "$rc"
}
trap _stage_end EXIT

stage_needs() {
  local tool
  for tool; do
    if [[ $tool == */* ]]; then [[ -x $tool ]] && continue; else command -v "$tool" >/dev/null && continue; fi
    echo "$stage: $tool is missing (see scripts/packages.txt)" >&2
    exit 77
  done
}

stage_cleanup() { _stage_cleanups+=("$1"); }

stage_server() {
  # shellcheck source=scripts/lib/test-backend.sh
  source "$top/scripts/lib/test-backend.sh"
  trap _stage_end EXIT # the library sets its own
  _stage_server=yes
  test_backend_start "$@"
}

stage_node() {
  node --test ${VANTRY_TEST_NAME:+"--test-name-pattern=$VANTRY_TEST_NAME"} "$@" || stage_status=1
}
