#!/usr/bin/env bash
# Errors made by scripts and not caught print the script error line with
# their id and first two arguments molded, and end the run with status 1.
set -u
bin=$(realpath "$1")
fails=0
# code | standard error
cases=(
    "throw-error 'script 'expect-arg [for end integer!]|** Script error: expect-arg for end"
    "throw-error 'user 'message \"boom\"|** Script error: message \"boom\" "
    "throw-error 'math 'zz-new []|** Script error: zz-new  "
    "throw-error 'access 'zz-new [%/a 2 3]|** Script error: zz-new %/a 2"
    "throw-error 'zz-type 'zz-new 7|** Script error: zz-new 7 "
    "for i 1 3.0 1 []|** Script error: expect-arg for end"
    "assert [1 = 1 1 = 2]|** Script error: assert-failed \"assertion 2 failed\" "
    "print mold disarm cause-error 'script 'zz-new [] print 1 / 0|** Script error: divide-by-zero  "
)
for c in "${cases[@]}"; do
    code=${c%%|*}
    want=${c#*|}
    err=$("$bin" --do "$code" 2>&1 >/dev/null </dev/null)
    status=$?
    if [ "$err" != "$want" ] || [ "$status" != 1 ]; then
        echo "FAIL: $code"
        echo "  stderr: [$err] (want [$want]), status $status (want 1)"
        fails=$((fails + 1))
    fi
done
[ $fails -eq 0 ] && echo "all cases passed"
exit $((fails > 0))
