#!/bin/sh
# include_probe.sh COMPILER SOURCE_DIR ALLOWED FORBIDDEN DIRS
# Compiles a file that includes ALLOWED, then FORBIDDEN, with a library's
# include directories (DIRS, separated by ';'). Passes when the compiler finds
# ALLOWED and stops at FORBIDDEN, not found, and FORBIDDEN is a header of the
# source tree: a probe of a header that was renamed or removed proves nothing.
cxx=$1
src=$2
allowed=$3
forbidden=$4
dirs=$5
if [ ! -f "$src/$forbidden" ]; then
    echo "FAIL: $forbidden is not in the source tree; the probe must name a header that is there"
    exit 1
fi
set --
IFS=';'
for dir in $dirs; do
    set -- "$@" "-I$dir"
done
unset IFS
out=$(printf '#include "%s"\n#include "%s"\n' "$allowed" "$forbidden" |
    "$cxx" -std=c++20 -fsyntax-only "$@" -x c++ - 2>&1)
errors=$(printf '%s\n' "$out" | grep -c 'error:')
if [ "$errors" -eq 1 ] && printf '%s\n' "$out" | grep -qF "fatal error: $forbidden: No such file"; then
    echo "ok: $allowed found, $forbidden not"
    exit 0
fi
printf '%s\n' "$out"
echo "FAIL: expected the one error to be that $forbidden is not found"
exit 1
