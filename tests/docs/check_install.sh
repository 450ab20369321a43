#!/bin/sh
# Installs the huemark component of a build into a scratch DESTDIR under
# /usr and checks that exactly the program and its manual page arrive there.
set -u
cmake="$1"
build="$2"
page="$3"
dest=$(mktemp -d "${TMPDIR:-/tmp}/huemark-install-XXXXXX") || exit 1
trap 'rm -rf "$dest"' EXIT

if ! DESTDIR="$dest" "$cmake" --install "$build" --prefix /usr --component huemark >"$dest.log" 2>&1; then
    cat "$dest.log"
    rm -f "$dest.log"
    echo "cmake --install failed"
    exit 1
fi
rm -f "$dest.log"

status=0
if [ ! -f "$dest/usr/bin/huemark" ] || [ ! -x "$dest/usr/bin/huemark" ]; then
    echo "usr/bin/huemark is not installed as an executable file"
    status=1
fi
if [ ! -f "$dest/usr/share/man/man1/huemark.1" ]; then
    echo "usr/share/man/man1/huemark.1 is not installed"
    status=1
elif ! cmp -s "$page" "$dest/usr/share/man/man1/huemark.1"; then
    echo "the installed manual page differs from $page"
    status=1
fi
found=$(cd "$dest" && find . -type f | sort | tr '\n' ' ')
if [ "$found" != "./usr/bin/huemark ./usr/share/man/man1/huemark.1 " ]; then
    echo "installed files: $found"
    echo "expected exactly ./usr/bin/huemark ./usr/share/man/man1/huemark.1"
    status=1
fi
[ $status -eq 0 ] && echo "installed: $found"
exit $status
