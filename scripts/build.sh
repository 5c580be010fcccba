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
# ninja with its progress on standard error in steps of a tenth (a first
# build takes minutes); a failed build runs again to show its errors.
progress_ninja() {
    local label=$1
    shift
    if ! (set -o pipefail && ninja -C "$build" "$@" | awk -v label="$label" '
        match($0, /^\[[0-9]+\/[0-9]+\]/) {
            split(substr($0, 2, RLENGTH - 2), n, "/")
            p = int(100 * n[1] / n[2] / 10) * 10
            if (p > shown) { printf "build: %s %d%%\n", label, p > "/dev/stderr"; shown = p }
        }'); then
        ninja -C "$build" "$@"
    fi
}

# A build left in the recording phase (stopped before its record was made)
# starts that phase again.
if [ ! -f "$build/build.ninja" ] || [ "$(profile_phase)" = generate ]; then
    echo "build: building zorva-view in $build (a few minutes the first time;" \
        "later builds recompile only what changed)" >&2
    if [ "${ZORVA_PGO:-1}" = 0 ]; then
        cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVA_PROFILE= \
            >/dev/null
        progress_ninja "compiling"
    else
        cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DZORVA_PROFILE=generate >/dev/null
        progress_ninja "recording build" zorva-view
        echo "build: running the training programs" >&2
        for program in "$here"/tools/training/*.z; do
            "$build/bin/zorva-view" "$program" >/dev/null ||
                echo "build: training program $(basename "$program") failed" >&2
        done
        cmake -S "$here" -B "$build" -DZORVA_PROFILE=use >/dev/null
        progress_ninja "optimised build"
    fi
fi
quiet_ninja
