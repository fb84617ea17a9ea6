#!/usr/bin/env bash
# Lays out the C++ (clang-format, .clang-format) and the JavaScript and TypeScript (prettier,
# .prettierrc.json) of the tracked files. --check changes nothing and fails, naming the files, when
# any is laid out otherwise.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
mode=${1:-}
mapfile -t cxx < <(git ls-files '*.cpp' '*.h')
if [[ $mode == --check ]]; then
  status=0
  off=()
  for f in "${cxx[@]}"; do clang-format "$f" | cmp -s - "$f" || off+=("$f"); done
  if ((${#off[@]})); then printf 'not laid out by clang-format: %s\n' "${off[@]}" >&2; status=1; fi
  npx prettier --list-different . >&2 || status=1
  ((status == 0)) || echo "scripts/format.sh lays them out" >&2
  exit $status
fi
clang-format -i "${cxx[@]}"
npx prettier --write --log-level warn .
