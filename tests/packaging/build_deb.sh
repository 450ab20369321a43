#!/bin/sh
# Builds the Debian package of a build into a directory of its own, for the
# tests that read it.
set -u
cpack="$1"
build="$2"
out="$3"
rm -rf "$out"
mkdir -p "$out" || exit 1
if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
    cat "$out/cpack.log"
    echo "cpack failed"
    exit 1
fi
set -- "$out"/huemark_*.deb
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
    echo "cpack made no single huemark_*.deb in $out:" "$@"
    exit 1
fi
echo "built $1"
