#!/usr/bin/env bash
# The server's includes run one way: a module (a folder of server/ with its own CMakeLists.txt)
# includes the shared code and its own folder, never another module; the shared code (every other
# folder, and the app's files at the top of server/) includes no module. Names each include that
# breaks this and fails; quiet when it holds.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top/server"

modules=()
for list in */CMakeLists.txt; do modules+=("${list%%/*}"); done
((${#modules[@]})) || { echo "no modules found under server/" >&2; exit 1; }
is_module() { local m; for m in "${modules[@]}"; do [[ $m == "$1" ]] && return 0; done; return 1; }

broken=0
# path:line:text of every quoted include whose first folder is a module.
pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($(IFS='|'; echo "${modules[*]}"))/"
while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  text=${rest#*:}
  target=$(sed -E 's/^[^"]*"([^/"]+)\/.*$/\1/' <<<"$text")
  owner=${file%%/*}
  [[ $file == */* ]] || owner=""
  if is_module "$owner"; then
    [[ $target == "$owner" ]] && continue
    echo "server/$file:${rest%%:*}: module $owner includes module $target: ${text#"${text%%[![:space:]]*}"}"
  else
    echo "server/$file:${rest%%:*}: shared code includes module $target: ${text#"${text%%[![:space:]]*}"}"
  fi
  broken=$((broken + 1))
done < <(grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' "$pattern" . | sed 's|^\./||')

if ((broken)); then
  echo "$broken include(s) break the server's include rule (server/README.md, Structure)" >&2
  exit 1
fi
