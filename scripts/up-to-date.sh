#!/usr/bin/env bash
# up-to-date.sh ROOT STAMP: succeeds when STAMP exists and nothing that the
# set-up or the build reads (ROOT's src/, tools/, scripts/ and
# CMakeLists.txt) is newer; the wrapper then runs the binary directly.
root=$1
stamp=$2
[ -f "$stamp" ] || exit 1
newer=$(find "$root/src" "$root/tools" "$root/scripts" "$root/CMakeLists.txt" -newer "$stamp" \
    -print -quit 2>/dev/null)
[ -z "$newer" ]
