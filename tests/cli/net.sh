#!/usr/bin/env bash
# TCP and UDP ports and name lookup against peers started here on loopback:
# listening and accepting within one script, an echo peer, a refused port,
# peers that send garbage, close mid-reply or never answer, UDP datagrams,
# wait on blocks of ports, socket modes, and descriptors: thousands of
# connections opened and closed leave the count where it started.
here=$(realpath "$(dirname "${BASH_SOURCE[0]}")")
source "$here/lib/common.sh"
cd "$work"
peers=()
trap 'kill "${peers[@]}" 2>/dev/null; rm -rf "$work"' EXIT

# Starts a peer of a kind; its port in the variable named by the second
# argument.
start_peer() {
    local fifo=$work/peer.$1
    mkfifo "$fifo"
    /usr/bin/python3 "$here/lib/net_peer.py" "$1" > "$fifo" &
    peers+=($!)
    read -r "$2" < "$fifo"
}
start_peer echo echo_port
start_peer udp-echo udp_port
start_peer partial partial_port
start_peer garbage garbage_port
start_peer stall stall_port
free_port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')

# Standard input holds a script, a line "----", and the output wanted of it.
check() {
    local name=$1 text want got
    text=$(cat)
    printf '%s\n' "${text%%$'\n'----$'\n'*}" > "$name.z"
    want=${text#*$'\n'----$'\n'}
    got=$("$bin" --no-banner "$name.z" "$echo_port" "$udp_port" "$partial_port" "$garbage_port" "$stall_port" "$free_port" 2>&1 < /dev/null)
    if [ "$got" != "$want" ]; then
        echo "FAIL $name"
        diff <(echo "$want") <(echo "$got")
        fails=$((fails + 1))
    fi
}

check listen <<'Z'
l: open tcp://:0
probe reduce [port? l integer? l/port-id l/port-id = l/local-port l/port-id > 0 l/local-ip l/state/flags l/state/func l/state/with]
c: open join tcp://localhost: l/port-id
probe reduce [c/host c/remote-ip c/remote-port = l/port-id c/state/flags c/state/func c/state/with query c]
s: first l
probe reduce [s/remote-ip s/remote-port = c/local-port s/local-port = l/port-id]
insert c "hello" probe copy s
write s #{0001} probe read c
probe c/state/outBuffer
probe write-io c "abcdef" 3
b: copy #{} probe reduce [read-io s b 10 b]
insert c "xyz" probe reduce [copy/part s 1 copy/part s 5]
l/timeout: 1 t: now/time probe first l
probe reduce [(now/time - t) >= 0:00:01]
close c probe copy s
probe copy s
e: disarm try [first c] probe e/id
p: open/lines join tcp://localhost: l/port-id q: first l
insert p "one" insert p "two^/" probe copy q
close p close q close l
----
[true true true true 0.0.0.0 4719107 6 "^/"]
[127.0.0.1 127.0.0.1 true 524803 3 "^M^/" false]
[127.0.0.1 true true]
"hello"
"^@^A"
#{68656C6C6F}
3
[3 #{616263}]
["x" "yz"]
none
[true]
none
none
invalid-action
"one^M^/two^/"
Z

check peers <<'Z'
args: system/options/args
url: func [n] [to-url join "tcp://127.0.0.1:" pick args n]
p: open/binary url 1
insert p "ping" probe copy p
insert p #{00FF} probe copy p
close p
p: open url 3 probe copy p probe copy p probe p/state/flags
p: open/binary url 4 all-bytes: copy #{} while [b: attempt [copy p]] [append all-bytes b]
probe length? all-bytes
p: open url 5 p/timeout: 0:00:00.5
e: disarm try [copy p] probe e/id
probe copy/part p 10
b: copy "" probe read-io p b 10
close p
e: disarm try [open url 6] probe reduce [e/id e/arg2]
e: disarm try [open tcp://no.such.host.invalid:80] probe reduce [e/id e/arg2]
u: open to-url join "udp://127.0.0.1:" pick args 2
probe reduce [port? u u/state/flags u/state/func u/remote-ip u/local-port]
insert u "datagram" probe copy u
probe u/state/outBuffer
close u
r: open udp://:0
probe reduce [r/port-id > 0 r/local-port = r/port-id r/local-ip]
s: open to-url join "udp://127.0.0.1:" r/port-id
insert s "one" insert s "two" probe reduce [copy r copy r]
insert r "dropped" r/timeout: 0.3 probe copy/part r 9
e: disarm try [open udp://no.such.host.invalid:9] probe e/id
probe reduce [get-modes s 'broadcast set-modes s [broadcast yes] get-modes s [broadcast reuse-addr]]
probe read dns://localhost
probe read dns://127.0.0.1
probe read dns://no.such.host.invalid
probe (read dns://) = read %/proc/sys/kernel/hostname
----
#{70696E67}
#{00FF}
"part"
none
524803
1024
no-data
none
0
[cannot-connect "127.0.0.1"]
[cannot-connect "no.such.host.invalid"]
[true 4719107 4 127.0.0.1 0]
"datagram"
#{646174616772616D}
[true true 0.0.0.0]
["one" "two"]
none
cannot-connect
[false none [broadcast: true reuse-addr: true]]
"127.0.0.1"
"127.0.0.1"
none
false
Z

check waits <<'Z'
l: open tcp://:0
a: open join tcp://localhost: l/port-id sa: first l
b: open join tcp://localhost: l/port-id sb: first l
probe wait [sa sb 0:00:00.2]
l/awake: func [port] [print "listener awake"]
c: open join tcp://localhost: l/port-id
probe same? l wait [sa sb l]
sc: first l
insert b "to b" insert c "to c"
sb/awake: func [port] [print ["b awake:" copy port]]
ready: wait/all [sa sb sc 1]
probe reduce [length? ready same? sb first ready same? sc second ready]
probe copy sc
; many ports, past any fixed limit
ports: copy [] clients: copy []
loop 100 [append clients open join tcp://localhost: l/port-id append ports first l]
insert last clients "last" probe same? last ports wait ports
----
none
listener awake
true
b awake: to b
[2 true true]
"to c"
true
Z

# thousands of connections opened and closed leave the descriptors as
# they were; so do connections a script forgets without closing them
check descriptors <<'Z'
count: does [length? read %/proc/self/fd/]
l: open tcp://:0 url: join tcp://localhost: l/port-id
before: count
loop 10000 [c: open url s: first l close c close s]
probe count - before
e: 0 loop 200 [if error? try [open tcp://localhost:1] [e: e + 1]] probe e
probe count - before
----
0
200
0
Z

# connections dropped without close: their descriptors come back when the
# process runs short of them
printf '%s\n' 'l: open tcp://:0 url: join tcp://localhost: l/port-id loop 3000 [c: open url s: first l] print "served"' > drop.z
got=$(ulimit -n 256; "$bin" --no-banner drop.z 2>&1)
[ "$got" = served ] || { echo "FAIL dropped connections: [$got]"; fails=$((fails + 1)); }

got=$(Z2_PORT_DEBUG=1 "$bin" --no-banner --do 'u: open udp://:0 set-modes u [broadcast: true] set-modes u [broadcast: false]' 2>&1)
[ "$got" = "[port] broadcast=1
[port] broadcast=0" ] || { echo "FAIL broadcast trace: [$got]"; fails=$((fails + 1)); }

finish
