# Shared set-up of the command-line tests, sourced with the interpreter's
# path as the test's first argument: `bin`, the banner line, a failure
# count, and a work directory removed when the test ends.
set -u
bin=$(realpath "$1")
fails=0
banner="ZORVA 2 clone -- 2.7.8.3.1 (demo26-2026-11-14)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints the closing line and gives the test's status.
finish() {
    echo "$((fails == 0 ? 1 : 0)) passed, $fails failed"
    [ $fails -eq 0 ]
}
