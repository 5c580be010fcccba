#!/usr/bin/env bash
# The mail clients against SMTP, POP3 and IMAP servers started here on
# loopback (aiosmtpd, and small POP3 and IMAP servers of the test's own
# over one store): messages sent through an SMTP port arrive with their
# envelope and text and read back through POP and IMAP; authentication
# with AUTH PLAIN and the AUTH LOGIN fallback; mailboxes with dot lines,
# lines longer than any buffer, text that looks like a tagged reply, and
# names sent as literals; failures; and arguments trying to smuggle
# commands in, which send nothing.
here=$(realpath "$(dirname "${BASH_SOURCE[0]}")")
source "$here/lib/common.sh"
cd "$work"
peers=()
trap 'kill "${peers[@]}" 2>/dev/null; rm -rf "$work"' EXIT

mkdir -p store/alice store/alice.empty "store/alice.boîte" store2
printf 'Subject: one\n\nbody one\n' > store/alice/1
{
    printf 'Subject: two\n\n..\n.hidden\na3 OK done\n'
    head -c 20000 /dev/zero | tr '\0' x
    printf '\nend\n'
} > store/alice/2
printf 'Subject: three\n\nthree' > store/alice/3
printf 'Subject: box\n\nin the box\n' > "store/alice.boîte/1"

# Starts the servers of a mode; their ports in the variables named next.
start_peer() {
    local fifo=$work/peer.$1
    mkfifo "$fifo"
    /usr/bin/python3 "$here/lib/mail_peer.py" "$work/$2" "$work/$1.log" "$1" "$work/cert.pem" "$work/key.pem" > "$fifo" 2>/dev/null &
    peers+=($!)
    read -r "$3" "$4" "$5" "${6:-_}" < "$fifo"
}
start_peer plain store smtp pop imap
start_peer login-only store2 smtp2 pop2 imap2
mkdir -p store3 store4/alice
start_peer script store3 smtp3 pop3 imap3
printf 'Subject: over tls\n\nsecret\n' > store4/alice/1
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost \
    -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout key.pem -out cert.pem 2>/dev/null
start_peer tls store4 smtps pops imaps starttls

