#!/bin/sh
# include_probe.sh COMPILER ALLOWED FORBIDDEN DIRS
# Compiles a file that includes ALLOWED, then FORBIDDEN, with a library's
# include directories (DIRS, separated by ';'). The test passes when the
# compiler stops at FORBIDDEN, not found, having found ALLOWED.
cxx=$1
allowed=$2
forbidden=$3
dirs=$4
set --
IFS=';'
for dir in $dirs; do
    set -- "$@" "-I$dir"
done
unset IFS
printf '#include "%s"\n#include "%s"\n' "$allowed" "$forbidden" |
    "$cxx" -std=c++20 -fsyntax-only "$@" -x c++ - 2>&1
