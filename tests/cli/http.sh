#!/usr/bin/env bash
# read of http and https urls against real servers started here on
# loopback (tests/cli/lib/http_peer.py), HTTPS with a certificate authority
# made by openssl for the run: bodies with a length, chunked and large,
# error pages, redirects (chains, loops, https to http), empty and cut
# bodies, a server that never answers, user names in the url, schemes
# other than http, certificates refused, and no descriptors left open.
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
peer=$(realpath "$(dirname "${BASH_SOURCE[0]}")/lib/http_peer.py")
cd "$work"
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
unset SSL_CERT_FILE SSL_CERT_DIR

pids=()
stop_peers() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap stop_peers EXIT

# A certificate authority, a server certificate for localhost signed by it,
# and another authority that signed nothing here.
{
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
        -keyout ca.key -out ca.pem -subj /CN=zorva-test-ca \
        -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
        -keyout other-ca.key -out other-ca.pem -subj /CN=zorva-other-ca \
        -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
        -keyout server.key -out server.csr -subj /CN=localhost
    printf 'subjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth\n' > server.ext
    openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
        -extfile server.ext -out server.pem
} > openssl.log 2>&1 || {
    echo "FAIL openssl could not make the certificates"
    cat openssl.log
    exit 1
}

# start_peer NAME [CERT KEY]: the port it listens on, in $NAME.port.
start_peer() {
    local name=$1
    shift
    /usr/bin/python3 "$peer" "$work/$name.port" "$@" &
    pids+=($!)
    for _ in $(seq 100); do
        [ -s "$name.port" ] && return
        sleep 0.1
    done
    echo "FAIL the $name peer did not start"
    exit 1
}
start_peer plain
start_peer secure server.pem server.key
http="http://127.0.0.1:$(cat plain.port)"
https="https://localhost:$(cat secure.port)"
closed=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

