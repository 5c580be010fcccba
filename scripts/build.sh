#!/usr/bin/env bash
# Configures (once) and builds zorva-view and its tests in build/.
# A release build configured here is profile-guided: a first build records
# where the interpreter spends its time running the programs of
# tools/training, and the build proper is optimised with that record.
# ZORVA_PGO=0 configures an ordinary build instead.
set -eu
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZORVA_BUILD_DIR:-$here/build}
profile_phase() { sed -n 's/^ZORVA_PROFILE:STRING=//p' "$build/CMakeCache.txt" 2>/dev/null || true; }
quiet_ninja() { ninja -C "$build" "$@" >/dev/null || ninja -C "$build" "$@"; }

# A build left in the recording phase (stopped before its record was made)
# starts that phase again.
if [ ! -f "$build/build.ninja" ] || [ "$(profile_phase)" = generate ]; then
    if [ "${ZORVA_PGO:-1}" = 0 ]; then
        cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVA_PROFILE= \
            >/dev/null
    else
        cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DZORVA_PROFILE=generate >/dev/null
        quiet_ninja zorva-view
        for program in "$here"/tools/training/*.z; do
            "$build/bin/zorva-view" "$program" >/dev/null ||
                echo "build: training program $(basename "$program") failed" >&2
        done
        cmake -S "$here" -B "$build" -DZORVA_PROFILE=use >/dev/null
    fi
fi
quiet_ninja
