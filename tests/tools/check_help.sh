#!/bin/sh
# check_help.sh TOOL...
# Every tool answers --help (and -h) with its usage on standard output,
# nothing on standard error and status 0, doing nothing else; a wrong
# command line still gets the usage on standard error and status 2.
set -u
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
fail=0
say() { echo "FAIL: $*"; fail=1; }
for tool in "$@"; do
    name=$(basename "$tool")
    for flag in --help -h; do
        (cd "$tmp" && "$tool" "$flag" >"$tmp/out" 2>"$tmp/err")
        status=$?
        [ $status -eq 0 ] || say "$name $flag ends with status $status"
        head -n 1 "$tmp/out" | grep -q "^usage: " || say "$name $flag prints no usage on standard output: $(head -c 200 "$tmp/out")"
        [ ! -s "$tmp/err" ] || say "$name $flag writes on standard error: $(head -c 200 "$tmp/err")"
        [ -z "$(ls -A "$tmp")" ] || [ "$(ls -A "$tmp")" = "$(printf 'err\nout')" ] || say "$name $flag made files: $(ls -A "$tmp")"
    done
    (cd "$tmp" && "$tool" --no-such-option >"$tmp/out" 2>"$tmp/err")
    status=$?
    [ $status -eq 2 ] || say "$name --no-such-option ends with status $status, not 2"
    grep -q "usage: " "$tmp/err" || say "$name --no-such-option prints no usage on standard error"
    [ ! -s "$tmp/out" ] || say "$name --no-such-option writes on standard output"
    rm -f "$tmp/out" "$tmp/err"
done
[ $fail -eq 0 ] && echo ok
exit $fail
