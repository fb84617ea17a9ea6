#!/usr/bin/env bash
# The server builds and links with any one module left out: one configuration of build-modules/ per
# module of the default list, only the vantry-server target, no tests (shared objects come from ccache).
source "$(dirname "$0")/../lib/stage.sh"
out=${VANTRY_MODULE_BUILD_DIR:-$top/build-modules}
all=(auth rest storage realtime api notify)
for left in "${all[@]}"; do
  list=()
  for m in "${all[@]}"; do [[ $m == "$left" ]] || list+=("$m"); done
  modules=$(IFS=';'; echo "${list[*]}")
  echo "server without $left: $modules"
  cmake -S . -B "$out" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" -DVANTRY_TESTS=OFF -DVANTRY_SERVER_MODULES="$modules" >/dev/null
  cmake --build "$out" --target vantry-server -j"${VANTRY_BUILD_JOBS:-$(nproc)}" >"$out/last-build.log" 2>&1 ||
    { tail -n 40 "$out/last-build.log" >&2; echo "the server does not build without $left" >&2; exit 1; }
done
