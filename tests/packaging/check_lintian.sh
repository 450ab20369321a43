#!/bin/sh
# check_lintian.sh DEB NOTES LEVELS
# lintian on the Debian package, at every level (-I --pedantic) when LEVELS
# is "all": no errors, every tag it gives is explained in the lintian section
# of the packaging notes at the level it is given, and every tag explained
# there is still given. With LEVELS "warnings" (a build that is not hardened,
# whose missing hardening lintian notes as information) the same, for the
# warnings alone. Exit 77 (skipped) without lintian.
set -u
deb="$1"
notes="$2"
levels="$3"
if ! command -v lintian >/dev/null 2>&1; then
    echo "lintian is not installed (Debian package lintian): the package is not checked"
    exit 77
fi
if [ "$levels" = all ]; then
    out=$(lintian -I --pedantic "$deb" 2>&1)
else
    out=$(lintian "$deb" 2>&1)
fi
code=$?
printf '%s\n' "$out" | grep -E '^[EWIP]: '
status=0
if printf '%s\n' "$out" | grep -q '^E: '; then
    echo "lintian reports errors"
    status=1
elif [ $code -ne 0 ]; then
    printf '%s\n' "$out"
    echo "lintian failed (status $code)"
    status=1
fi
level() {
    case $1 in W) echo warning ;; I) echo info ;; P) echo pedantic ;; *) echo "$1" ;; esac
}
# What lintian gives, "tag level" a line; what the notes explain, the same.
given=$(printf '%s\n' "$out" | sed -n 's/^\([WIP]\): [^:]*: \([a-z0-9-]*\).*/\2 \1/p' | sort -u |
    while read -r tag letter; do echo "$tag $(level "$letter")"; done)
explained=$(sed -n '/^## lintian/,/^## /p' "$notes" |
    sed -n 's/^- `\([a-z0-9-]*\)` (\([a-z]*\)[,)].*/\1 \2/p' | sort -u)
[ "$levels" = all ] || explained=$(printf '%s\n' "$explained" | grep ' warning$')
for line in $(printf '%s\n' "$given" | tr ' ' ':'); do
    printf '%s\n' "$explained" | grep -qx "$(echo "$line" | tr ':' ' ')" ||
        { echo "lintian gives $(echo "$line" | tr ':' ' '), which $notes does not explain at that level"; status=1; }
done
for line in $(printf '%s\n' "$explained" | tr ' ' ':'); do
    printf '%s\n' "$given" | grep -qx "$(echo "$line" | tr ':' ' ')" ||
        { echo "$notes explains $(echo "$line" | tr ':' ' '), which lintian does not give"; status=1; }
done
[ $status -eq 0 ] && echo "lintian: no errors; its tags and the notes in $(basename "$notes") agree"
exit $status
