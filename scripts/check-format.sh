#!/usr/bin/env bash
# Checks that every C++ source of the project is as clang-format-14 writes it
# (the version is pinned: other versions lay out some constructs differently).
#   check-format.sh        list the files that differ; exit 1 when any does
#   check-format.sh --fix  rewrite them in place
set -eu
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
command -v clang-format-14 >/dev/null || {
    echo "clang-format-14 is missing: scripts/deps.sh installs it"
    exit 1
}
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' 2>/dev/null ||
    find src tests tools bench fuzz -name '*.cpp' -o -name '*.h')
if [ "${1:-}" = "--fix" ]; then
    clang-format-14 -i "${files[@]}"
    exit 0
fi
# one run over every file; each place that differs is reported as
# "FILE:LINE:COL: error: code should be clang-formatted"
bad=$(clang-format-14 --dry-run --Werror "${files[@]}" 2>&1 |
    sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u)
[ -z "$bad" ] && exit 0
while read -r f; do echo "not formatted: $f (scripts/check-format.sh --fix)"; done <<<"$bad"
exit 1
