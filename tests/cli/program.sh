#!/usr/bin/env bash
# The command line, exit codes, script paths and the console transcript.
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

# expect NAME EXPECTED-STDOUT EXPECTED-CODE -- COMMAND...
expect() {
    local name=$1 want=$2 want_code=$3
    shift 4
    local got code
    got=$("$@" 2>"$work/stderr" </dev/null)
    code=$?
    if [ "$got" != "$want" ] || [ "$code" != "$want_code" ]; then
        echo "FAIL $name: code $code (want $want_code)"
        diff <(printf '%s\n' "$want") <(printf '%s\n' "$got")
        fails=$((fails + 1))
    fi
}

expect do-line "$banner
3" 0 -- "$bin" --do "print 1 + 2"
expect version "$banner
ZORVA/View 2.7.8.3.1 (demo26-2026-11-14)" 0 -- "$bin" --version
expect help "$banner
Usage: zorva-view [options] [script]
  -s file   run script
  -q        quiet
  --do code run code" 0 -- "$bin" -h
expect quiet-alone "$banner" 0 -- "$bin" -q
expect s-alone "$banner" 0 -- "$bin" -s
expect do-error "$banner" 1 -- "$bin" --do "1 / 0 print 2"
expect missing "$banner" 1 -- "$bin" missing.z
grep -qx '\*\* Script error: cannot-open missing.z ' "$work/stderr" ||
    { echo "FAIL missing: stderr was: $(cat "$work/stderr")"; fails=$((fails + 1)); }

mkdir -p "$work/sub"
printf 'zorva [title: "T"]\nprint system/script/path print system/script/title quit print 9\n' > "$work/sub/run.z"
expect script-path "$banner
$work/sub/
T" 0 -- bash -c "cd '$work' && '$bin' sub/run.z"
expect script-dash-s "$banner
$work/sub/
T" 0 -- bash -c "cd '$work/sub' && '$bin' -s ./run.z"

# a script named with a drive letter and backslashes
printf 'print system/script/path\n' > "$work/D:\\work\\a.z"
expect drive-path "$banner
/D/work/" 0 -- bash -c "cd '$work' && '$bin' 'D:\\work\\a.z'"

# the console transcript
got=$(printf '1 + 2\nprint "x"\n\nnone\nexit\n1 + 1\n' | "$bin" 2>&1)
want="$banner
>> == 3
>> x
>> >> >> >> == 2
>> "
if [ "$got" != "$want" ]; then
    echo "FAIL console"; diff <(printf '%s\n' "$want") <(printf '%s\n' "$got"); fails=$((fails + 1))
fi

# an over-long line is read whole: a string cut in two would run as code
long=$(printf 'x: "%09000d" print length? x' 0)
got=$(printf '%s\n' "$long" | "$bin" 2>&1 | sed -n 2p)
[ "$got" = ">> 9000" ] || { echo "FAIL long line: $got"; fails=$((fails + 1)); }

finish
