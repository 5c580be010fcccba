#!/usr/bin/env bash
# Diagnostic lines switched on by environment variables, and the
# not-defined line printed for undefined words.
set -u
bin=$(realpath "$1")
fails=0
check() {  # name, pattern, text
    if ! grep -qE -- "$2" <<<"$3"; then
        echo "FAIL $1: no line matching '$2' in:"; echo "$3"; fails=$((fails + 1))
    fi
}
refute() {
    if grep -qE -- "$2" <<<"$3"; then echo "FAIL $1: unexpected '$2'"; fails=$((fails + 1)); fi
}

err=$(Z2_TRACE=1 "$bin" --do 'a: 1 b: 2 x: try [1 / 0] print "after"' 2>&1 >/dev/null)
check trace-caught "^\*\* error 'divide-by-zero  ' near: 1 / 0$" "$err"
err=$(Z2_TRACE=1 "$bin" --do 'f: func [x] [x / 0] loop 3 [try [print 1 f 5 print 2]]' 2>&1 >/dev/null)
check trace-every-run "^\*\* error 'divide-by-zero  ' near: x / 0$" "$(sed -n 3p <<<"$err")"
out=$(Z2_TRACE=1 "$bin" --do 'x: try [1 / 0] print "after"' 2>/dev/null)
check trace-continues "^after$" "$out"
err=$("$bin" --do 'x: try [1 / 0]' 2>&1 >/dev/null)
refute trace-off "error 'divide" "$err"

err=$(Z2_SETTRACE=1 "$bin" --do 'track: 1 other: 2' 2>&1 >/dev/null)
check settrace "^SET track wc=.* Current=.* Root=" "$err"
refute settrace-other "SET other" "$err"
err=$("$bin" --do 'track: 1' 2>&1 >/dev/null)
refute settrace-off "^SET" "$err"

err=$("$bin" --do 'a: 1 b: 2 print [a] zzz 3 4' 2>&1 >/dev/null)
check not-defined "^\*\* not-defined 'zzz' idx=7 len=9 root\?=0 near: 1 b: 2 print \[a\] zzz 3 4$" "$err"
check not-defined-error "^\*\* Script error: not-defined zzz $" "$err"

echo "$((fails == 0 ? 1 : 0)) passed, $fails failed"
[ $fails -eq 0 ]
