#!/bin/sh
# check_lintian.sh CHANGES SOURCE
# lintian as the archive runs it, on the .changes and the .dsc and .debs it
# names, at every level (-I --pedantic): any tag fails, and so does an
# override that lintian no longer needs (it says unused-override). Each
# override in SOURCE's debian/source/lintian-overrides and
# debian/huemark.lintian-overrides has its reason in a comment on the line
# above it, and is named in the lintian section of packaging/README.md.
# Exit 77 (skipped) without lintian.
set -u
changes="$1"
source="$2"
notes="$source/packaging/README.md"
if ! command -v lintian >/dev/null 2>&1; then
    echo "lintian is not installed (Debian package lintian): the package is not checked"
    exit 77
fi
status=0
fail() {
    echo "$*"
    status=1
}
# lintian warns on stderr when run as root, as CI runs it; that is no tag.
out=$(lintian -I --pedantic --color never --fail-on error,warning,info,pedantic "$changes" 2>&1)
code=$?
tags=$(printf '%s\n' "$out" | grep -E '^[EWIPXO]: ')
[ -n "$tags" ] && fail "lintian gives:
$tags"
[ $code -ne 0 ] && fail "lintian failed (status $code): $out"

for file in "$source/debian/source/lintian-overrides" "$source/debian/huemark.lintian-overrides"; do
    [ -f "$file" ] || continue
    awk -v file="${file#"$source"/}" '
        /^#/ { reason = 1; next }
        /^[ \t]*$/ { reason = 0; next }
        !reason { print file ": no reason on the line above \"" $0 "\"" }
        { reason = 0 }' "$file" | grep . && status=1
    for tag in $(grep -v '^#' "$file" | sed -n 's/^[^:]*: *\([a-z0-9-]*\).*/\1/p'); do
        sed -n '/^## lintian/,/^## /p' "$notes" | grep -q "^- \`$tag\`" ||
            fail "${file#"$source"/} overrides $tag, which the lintian section of packaging/README.md does not name"
    done
done
[ $status -eq 0 ] && echo "lintian -I --pedantic: no tags on $(basename "$changes") and what it names; every override has its reason"
exit $status
