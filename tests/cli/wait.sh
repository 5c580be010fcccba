#!/usr/bin/env bash
# wait on plain times: numbers and times wait that long, a block waits for
# its times added up, and nothing above 0 returns at once. Only lower
# bounds are checked for the waits (a busy machine makes them longer); the
# ones that return at once get a generous upper bound.
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

ms() { date +%s%3N; }
# expect-wait CODE LEAST-MS MOST-MS
expect_wait() {
    local start end took
    start=$(ms)
    out=$(timeout 20 "$bin" --no-banner --do "$1" 2>&1)
    end=$(ms)
    took=$((end - start))
    if [ "$took" -lt "$2" ] || [ "$took" -gt "$3" ] || [ "$out" != "$4" ]; then
        echo "FAIL $1: ${took} ms (want $2 to $3), output [$out] (want [$4])"
        fails=$((fails + 1))
    fi
}
expect_wait "probe wait 0.3" 300 15000 none
expect_wait "wait 1" 1000 15000 ""
expect_wait "wait 0:00:00.4" 400 15000 ""
expect_wait "wait [0.1 0:00:00.2 'ignored \"x\"]" 300 15000 ""
for quick in "wait 0" "wait -1" "wait -1e300" "wait 0:00:00" "wait []" "wait none" "wait [\"x\"]"; do
    expect_wait "$quick" 0 5000 ""
done

finish