# Standard input holds a script, a line "----", and the output wanted of
# it, with @HTTP@ and @HTTPS@ standing for the two servers: runs the script
# and compares.
check() {
    local name=$1 want got text
    text=$(sed -e "s|@HTTP@|$http|g" -e "s|@HTTPS@|$https|g" -e "s|@CLOSED@|$closed|g" \
        -e "s|@PORT@|${http##*:}|g")
    printf '%s\n' "${text%%$'\n'----$'\n'*}" > "$name.z"
    want=${text#*$'\n'----$'\n'}
    got=$(timeout 60 "$bin" --no-banner "$name.z" 2>&1 < /dev/null)
    if [ "$got" != "$want" ]; then
        echo "FAIL $name"
        diff <(echo "$want") <(echo "$got")
        fails=$((fails + 1))
    fi
}

# The server that never answers is left to the time-out (15 s of silence)
# while the other cases run.
(
    start=$(date +%s)
    out=$("$bin" --no-banner --do "probe read $http/silent" 2>&1)
    echo "$out $(($(date +%s) - start))"
) > silent.result &
silent=$!

check bodies <<'Z'
probe read @HTTP@/text
probe read/binary @HTTP@/text
probe (to-binary read @HTTP@/bytes) = read/binary @HTTP@/bytes
probe length? read/binary @HTTP@/bytes
probe read/lines @HTTP@/lines
probe read/lines @HTTP@/text
probe read @HTTP@/chunked
probe read/binary @HTTP@/chunked
probe reduce [read @HTTP@/status/404 read @HTTP@/status/500 read @HTTP@/status/201 read @HTTP@/nowhere]
probe read HTTP://127.0.0.1:@PORT@/text
probe read next next to-url "xxhttp://127.0.0.1:@PORT@/text"
----
"hello^M^/world^/"
#{68656C6C6F0D0A776F726C640A}
true
256
["a" "b" "" "c"]
["hello" "world"]
"first,second,third"
#{66697273742C7365636F6E642C7468697264}
["page 404" "page 500" "page 201" "no such page"]
"hello^M^/world^/"
"hello^M^/world^/"
Z

check failures <<'Z'
probe reduce [read @HTTP@/empty read/binary @HTTP@/empty read/lines @HTTP@/empty]
probe reduce [read @HTTP@/cut read/binary @HTTP@/cutchunked]
probe read http://127.0.0.1:@CLOSED@/text
probe reduce [read http:// read http://127.0.0.1:99999/ read to-url "http://[::1" read to-url "http://exa mple/"]
----
[none none none]
[none none]
none
[none none none none]
Z

check redirects <<'Z'
probe read @HTTP@/redirect
probe read @HTTP@/chain/20
probe read @HTTP@/chain/21
probe read @HTTP@/loop
probe read rejoin [@HTTP@/to?url= @HTTPS@/text]
----
"hello^M^/world^/"
"end of chain"
none
none
none
Z

# what reaches the server: the path with its query, the user agent, no
# credentials from a user name and password in the url, and spaces, line
# breaks and bytes past ASCII escaped (a line break never splits the
# request line)
check request <<'Z'
print read @HTTP@/echo?a=1&b=two
print read http://user:secret@127.0.0.1:@PORT@/echo/with-user
print read http://user@127.0.0.1:@PORT@/echo/user-alone
print read to-url "http://127.0.0.1:@PORT@/echo/a b/é"
print read to-url "http://127.0.0.1:@PORT@/echo/line^M^/X-Injected: 1"
----
GET /echo?a=1&b=two HTTP/1.1
Host: 127.0.0.1:@PORT@
User-Agent: ZORVA2-clone/1.0
Accept: */*

GET /echo/with-user HTTP/1.1
Host: 127.0.0.1:@PORT@
User-Agent: ZORVA2-clone/1.0
Accept: */*

GET /echo/user-alone HTTP/1.1
Host: 127.0.0.1:@PORT@
User-Agent: ZORVA2-clone/1.0
Accept: */*

GET /echo/a%20b/%C3%A9 HTTP/1.1
Host: 127.0.0.1:@PORT@
User-Agent: ZORVA2-clone/1.0
Accept: */*

GET /echo/line%0D%0AX-Injected:%201 HTTP/1.1
Host: 127.0.0.1:@PORT@
User-Agent: ZORVA2-clone/1.0
Accept: */*

Z

# a proxy named in the environment is asked for the url (the peer plays
# one: the name it is asked for is never looked up)
http_proxy=$http check proxy <<'Z'
print read http://zorva.invalid/echo/through-proxy
----
GET http://zorva.invalid/echo/through-proxy HTTP/1.1
Host: zorva.invalid
User-Agent: ZORVA2-clone/1.0
Accept: */*
Proxy-Connection: Keep-Alive

Z

# only http and https are spoken: other schemes read nothing, local files
# included, and never reach a server; ftp, pop and imap urls are not the
# HTTP client's; write to an http url sends nothing
printf 'secret\n' > local.txt
check schemes <<Z
probe read file://$work/local.txt
probe read/binary FILE://$work/local.txt
probe read dict://127.0.0.1:@PORT@/dict-probe
probe read gopher://127.0.0.1:@PORT@/gopher-probe
probe read to-url "telnet://127.0.0.1:@PORT@/"
probe reduce [read ftp://127.0.0.1:@PORT@/ftp-probe read FTP://127.0.0.1:@PORT@/ftp-probe]
probe reduce [read Pop://127.0.0.1:@PORT@/pop-probe read imap://127.0.0.1:@PORT@/imap-probe]
probe read [scheme: 'http host: "127.0.0.1" port-id: @PORT@ target: %text]
probe write http://127.0.0.1:@PORT@/write-probe "sent?"
----
none
none
none
none
none
[none none]
[none none]
"hello^M^/world^/"
none
Z
if grep -q probe plain.port.log; then
    echo "FAIL a url of another scheme, or a write, reached the server"
    fails=$((fails + 1))
fi

# Large bodies, with a length and chunked, arrive whole.
/usr/bin/python3 -c '
import sys
unit = bytes(range(32, 127))
n = 20000000
sys.stdout.buffer.write((unit * (n // len(unit) + 1))[:n])' > want.bin
check large <<'Z'
write/binary %got.bin read/binary @HTTP@/big?n=20000000
write/binary %got-chunked.bin read/binary @HTTP@/bigchunked?n=20000000
x: read @HTTP@/big?n=20000000
probe reduce [length? x copy/part x 5 copy skip x 19999995]
----
[20000000 { !"#$} "9:;<="]
Z
for f in got.bin got-chunked.bin; do
    if ! cmp -s want.bin "$f"; then
        echo "FAIL the large body $f differs from what was sent"
        fails=$((fails + 1))
    fi
done

# HTTPS: the certificate checked against the authority named by
# SSL_CERT_FILE, refused without it or for another host name; a redirect
# never leads from https to plain http.
export SSL_CERT_FILE=$work/ca.pem
check secure <<'Z'
probe read @HTTPS@/text
probe (read/binary @HTTPS@/bytes) = read/binary @HTTP@/bytes
probe read/lines @HTTPS@/lines
probe read @HTTPS@/status/404
probe read @HTTPS@/redirect
probe read rejoin [@HTTP@/to?url= @HTTPS@/text]
probe read rejoin [@HTTPS@/to?url= @HTTP@/from-secure]
probe read rejoin [@HTTPS@/to?url= @HTTPS@/redirect]
probe read replace copy @HTTPS@/text "localhost" "127.0.0.1"
probe read replace copy @HTTPS@/text "https" "http"
----
"hello^M^/world^/"
true
["a" "b" "" "c"]
"page 404"
"hello^M^/world^/"
"hello^M^/world^/"
none
"hello^M^/world^/"
none
none
Z
if grep -q from-secure plain.port.log; then
    echo "FAIL a redirect from https reached the plain http server"
    fails=$((fails + 1))
fi
SSL_CERT_FILE=$work/other-ca.pem check other-authority <<'Z'
probe read @HTTPS@/text
----
none
Z
unset SSL_CERT_FILE
check no-authority <<'Z'
probe read @HTTPS@/text
probe read rejoin [@HTTP@/to?url= @HTTPS@/text]
----
none
none
Z

# No descriptor stays open after reads that succeed or fail.
check descriptors <<'Z'
open-count: does [length? read %/proc/self/fd/]
before: open-count
loop 20 [
    read @HTTP@/text read @HTTP@/loop read @HTTP@/cut read @HTTP@/empty
    read @HTTPS@/text read http://127.0.0.1:@CLOSED@/
]
probe open-count - before
----
0
Z

wait "$silent"
read -r got took < silent.result
if [ "$got" != none ] || [ "$took" -lt 14 ] || [ "$took" -gt 25 ]; then
    echo "FAIL a server that never answers: [$got] after $took s (want none after 15 s)"
    fails=$((fails + 1))
fi

finish
