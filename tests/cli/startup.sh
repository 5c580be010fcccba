#!/usr/bin/env bash
# Start-up: the boot text and the embedded scripts run without a word on
# standard error, with and without the View desktop, and raise no error
# (Z2_TRACE would show even a caught one).
set -u
bin=$(realpath "$1")
fails=0

# check NAME [VAR=value...]: a one-line run prints 1 and nothing on stderr
check() {
    local name=$1
    shift
    local out err code
    err=$(mktemp)
    out=$(env "$@" "$bin" --do "print 1" 2>"$err" </dev/null)
    code=$?
    if [ "$code" != 0 ] || [ "$(tail -n 1 <<<"$out")" != 1 ] || [ -s "$err" ]; then
        echo "FAIL $name: code $code, stdout: $out"
        echo "stderr: $(head -c 2000 "$err")"
        fails=$((fails + 1))
    fi
    rm -f "$err"
}

check plain
check skip-view Z2_SKIP_VIEW=1
check trace Z2_TRACE=1
check trace-skip-view Z2_TRACE=1 Z2_SKIP_VIEW=1

# A limited address space (too small for the usual stack) still starts, and
# recursion there ends in an error, not a crash. (The sanitizers need the
# address space for themselves.)
if ! ldd "$bin" 2>/dev/null | grep -q libasan; then
    out=$(ulimit -v 120000; "$bin" --do \
        'f: func [n] [either n = 0 [0] [1 + f n - 1]] print f 1000 print attempt [f 100000000]' 2>&1)
    if [ "$(tail -n 2 <<<"$out" | tr '\n' ' ')" != "1000 none " ]; then
        echo "FAIL small-address-space: $out"
        fails=$((fails + 1))
    fi
fi

[ $fails -eq 0 ] && echo "startup: all passed"
exit $fails
