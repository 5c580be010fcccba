#!/usr/bin/env bash
# launch starts this interpreter on a script, with the environment set-env
# left and arguments split by /as-is; the child is not waited for, and no
# ended child stays behind as a zombie.
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
cd "$work"
printf 'write %%out.txt rejoin [get-env "ZV_LAUNCH" " " mold system/script/args]\n' > child.z
printf 'set-env "ZV_LAUNCH" "42" launch/as-is "child.z a b" until [exists? %%stop] print "parent done"\n' > parent.z

# waits up to ten seconds for a file
await() {
    for _ in $(seq 100); do
        [ -e "$1" ] && return 0
        sleep 0.1
    done
    return 1
}
"$bin" --no-banner parent.z > parent.out 2>&1 &
parent=$!
if await out.txt; then
    sleep 0.3
    [ "$(cat out.txt)" = '42 ["a" "b"]' ] || { echo "FAIL child saw: $(cat out.txt)"; fails=$((fails + 1)); }
    zombies=$(ps -o stat= --ppid "$parent" | grep -c Z || true)
    [ "$zombies" = 0 ] || { echo "FAIL $zombies zombie children"; fails=$((fails + 1)); }
else
    echo "FAIL the launched script wrote nothing"
    fails=$((fails + 1))
fi
touch stop
wait "$parent"
# (the child shares the parent's standard output: its banner is there too)
grep -qx "parent done" parent.out || { echo "FAIL parent: $(cat parent.out)"; fails=$((fails + 1)); }

# a plain launch quotes nothing: the whole text is the script's name
printf 'write %%spaced.txt "ran"\n' > 'with space.z'
"$bin" --no-banner --do 'launch "with space.z"' >/dev/null
await spaced.txt || { echo "FAIL a script name with a space"; fails=$((fails + 1)); }

# launch/quit ends this run at once, with status 0
printf 'write %%quit.txt "ran"\n' > quit.z
got=$("$bin" --no-banner --do 'launch/quit "quit.z" print "not here"' 2>/dev/null)
code=$?
await quit.txt || { echo "FAIL launch/quit started nothing"; fails=$((fails + 1)); }
case $got in *"not here"*) echo "FAIL launch/quit went on"; fails=$((fails + 1)) ;; esac
[ $code = 0 ] || { echo "FAIL launch/quit status $code"; fails=$((fails + 1)); }

finish
