#!/usr/bin/env bash
# The training programs of a profile-guided build run to their end: one that
# stopped at an error would leave the code after it out of the record.
set -u
bin=$(realpath "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fails=0
for program in "$here"/../../tools/training/*.z; do
    if ! out=$("$bin" "$program" 2>&1) || grep -q "^\*\* " <<<"$out"; then
        echo "FAIL $(basename "$program"):"; echo "$out"; fails=$((fails + 1))
    fi
done
exit $((fails > 0))
