#!/bin/sh
# Formats the manual page with every groff warning turned on; any warning,
# or a missing section, fails. Exit 77 (skipped) when groff is not installed.
set -u
page="$1"
if ! command -v groff >/dev/null 2>&1; then
    echo "groff is not installed (Debian package groff-base): the manual page is not checked"
    exit 77
fi
[ -r "$page" ] || { echo "no manual page at $page"; exit 1; }

warnings=$(LC_ALL=C.UTF-8 groff -ww -man -Tutf8 "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
    echo "groff warns about $page:"
    echo "$warnings"
    exit 1
fi
# man-db's own run (preconv, tbl, groff) where it is installed.
if command -v man >/dev/null 2>&1; then
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "man --warnings complains about $page:"
        echo "$warnings"
        exit 1
    fi
fi
status=0
for section in NAME SYNOPSIS DESCRIPTION OPTIONS THEMES KEYS ENVIRONMENT FILES "EXIT STATUS" DIAGNOSTICS "SEE ALSO"; do
    if ! grep -qx "\.SH \"\{0,1\}$section\"\{0,1\}" "$page"; then
        echo "section $section is missing from $page"
        status=1
    fi
done
[ $status -eq 0 ] && echo "$page: formats without warnings, all sections present"
exit $status
