#!/usr/bin/env bash
# Large temporary arrays (a sort's positions) are given back whole: sorting a
# long block many times in a limited address space keeps working.
# (The sanitizers need the address space for themselves.)
set -u
bin=$(realpath "$1")
ldd "$bin" 2>/dev/null | grep -q libasan && exit 0
out=$(ulimit -v 500000; "$bin" --do '
    b: make block! 70001
    repeat i 70001 [append b i * 7919 // 70001]
    loop 150 [sort copy b]
    print "sorted"' 2>&1)
if [ "$(tail -n 1 <<<"$out")" != sorted ]; then
    echo "FAIL sort-in-limited-space: $out"
    exit 1
fi
