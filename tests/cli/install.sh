#!/usr/bin/env bash
# cmake --install puts a working interpreter and its manual page under a
# prefix; the wrapper's stamp goes stale when anything the build reads changes.
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(dirname "$(dirname "$bin")")

if ! cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1; then
    echo "FAIL cmake --install"
    cat "$work/install.log"
    fails=$((fails + 1))
fi
printf 'print ["args:" system/options/args]\n' > "$work/tool.z"
got=$("$work/prefix/bin/zorva-view" --no-banner "$work/tool.z" a 2>&1)
[ "$got" = "args: a" ] || { echo "FAIL installed binary: $got"; fails=$((fails + 1)); }
[ -s "$work/prefix/share/man/man1/zorva-view.1" ] || { echo "FAIL no manual page"; fails=$((fails + 1)); }

# the stamp: fresh after it is made, stale once a source, a script or
# CMakeLists.txt is newer (a copy of the tree's layout, so nothing rebuilds)
tree=$work/tree
mkdir -p "$tree/src/eval" "$tree/tools" "$tree/scripts"
touch -d '1 hour ago' "$tree/src/eval/a.cpp" "$tree/scripts/deps.sh" "$tree/CMakeLists.txt"
fresh() { "$root/scripts/up-to-date.sh" "$tree" "$work/stamp"; }
fresh && { echo "FAIL fresh without a stamp"; fails=$((fails + 1)); }
touch "$work/stamp"
fresh || { echo "FAIL stale right after the stamp"; fails=$((fails + 1)); }
for f in src/eval/a.cpp scripts/deps.sh CMakeLists.txt; do
    touch -d '1 hour ago' "$work/stamp"
    touch -d '10 minutes ago' "$tree/$f"
    fresh && { echo "FAIL fresh after $f changed"; fails=$((fails + 1)); }
    touch -d '1 hour ago' "$tree/$f"
done

finish
