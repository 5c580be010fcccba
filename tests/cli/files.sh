#!/usr/bin/env bash
# Whole files and directories from scripts, in a temporary directory made
# here: reading and writing with their refinements, listings, missing
# files, directories named as files, names with spaces and other bytes,
# the direct file-system natives, and files the interpreter may not read
# or write (run as an unprivileged user: root ignores permission bits).
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
cd "$work"
printf 'a\r\nb\n\nc' > crlf.txt
: > empty.txt
printf 'x' > 'with space é.txt'
mkdir sub
cat > files.z <<'Z'
probe read/lines %crlf.txt
probe reduce [length? read %crlf.txt to-binary read %crlf.txt]
probe read/binary/part %crlf.txt 3
probe (read/part %crlf.txt 100) = read %crlf.txt
probe reduce [read %empty.txt read/lines %empty.txt read/binary %empty.txt]
probe read %missing.txt
probe sort read %./
probe sort read %sub/
probe read/lines %./sub/../crlf.txt
e: disarm try [read %sub]
probe reduce [e/id last parse/all e/arg1 "/"]
probe read to-file "with space é.txt"
probe read to-file "a^@b"
probe write to-file "a^@b" "x"
probe write %w.txt [1 2]
probe read %w.txt
write/lines %w.txt [1 "two"]
write/append %w.txt next "xy"
probe read %w.txt
write/lines %w.txt 3
probe read %w.txt
write/part %w.txt "abcdef" 3
probe read %w.txt
write %w.txt next #{0102}
probe read/binary %w.txt
probe write http://example.invalid/ "x"
probe reduce [exists? %w.txt exists? %nope exists? http://x size? %w.txt size? %nope]
probe reduce [dir? %sub dir? %sub/ dir? %w.txt dir? %nope]
probe make-dir/deep %a/b/c/
probe dir? %a/b/c/
write %r1 "one" write %r2 "two"
probe rename %r1 %r2
probe reduce [read %r1 read %r2]
rename %r1 %r3
probe reduce [exists? %r1 read %r3]
probe delete %r3
probe exists? %r3
probe reduce [split-path %a/b.txt split-path %b.txt split-path "x/y/"]
probe reduce [dirize %a dirize "" dirize http://h dirize %a/]
probe reduce [suffix? %x.tar.gz suffix? %a.b/c suffix? "noext" suffix? http://h/p.html]
probe reduce [to-local-file %/c/a/b to-zorva-file "c:/a/b" to-local-file 5]
probe reduce [clean-path %/a/./b/../c/ clean-path %/.. clean-path %/a//b]
probe (clean-path %x) = join to-file what-dir-now %x
Z
# the working directory is this one: what-dir-now names it
sed -i "s|what-dir-now|\"$work/\"|" files.z
want='["a" "b" "" "c"]
[7 #{610D0A620A0A63}]
#{610D0A}
true
["" [] #{}]
none
[%crlf.txt %empty.txt %files.z %sub/ %with space é.txt]
[]
["a" "b" "" "c"]
[cannot-open "sub"]
"x"
none
none
%w.txt
"[1 2]"
"1^/two^/y"
"3^/"
"abc"
#{0102}
none
[true false true 2 none]
[true true false false]
%a/b/c/
true
%r1
["one" "two"]
[false "one"]
%r3
false
[[%a/ %b.txt] [%./ %b.txt] [%x/y/ %]]
[%a/ "/" http://h/ %a/]
[%.gz none none %.html]
["/c/a/b" %c:/a/b 5]
[%/a/c %/ %/a/b]
true'
got=$("$bin" --no-banner files.z 2>&1)
if [ "$got" != "$want" ]; then
    echo "FAIL files.z"
    diff <(echo "$want") <(echo "$got")
    fails=$((fails + 1))
fi

# do and load of a file resolve it against the script's directory, not the
# working directory; a name holding a NUL byte opens nothing
mkdir -p lib
printf 'zorva []\nprint "included"\n' > lib/inc.z
printf '[1 2]\n' > lib/data.z
printf 'do %%inc.z probe load %%data.z probe attempt [load to-file "inc.z^@x"] probe attempt [do %%./]\n' > lib/run.z
got=$(cd / && "$bin" --no-banner "$work/lib/run.z" 2>&1)
[ "$got" = "included
[1 2]
none
none" ] || { echo "FAIL do and load from the script's directory: [$got]"; fails=$((fails + 1)); }

# change-dir moves the language's current directory from where it is
printf 'change-dir %%lib print what-dir change-dir %%.. print what-dir print attempt [change-dir %%nope] print in-dir %%lib [length? read %%data.z] print what-dir\n' > cd.z
got=$(cd / && "$bin" --no-banner "$work/cd.z" 2>&1)
[ "$got" = "$work/lib/
$work/
none
6
$work/" ] || { echo "FAIL change-dir: [$got]"; fails=$((fails + 1)); }

# files the interpreter may not read or write, as an unprivileged user
if command -v setpriv >/dev/null && [ "$(id -u)" = 0 ]; then
    chmod 755 "$work"
    printf 'secret' > locked.txt
    chmod 000 locked.txt
    mkdir ro && chmod 555 ro
    printf 'probe read %%locked.txt probe write %%ro/new.txt "x" probe exists? %%ro/new.txt\n' > perm.z
    chmod 644 perm.z
    got=$(setpriv --reuid=nobody --regid=nogroup --clear-groups "$bin" --no-banner perm.z 2>&1)
    [ "$got" = "none
none
false" ] || { echo "FAIL unreadable and unwritable: [$got]"; fails=$((fails + 1)); }
    [ "$(cat locked.txt)" = secret ] || { echo "FAIL the locked file changed"; fails=$((fails + 1)); }
fi

finish
