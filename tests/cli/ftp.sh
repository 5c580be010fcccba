#!/usr/bin/env bash
# read, write and dir? of ftp urls against FTP servers started here on
# loopback: anonymous and named users, files, listings (machine and Unix
# style, symbolic links), uploads and appends, a server whose PASV reply
# names another address, servers refusing PASV (and MLSD), and urls trying
# to smuggle commands in, which reach no server at all.
here=$(realpath "$(dirname "${BASH_SOURCE[0]}")")
source "$here/lib/common.sh"
cd "$work"
peers=()
trap 'kill "${peers[@]}" 2>/dev/null; rm -rf "$work"' EXIT

mkdir -p root/pub/sub
printf 'line one\r\nline two\n' > root/hello.txt
printf 'in pub' > root/pub/a.txt
ln -s hello.txt root/link
head -c 300000 /dev/urandom > root/big.bin

# Starts a server of a mode; its port in the variable named by the second argument.
start_peer() {
    local fifo=$work/peer.$1
    mkfifo "$fifo"
    /usr/bin/python3 "$here/lib/ftp_peer.py" "$work/root" "$work/$1.log" "$1" > "$fifo" 2>/dev/null &
    peers+=($!)
    read -r "$2" < "$fifo"
}
start_peer plain plain
start_peer elsewhere elsewhere
start_peer epsv-only epsv
start_peer list-only listonly
start_peer user-230 user230

# Standard input holds a script, a line "----", and the output wanted of it.
check() {
    local name=$1 text want got
    text=$(cat)
    printf '%s\n' "${text%%$'\n'----$'\n'*}" > "$name.z"
    want=${text#*$'\n'----$'\n'}
    got=$("$bin" --no-banner "$name.z" "$plain" "$elsewhere" "$epsv" "$listonly" "$user230" 2>&1 < /dev/null)
    if [ "$got" != "$want" ]; then
        echo "FAIL $name"
        diff <(echo "$want") <(echo "$got")
        fails=$((fails + 1))
    fi
}
prelude='args: system/options/args
at: func [n path] [to-url rejoin ["ftp://127.0.0.1:" pick args n path]]
named: func [n path] [to-url rejoin ["ftp://alice:s3cret%20word@127.0.0.1:" pick args n path]]'

check reads <<Z
$prelude
probe read at 1 "/hello.txt"
probe read/lines at 1 "/hello.txt"
probe read/binary at 1 "/pub/a.txt"
probe sort read at 1 "/"
probe sort read at 1 "/pub"
probe sort read at 1 "/pub/"
probe read named 1 "/hello.txt"
probe equal? read/binary at 1 "/big.bin" read/binary %root/big.bin
probe read at 1 "/missing.txt"
probe read to-url rejoin ["ftp://alice:wrong@127.0.0.1:" pick args 1 "/hello.txt"]
probe read ftp://127.0.0.1:1/hello.txt
----
"line one^M^/line two^/"
["line one" "line two"]
#{696E20707562}
[%big.bin %hello.txt %link %pub/]
[%a.txt %sub/]
[%a.txt %sub/]
"line one^M^/line two^/"
true
none
none
none
Z

check passive <<Z
$prelude
probe read at 2 "/pub/a.txt"
probe read at 3 "/pub/a.txt"
probe sort read at 3 "/pub/"
probe sort read at 4 "/"
probe read/binary at 4 "/pub/a.txt"
probe read at 5 "/pub/a.txt"
----
"in pub"
"in pub"
[%a.txt %sub/]
[%big.bin %hello.txt %link %pub/]
#{696E20707562}
"in pub"
Z
if grep -q '^PASS' user-230.log; then
    echo "FAIL a password was sent after USER was answered with 230"
    fails=$((fails + 1))
fi

check dirs <<Z
$prelude
probe reduce [dir? at 1 "" dir? at 1 "/" dir? at 1 "/pub" dir? at 1 "/pub/sub" dir? at 1 "/hello.txt" dir? at 1 "/none"]
probe dir? ftp://127.0.0.1:1/pub
----
[true true true true false false]
false
Z

check writes <<Z
$prelude
probe write named 1 "/up.txt" "first"
probe write/append named 1 "/up.txt" " second"
probe read %root/up.txt
probe write at 1 "/anon.txt" "no"
probe exists? %root/anon.txt
probe write named 3 "/pub/up2.bin" #{00FF10}
probe read/binary %root/pub/up2.bin
probe write named 1 "" "x"
----
"ftp://alice:s3cret%20word@127.0.0.1:$plain/up.txt"
"ftp://alice:s3cret%20word@127.0.0.1:$plain/up.txt"
"first second"
none
false
{ftp://alice:s3cret%20word@127.0.0.1:$epsv/pub/up2.bin}
#{00FF10}
none
Z

if ! grep -q '^APPE /up.txt' plain.log || ! grep -q '^PASS s3cret word' plain.log; then
    echo "FAIL the log lacks the APPE command or the decoded password"
    fails=$((fails + 1))
fi
if grep -q '^PASV' elsewhere.log && grep -q '^EPSV' elsewhere.log; then
    echo "FAIL the PASV reply naming another address was not followed to the server"
    fails=$((fails + 1))
fi

# Every command-ending byte in every part of the url: nothing reaches a server.
before=$(cat ./*.log | wc -l)
check injection <<Z
$prelude
urls: [
    "ftp://alice%0D%0ADELE%20hello.txt:x@127.0.0.1:PORT/hello.txt"
    "ftp://alice:x%0ADELE%20hello.txt@127.0.0.1:PORT/hello.txt"
    "ftp://alice:x%00@127.0.0.1:PORT/hello.txt"
    "ftp://127.0.0.1:PORT/hello.txt%0D%0ADELE%20hello.txt"
    "ftp://127.0.0.1:PORT/pub%0ARMD%20pub"
]
foreach u urls [
    u: to-url replace copy u "PORT" pick args 1
    probe reduce [read u read/binary u dir? u write u "x" write/append u "x"]
]
----
[none none false none none]
[none none false none none]
[none none false none none]
[none none false none none]
[none none false none none]
Z
after=$(cat ./*.log | wc -l)
if [ "$before" != "$after" ] || [ ! -f root/hello.txt ] || [ ! -d root/pub ]; then
    echo "FAIL a url with a line break reached a server"
    fails=$((fails + 1))
fi
finish
