#!/usr/bin/env bash
# up_to_date ROOT STAMP: succeeds when STAMP exists and nothing that the
# set-up or the build reads (ROOT's src/, tools/, scripts/ and
# CMakeLists.txt) is newer; the wrapper then runs the binary directly.
# Bash builtins only, so that the check costs about a millisecond: the
# wrapper sources this file; run as a command it checks its arguments.
up_to_date() {
    local root=$1 stamp=$2 f
    [ -f "$stamp" ] || return 1
    [[ $root/CMakeLists.txt -nt $stamp ]] && return 1
    shopt -s globstar nullglob  # left set: the wrapper runs the binary next
    for f in "$root"/src/** "$root"/tools/** "$root"/scripts/**; do
        [[ $f -nt $stamp ]] && return 1
    done
    return 0
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    up_to_date "$1" "$2"
fi
