#!/bin/sh
# lintian on the Debian package: no errors, and every warning it still gives
# is explained in the packaging notes. Exit 77 (skipped) without lintian.
set -u
deb="$1"
notes="$2"
if ! command -v lintian >/dev/null 2>&1; then
    echo "lintian is not installed (Debian package lintian): the package is not checked"
    exit 77
fi
out=$(lintian --display-level ">=warning" "$deb" 2>&1)
code=$?
printf '%s\n' "$out" | grep -E '^[EW]: '
status=0
if printf '%s\n' "$out" | grep -q '^E: '; then
    echo "lintian reports errors"
    status=1
elif [ $code -ne 0 ]; then
    printf '%s\n' "$out"
    echo "lintian failed (status $code)"
    status=1
fi
for tag in $(printf '%s\n' "$out" | sed -n 's/^W: [^:]*: \([a-z0-9-]*\).*/\1/p' | sort -u); do
    if ! grep -Fq "\`$tag\`" "$notes"; then
        echo "lintian warns $tag, which $notes does not explain"
        status=1
    fi
done
[ $status -eq 0 ] && echo "lintian: no errors; every warning explained in $(basename "$notes")"
exit $status
