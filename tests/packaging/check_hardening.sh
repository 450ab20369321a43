#!/bin/sh
# The program's ELF headers show the hardening of a release build: a
# position-independent executable, full RELRO (read-only relocations, bound
# at start), no executable stack, the stack protector and fortified calls.
set -u
binary="$1"
readelf="$2"
[ -f "$binary" ] || { echo "no program at $binary"; exit 1; }
status=0
fail() {
    echo "$binary: $*"
    status=1
}
header=$("$readelf" -hW "$binary") || exit 1
dynamic=$("$readelf" -dW "$binary") || exit 1
segments=$("$readelf" -lW "$binary") || exit 1
symbols=$("$readelf" --dyn-syms -W "$binary") || exit 1

echo "$header" | grep -Eq 'Type: +DYN' || fail "not position-independent (ELF type is not DYN)"
echo "$dynamic" | grep -E '\(FLAGS_1\)' | grep -qw PIE || fail "no PIE flag (-pie)"
echo "$segments" | grep -qw GNU_RELRO || fail "no GNU_RELRO segment (-z relro)"
echo "$dynamic" | grep -E '\(FLAGS\)' | grep -qw BIND_NOW || fail "relocations are not bound at start (-z now): partial RELRO only"
echo "$segments" | grep -w GNU_STACK | grep -Eq ' RW +0x' || fail "the stack is executable, or has no GNU_STACK segment"
echo "$symbols" | grep -Eq ' UND __stack_chk_fail(@|$)' || fail "no stack protector (__stack_chk_fail is not called)"
echo "$symbols" | grep -Eq ' UND __[a-z]+_chk(@|$)' || fail "no fortified calls (-D_FORTIFY_SOURCE)"
[ $status -eq 0 ] && echo "$binary: PIE, full RELRO, no executable stack, stack protector, fortified"
exit $status
