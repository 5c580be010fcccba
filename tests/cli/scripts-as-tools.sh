#!/usr/bin/env bash
# Scripts as command-line tools: arguments reach the script, --no-banner
# keeps standard output to the script's own, unpaired brackets and quotes
# are warned about, the console reads on while a line is left open, and
# quit/return chooses the exit status.
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

# check NAME WANT-STDOUT WANT-STDERR WANT-CODE -- COMMAND...
check() {
    local name=$1 want_out=$2 want_err=$3 want_code=$4
    shift 5
    local out err code
    out=$("$@" 2>"$work/err" </dev/null)
    code=$?
    err=$(cat "$work/err")
    if [ "$out" != "$want_out" ] || [ "$err" != "$want_err" ] || [ "$code" != "$want_code" ]; then
        echo "FAIL $name"
        echo "  stdout: [$out] want [$want_out]"
        echo "  stderr: [$err] want [$want_err]"
        echo "  code: $code want $want_code"
        fails=$((fails + 1))
    fi
}

printf 'zorva []\nprobe system/options/args probe system/script/args\n' > "$work/args.z"
check "arguments with spaces and other bytes" '["one" "two words" "é-ü" "--no-banner" "-q"]
["one" "two words" "é-ü" "--no-banner" "-q"]' "" 0 -- \
    "$bin" --no-banner "$work/args.z" one "two words" "é-ü" --no-banner -q
check "no arguments: empty blocks" "$banner
[]
[]" "" 0 -- "$bin" "$work/args.z"
check "-s with arguments" '["a"]
["a"]' "" 0 -- "$bin" --no-banner -s "$work/args.z" a
check "-q keeps the banner" "$banner
3" "" 0 -- "$bin" -q --do "print 1 + 2"
check "--no-banner among the options" "1" "" 0 -- "$bin" --do "print 1" --no-banner
out=$("$bin" --no-banner "$work/args.z" x y | wc -l)
[ "$out" = 2 ] || { echo "FAIL piped output holds $out lines, not 2"; fails=$((fails + 1)); }

# a script made executable, its #! line naming the interpreter
printf '#!%s --no-banner\nprint ["run with" system/script/args]\nprint "a" ]\n' "$bin" > "$work/exec.z"
chmod +x "$work/exec.z"
check "#! script run directly" "run with x y z
a" "** Warning: $work/exec.z line 3: unexpected ]" 0 -- \
    "$work/exec.z" x "y z"
check "#! line in a script given by name" "run with 
a" "** Warning: $work/exec.z line 3: unexpected ]" 0 -- "$bin" --no-banner "$work/exec.z"
check "#! in text given to load stays" "2" "" 0 -- "$bin" --no-banner --do 'print length? load "#!/bin/x^/1"'

# warnings for unpaired brackets and quotes: what runs is unchanged
printf 'print "a"\nf: func [x] [\n    x\nprint "b"\n' > "$work/open.z"
printf 'print 1\nprint 2 ]\nprint 3\n' > "$work/stray.z"
printf 'print 1\nx: (1 + 2\n' > "$work/paren.z"
printf 'print 1\ns: "abc\nprint 2\n' > "$work/quote.z"
printf 'print 1\ns: {abc\n' > "$work/brace.z"
printf 'print [1 (2)] s: "]" t: {)}\n' > "$work/fine.z"
check "unclosed [" "a" "** Warning: $work/open.z line 2: unclosed [" 0 -- "$bin" --no-banner "$work/open.z"
check "unexpected ]" "1
2" "** Warning: $work/stray.z line 2: unexpected ]" 0 -- "$bin" --no-banner "$work/stray.z"
check "unclosed (" "1" "** Warning: $work/paren.z line 2: unclosed (" 0 -- "$bin" --no-banner "$work/paren.z"
check 'unclosed "' "1" "** Warning: $work/quote.z line 2: unclosed \"" 0 -- "$bin" --no-banner "$work/quote.z"
check "unclosed {" "1" "** Warning: $work/brace.z line 2: unclosed {" 0 -- "$bin" --no-banner "$work/brace.z"
check "brackets inside strings" "1 2" "" 0 -- "$bin" --no-banner "$work/fine.z"
check "--do text" "" "** Warning: --do line 1: unexpected )" 0 -- "$bin" --no-banner --do "x: 1 )"
check "load is unchanged" "2" "" 0 -- "$bin" --no-banner --do 'print length? load "1 [2"'

# exit statuses
check "quit/return" "" "" 7 -- "$bin" --no-banner --do "quit/return 7"
check "quit/return in a function and a catcher" "" "" 3 -- "$bin" --no-banner --do "f: does [try [quit/return 3]] f"
check "plain quit" "" "" 0 -- "$bin" --no-banner --do "quit"
check "halt" "" "" 0 -- "$bin" --no-banner --do "halt"
check "uncaught error" "" "** Script error: divide-by-zero  " 1 -- "$bin" --no-banner --do "1 / 0"

# the console reads on while a line is left open, with a prompt of three spaces
got=$(printf 'f: func [a] [\n  a * 2\n]\nf 4\ns: {one\ntwo}\nprint "x"\n' | "$bin" --no-banner 2>&1)
want='>>       == func [a][a * 2]
>> == 8
>>    == "one^/two"
>> x
>> '
[ "$got" = "$want" ] || { echo "FAIL console continuation: [$got]"; fails=$((fails + 1)); }
got=$(printf '1 + 2\n' | "$bin" 2>&1)
[ "$got" = "$banner
>> == 3
>> " ] || { echo "FAIL console with banner: [$got]"; fails=$((fails + 1)); }

finish