# Standard input holds a script, a line "----", and the output wanted of it.
check() {
    local name=$1 text want got
    text=$(cat)
    printf '%s\n' "${text%%$'\n'----$'\n'*}" > "$name.z"
    want=${text#*$'\n'----$'\n'}
    got=$(env ${check_env:-} "$bin" --no-banner "$name.z" "$smtp" "$pop" "$imap" "$smtp2" "$smtp3" \
        "$pop3" "$imap3" "$pops" "$imaps" "$smtps" "$starttls" 2>&1 < /dev/null)
    if [ "$got" != "$want" ]; then
        echo "FAIL $name"
        diff <(echo "$want") <(echo "$got")
        fails=$((fails + 1))
    fi
}
prelude='args: system/options/args
at: func [scheme n who path] [to-url rejoin [scheme "://" who "@127.0.0.1:" pick args n path]]
alice: "alice:s3cret%20word"
flat: func [m] [replace/all replace/all copy m newline "|" "^M" "~"]
shown: func [box] [either block? box [collect [foreach m box [keep either 100 < length? m [length? m] [flat m]]]] [box]]'

check fetch <<Z
$prelude
probe shown read at "pop" 2 alice ""
probe shown read at "imap" 3 alice ""
probe shown read at "imap" 3 alice "/INBOX"
probe read at "imap" 3 alice "/empty"
probe shown read at "imap" 3 alice "/bo%C3%AEte"
probe read at "imap" 3 alice "/missing"
probe read at "pop" 2 "alice:wrong" ""
probe read at "imap" 3 "alice:wrong" ""
probe read to-url rejoin ["pop://127.0.0.1:" pick args 2]
probe read at "pop" 2 "bob:pw" ""
probe read at "imap" 3 "bob:pw" ""
probe read pop://alice:x@127.0.0.1:1
probe length? read compose [scheme: 'pop host: "127.0.0.1" port-id: (to-integer pick args 2) user: "alice" pass: "s3cret word"]
probe length? read compose [scheme: 'imap host: "127.0.0.1" port-id: (to-integer pick args 3) user: "alice" pass: "s3cret word" target: "empty"]
----
["Subject: one||body one" 20040 "Subject: three||three"]
["Subject: one||body one|" 20041 "Subject: three||three"]
["Subject: one||body one|" 20041 "Subject: three||three"]
[]
["Subject: box||in the box|"]
none
none
none
none
[]
[]
none
3
0
Z

check send <<Z
$prelude
p: open compose [scheme: 'esmtp host: "127.0.0.1" port-id: (to-integer pick args 1) user: "alice" pass: "s3cret word"]
probe reduce [p/scheme p/host p/port-id p/user p/__sock]
probe shown insert p ["me@here.dom" [bob@there.dom] "Subject: hi^/^/.x^/body"]
probe p/__sock > 0
insert p [me@here.dom ["bob@there.dom" "alice@there.dom"] "Subject: again^/^/two"]
close p
probe p/__sock
probe shown read at "pop" 2 "bob:pw" ""
probe shown read at "imap" 3 "bob:pw" ""
q: open compose [scheme: 'smtp host: "127.0.0.1" port-id: (to-integer pick args 4) user: "alice" pass: "s3cret word"]
insert q ["me@here.dom" "bob@there.dom" "Subject: login"]
close q
e: disarm try [insert q "no"] probe reduce [e/id e/arg1]
e: disarm try [insert q [1 2]] probe e/id
r: open compose [scheme: 'esmtp host: "127.0.0.1" port-id: (to-integer pick args 1) user: "alice" pass: "wrong"]
e: disarm try [insert r ["me@here.dom" [bob@there.dom] "x"]] probe reduce [e/id e/arg1 find form e/arg1 "wrong"]
r: open [scheme: 'esmtp host: "127.0.0.1" port-id: 1]
e: disarm try [insert r ["me@here.dom" [bob@there.dom] "x"]] probe reduce [e/id e/arg1]
r: open compose [scheme: 'esmtp host: "127.0.0.1" port-id: (to-integer pick args 1)]
e: disarm try [insert r ["" [bob@there.dom] "x"]] probe e/id
probe object? open [scheme: 'nntp host: "x"]
----
[esmtp "127.0.0.1" $smtp "alice" -1]
["me@here.dom" bob@there.dom "Subject: hi||.x|body"]
true
-1
["Subject: hi||.x|body" "Subject: again||two"]
["Subject: hi~|~|.x~|body~|" "Subject: again~|~|two~|"]
[invalid-arg smtp message]
invalid-arg
[cannot-open "127.0.0.1" none]
[cannot-open "127.0.0.1"]
cannot-open
true
Z

/usr/bin/python3 - "$work" <<'PY' || fails=$((fails + 1))
import json, sys
work = sys.argv[1]
got = [json.loads(l) for l in open(work + "/store/received.jsonl")]
want = [
    {"from": "me@here.dom", "to": ["bob@there.dom"], "data": "Subject: hi\r\n\r\n.x\r\nbody\r\n"},
    {"from": "me@here.dom", "to": ["bob@there.dom", "alice@there.dom"],
     "data": "Subject: again\r\n\r\ntwo\r\n"},
]
if got != want:
    print("FAIL received", got)
    sys.exit(1)
log = open(work + "/plain.log").read()
if log.count("SMTP EHLO") != 2 or "SMTP AUTH PLAIN" not in log:
    print("FAIL the first port did not keep one session, or did not use AUTH PLAIN")
    sys.exit(1)
log2 = open(work + "/login-only.log").read()
if "SMTP AUTH LOGIN" not in log2 or "SMTP DATA" not in log2:
    print("FAIL no AUTH LOGIN fallback")
    sys.exit(1)
PY

# Every command-ending byte in every argument: nothing reaches a server.
before=$(cat ./*.log | wc -l)
received=$(cat store/received.jsonl | wc -l)
check injection <<Z
$prelude
foreach who ["alice%0D%0ADELE 1:x" "alice:x%0AQUIT" "alice:x%00" "al%0Dice:pw"] [
    probe reduce [read at "pop" 2 who "" read at "imap" 3 who "" read at "imap" 3 alice "/INBOX%0D%0Aa9 DELETE INBOX"]
]
spec: compose [scheme: 'esmtp host: "127.0.0.1" port-id: (to-integer pick args 1)]
foreach message [
    ["me@here.dom^M^/RCPT TO:<x@y>" [bob@there.dom] "x"]
    ["me@here.dom" ["bob@there.dom^/DATA"] "x"]
    ["me@here.dom" "bob@there.dom^@" "x"]
] [
    p: open spec
    probe reduce [select disarm try [insert p message] 'id p/__sock]
]
p: open append copy spec [user: "alice^M^/" pass: "s3cret word"]
probe select disarm try [insert p ["me@here.dom" [bob@there.dom] "x"]] 'id
----
[none none none]
[none none none]
[none none none]
[none none none]
[cannot-open -1]
[cannot-open -1]
[cannot-open -1]
cannot-open
Z
after=$(cat ./*.log | wc -l)
if [ "$before" != "$after" ] || [ "$received" != "$(cat store/received.jsonl | wc -l)" ]; then
    echo "FAIL an argument with a line break reached a server"
    fails=$((fails + 1))
fi
# send, resend and import-email of the protocol script, through the SMTP port.
check script <<Z
$prelude
system/schemes/default/host: "127.0.0.1"
system/schemes/esmtp/port-id: to-integer pick args 5
system/user/email: ann@x.com
send bob@there.dom "Hello Bob^/second line"
send/only/subject [bob@there.dom alice@there.dom] "to both" "Both"
send [bob@there.dom alice@there.dom] "each"
send/attach/subject bob@there.dom "with a file" reduce ["a.txt" #{010203}] "Files"
resend alice@there.dom me@here.dom "Subject: re^/^/again"
box: read at "pop" 6 "bob:pw" ""
probe length? box
foreach m box [
    m: import-email m
    probe reduce [m/From m/To m/Subject date? m/Date m/X-ZORVA]
]
m: import-email last box
probe reduce [m/MIME-Version to-logic find m/Content-Type "multipart/mixed" to-logic find m/content "AQID"]
probe length? read at "imap" 7 "alice:s3cret%20word" ""
e: disarm try [send/subject bob@there.dom "x" "bad^/Bcc: evil@x.dom"] probe e/id
e: disarm try [send/header bob@there.dom "x" make system/standard/email [Cc: "a@b.c^M^/RCPT TO:<x@y.z>"]] probe e/id
e: disarm try [send ["bob@there.dom^/DATA"] "x"] probe e/id
probe length? read at "pop" 6 "bob:pw" ""
----
4
[ann@x.com [bob@there.dom] "Hello Bob" true "ZORVA 2.7.8.3.1"]
[ann@x.com [bob@there.dom alice@there.dom] "Both" true "ZORVA 2.7.8.3.1"]
[ann@x.com [bob@there.dom] "each" true "ZORVA 2.7.8.3.1"]
[ann@x.com [bob@there.dom] "Files" true "ZORVA 2.7.8.3.1"]
["1.0" true true]
3
message
message
message
4
Z
# TLS: pops and imaps urls, an smtps port and STARTTLS, trusted through
# SSL_CERT_FILE; without it the certificate is refused and nothing is read.
check_env="SSL_CERT_FILE=$work/cert.pem"
check tls <<Z
$prelude
probe shown read at "pops" 8 alice ""
probe shown read at "imaps" 9 alice ""
p: open compose [scheme: 'smtps host: "127.0.0.1" port-id: (to-integer pick args 10) user: "alice" pass: "s3cret word"]
probe shown insert p ["me@here.dom" [bob@there.dom] "Subject: smtps"]
close p
p: open compose [scheme: 'esmtp host: "127.0.0.1" port-id: (to-integer pick args 11) user: "alice" pass: "s3cret word" starttls: true]
probe shown insert p ["me@here.dom" [bob@there.dom] "Subject: starttls"]
close p
probe shown read at "imaps" 9 "bob:pw" ""
p: open compose [scheme: 'esmtp host: "127.0.0.1" port-id: (to-integer pick args 1) user: "alice" pass: "s3cret word" starttls: true]
e: disarm try [insert p ["me@here.dom" [bob@there.dom] "x"]] probe reduce [e/id e/arg1]
p: open [scheme: 'smtps host: "127.0.0.1"] probe p/port-id
----
["Subject: over tls||secret"]
["Subject: over tls||secret|"]
["me@here.dom" bob@there.dom "Subject: smtps"]
["me@here.dom" bob@there.dom "Subject: starttls"]
["Subject: smtps~|" "Subject: starttls~|"]
[cannot-open "127.0.0.1 (the server offers no STARTTLS)"]
465
Z
check_env="SSL_CERT_FILE=$work/none.pem SSL_CERT_DIR=$work"
check untrusted <<Z
$prelude
probe read at "pops" 8 alice ""
probe read at "imaps" 9 alice ""
p: open compose [scheme: 'smtps host: "127.0.0.1" port-id: (to-integer pick args 10) user: "alice" pass: "s3cret word"]
e: disarm try [insert p ["me@here.dom" [bob@there.dom] "x"]] probe e/id
----
none
none
cannot-open
Z
finish
