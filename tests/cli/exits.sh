#!/usr/bin/env bash
# The ways a run ends: an error no catcher takes (here one during start-up),
# quit and halt from anywhere, a module that fails. Each case checks the
# exit code, standard output (through a pipe, so it is buffered until the
# end) and standard error.
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

printf 'print "m" quit print "after"\n' > "$work/quits.z"
printf 'print "m" 1 / 0\n' > "$work/fails.z"
printf 'print "m" f: func [] [g] g: func [] [quit] f\n' > "$work/nested-quit.z"

# name | module (Z2_EXTRA_MODULE) | code | stdout | stderr | exit code
cases=(
    "uncaught at start-up|$work/missing.z|print 1||** Script error: cannot-open $work/missing.z |1"
    "quit at start-up|$work/quits.z|print 1|m||0"
    "quit in nested calls|$work/nested-quit.z|print 1|m||0"
    "module error|$work/fails.z|print 1|m
$banner
1|** module $work/fails.z stopped: divide-by-zero  |0"
    "quit in catchers||print 1 try [attempt [catch [quit]]] print 2|$banner
1||0"
    "halt in a loop||loop 3 [print \"x\" halt]|$banner
x||0"
    "error after output||print \"x\" 1 / 0 print \"y\"|$banner
x|** Script error: divide-by-zero  |1"
)

for c in "${cases[@]}"; do
    IFS='|' read -r -d '' name module code want_out want_err want_code <<<"$c"
    want_code=${want_code%$'\n'}
    out=$(set -o pipefail
          env ${module:+Z2_EXTRA_MODULE=$module} "$bin" --do "$code" 2>"$work/err" </dev/null | cat)
    got_code=$?
    err=$(cat "$work/err")
    if [ "$out" != "$want_out" ] || [ "$err" != "$want_err" ] || [ "$got_code" != "$want_code" ]; then
        echo "FAIL $name: code $got_code (want $want_code)"
        echo "stdout: $out"
        echo "stderr: $err"
        fails=$((fails + 1))
    fi
done

finish
