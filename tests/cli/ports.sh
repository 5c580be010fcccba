#!/usr/bin/env bash
# File and console ports, in a temporary directory made here: open of each
# spec form and refinement, what copy, insert, read-io, write-io, length?
# and close do on them, the port and state objects' fields, wait on ports,
# the console port through input, ask and confirm, and bad input: specs of
# the wrong shape, closed ports, missing and unwritable files.
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
cd "$work"
printf 'a\r\nb\n\nc' > crlf.txt
printf 'one\ntwo\n' > f.txt

# Standard input holds a script, a line "----", and the output wanted of
# it: runs the script and compares.
check() {
    local name=$1 want got
    local text
    text=$(cat)
    printf '%s\n' "${text%%$'\n'----$'\n'*}" > "$name.z"
    want=${text#*$'\n'----$'\n'}
    got=$("$bin" --no-banner "$name.z" 2>&1 < /dev/null)
    if [ "$got" != "$want" ]; then
        echo "FAIL $name"
        diff <(echo "$want") <(echo "$got")
        fails=$((fails + 1))
    fi
}

check open-file <<'Z'
p: open %f.txt
probe reduce [type? p port? p object? p copy p length? p p/status p/target p/size]
probe reduce [p/scheme p/rts-cts p/__kind integer? p/__sys p/date p/path = what-dir]
s: p/state
probe reduce [s/flags s/misc/2 s/misc/3 = join form what-dir "f.txt" s/tail s/num s/with s/func s/inBuffer]
probe (first s/misc) + 4 = first get in get in open %f.txt 'state 'misc
probe close p
probe reduce [copy p p/state/flags port? insert p "x" read %f.txt]
probe same? p open p
p: open/read %f.txt
probe reduce [copy p copy/part p 2 copy p p/state/flags p/state/num p/state/tail length? p]
probe read/binary open/direct %f.txt
p: open/direct %f.txt
probe reduce [copy/part p 3 copy p copy p length? p]
p: open/seek %f.txt
probe reduce [copy/part p 2 copy/part p 3 copy/part p 9 length? p p/state/flags]
probe copy open/lines/read %crlf.txt
probe copy open/read/binary %f.txt
----
[port! true true "" 8 file %f.txt 8]
[file true file true none true]
[515 3 true 0 2048 "^M^/" 1 ""]
true
none
[none 1024 true "one^/two^/"]
true
["one^/two^/" "on" "one^/two^/" 513 1 1 8]
"one^/two^/"
["one" "^/two^/" "" 0]
[#{6F6E} #{650A74} #{776F0A} 8 524803]
["a" "b" "" "c"]
#{6F6E650A74776F0A}
Z

check write-file <<'Z'
p: open/new %n.txt
probe reduce [p/state/flags port? insert p "hello" port? insert p #"!" port? insert p [1 "two"] p/size length? p]
close p
probe read %n.txt
p: open %n.txt
insert p "HE"
probe reduce [read %n.txt close p p/size]
p: open/write %n.txt
probe p/state/flags
close p
p: open/lines %l.txt
insert p "x" insert p "y^/" write p "z"
close p
probe read/binary %l.txt
p: open/direct %n.txt
b: copy ""
probe reduce [read-io p b 3 copy b read-io p b 100 copy b read-io p b 5 read-io p b 0]
probe reduce [write-io p "XYZ" 2 write-io p "abc" 0 read %n.txt]
write/append %n.txt "+"
probe reduce [read open/read %n.txt size? %n.txt]
probe read open/read/lines %n.txt
----
[523 true true true 15 15]
{hello![1 "two"]}
[{HEllo![1 "two"]} none 15]
514
#{780D0A790A7A0D0A}
[3 "HEl" 12 {HEllo![1 "two"]} 0 0]
[2 0 {HEllo![1 "two"]XY}]
[{HEllo![1 "two"]XY+} 18]
[{HEllo![1 "two"]XY+}]
Z

check specs <<'Z'
probe copy open/read [scheme: 'file target: %f.txt]
probe copy open/read [target: %f.txt]
probe copy open/read rejoin [file:// what-dir "f.txt"]
o: make object! [scheme: 'file target: "f.txt"]
probe copy open/read o
probe port? p: open http://example.invalid/
probe words-of p
probe port? open 12
probe read [scheme: 'file path: %./ target: %f.txt]
probe write [scheme: 'file target: %w.txt] "written"
probe read %w.txt
probe read open/read "w.txt"
probe write [scheme: 'console] "to the console^/"
probe read http://example.invalid/
----
"one^/two^/"
"one^/two^/"
"one^/two^/"
"one^/two^/"
false
[feel spec state data]
false
"one^/two^/"
%w.txt
"written"
"written"
to the console
[scheme: 'console]
none
Z

# open of a missing file: /read alone creates nothing and fails; plain
# open, /write and /new create it
check missing <<'Z'
e: disarm try [open/read %m1.txt]
probe reduce [e/id exists? %m1.txt]
close open %m2.txt close open/write %m3.txt close open/new %m4.txt
close open/read/new %m5.txt
probe reduce [exists? %m2.txt exists? %m3.txt exists? %m4.txt exists? %m5.txt]
e: disarm try [open %./]
probe e/id
probe attempt [open to-file "a^@b"]
probe reduce [close 5 read-io 5 "" 1 write-io 5 "x" 1 query 5 get-modes 5 [no-delay] set-modes 5 []]
p: open %m2.txt
probe reduce [query p get-modes p 'no-delay get-modes p [keep-alive no-delay other] get-modes p 7]
probe set-modes p [no-delay true]
e: disarm try [first p]
probe reduce [e/id e/arg2]
q: make p [] probe reduce [port? q same? q copy q]
----
[cannot-open false]
[true true true true]
cannot-open
none
[none 0 0 none none none]
[none false [keep-alive: false no-delay: false] none]
none
[invalid-action "first"]
[true false]
Z

# spec decoding: what a url gives, with its debug trace
printf '%s\n' "attempt [open ftp://u:pw@host.example:21/dir/f.txt] open [scheme: 'file path: %./ target: %f.txt]" > trace.z
got=$(Z2_SPEC_DEBUG=1 "$bin" --no-banner trace.z 2>&1 >/dev/null)
[ "$got" = "[port] scheme=ftp host=host.example port=21 path='/dir/f.txt' target=''
[port] scheme=file host= port=0 path='./' target='f.txt'" ] || { echo "FAIL spec trace: [$got]"; fails=$((fails + 1)); }

check waits <<'Z'
p: open %f.txt
p/awake: func [port] [print "awake"]
probe same? p wait p
probe same? p wait [p 10]
probe length? wait/all [p 0:00:01 p]
probe wait [0]
probe wait []
----
awake
true
awake
true
awake
awake
2
none
none
Z

# the sound port: a WAV image or a sound object played for its duration
/usr/bin/python3 -c '
import wave
w = wave.open("tone.wav", "wb"); w.setnchannels(2); w.setsampwidth(2); w.setframerate(8000)
w.writeframes(bytes(8000 * 4 // 4)); w.close()'
check sound <<'Z'
s: open sound://
probe reduce [port? s object? s s/scheme s/url s/state]
insert s read/binary %tone.wav
probe reduce [s/state length? s/data]
insert s #{00010203}
probe s/state
insert s make object! [rate: 1000 channels: 1 bits: 8 data: #{0000000000}]
probe s/state
write s make object! [rate: 0 data: #{00}]
probe s/state
probe close s
probe s/state
w: load %tone.wav
probe reduce [w/type w/rate w/channels w/bits w/volume length? w/data]
probe object? load read/binary %tone.wav
----
[true true sound sound:// none]
[250 8000]
250
5
0
none
none
[sound 8000 2 16 0.5 8000]
true
Z

started=$(date +%s%N)
"$bin" --no-banner --do 's: open sound:// insert s read/binary %tone.wav wait s'
waited=$((($(date +%s%N) - started) / 1000000))
[ $waited -ge 250 ] || { echo "FAIL wait on a sound: ${waited} ms"; fails=$((fails + 1)); }

# the console port: input, ask and confirm read standard input a line at
# a time; read-io keeps what it did not take for the next read
got=$(printf 'y\n  Ann  \nline\npw\nabcdef\nrest\n' | "$bin" --no-banner --do '
probe confirm "sure? " probe ask "name? " probe input probe ask/hide "password? "
p: open [scheme: console]
b: copy "" probe reduce [read-io p b 3 copy b copy p copy p input]' 2>&1)
[ "$got" = 'sure? true
name? "Ann"
"line"
password? **
"pw"
[3 "abc" "def^/" "rest^/" none]' ] || { echo "FAIL console: [$got]"; fails=$((fails + 1)); }

# a write that fails (a full device) is none, never success
got=$("$bin" --no-banner --do 'probe write %/dev/full "x" p: open %/dev/full probe insert p "x" probe write-io p "x" 1' 2>&1)
[ "$got" = 'none
none
0' ] || { echo "FAIL full device: [$got]"; fails=$((fails + 1)); }

# sizes past 4 GB are counted in full
truncate -s 5G big.bin
got=$("$bin" --no-banner --do 'p: open %big.bin probe reduce [length? p p/size size? %big.bin] close p' 2>&1)
[ "$got" = '[5368709120 5368709120 5368709120]' ] || { echo "FAIL big file: [$got]"; fails=$((fails + 1)); }
rm -f big.bin

# files the interpreter may not write, as an unprivileged user: open
# fails and the file is left as it was
if command -v setpriv >/dev/null && [ "$(id -u)" = 0 ]; then
    chmod 755 "$work"
    printf 'kept' > ro.txt && chmod 444 ro.txt
    printf 'e: disarm try [open %%ro.txt] probe e/id probe copy open/read %%ro.txt probe insert open/read %%ro.txt "x"\n' > perm.z
    chmod 644 perm.z
    got=$(setpriv --reuid=nobody --regid=nogroup --clear-groups "$bin" --no-banner perm.z 2>&1)
    [ "$got" = 'cannot-open
"kept"
none' ] || { echo "FAIL read-only file: [$got]"; fails=$((fails + 1)); }
    [ "$(cat ro.txt)" = kept ] || { echo "FAIL the read-only file changed"; fails=$((fails + 1)); }
fi

finish
