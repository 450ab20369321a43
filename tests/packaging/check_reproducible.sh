#!/bin/sh
# check_reproducible.sh TARBALL FIRST.changes WORK
# Builds the package again from the same release tarball, in WORK, in a
# folder of another name and depth, under another umask and time zone,
# with DEB_BUILD_OPTIONS=nocheck and the nocheck profile (so without the
# tests or what they build with), and checks that every .deb of the first
# build, made with the tests, comes out byte for byte the same.
set -u
tarball="$1"
first="$2"
work="$3"
here=$(cd "$(dirname "$0")" && pwd)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
second=$(umask 0002 && TZ=Pacific/Kiritimati DEB_BUILD_OPTIONS=nocheck \
    sh "$here/build_package.sh" "$tarball" "$work/a/much/deeper/place" -b -Pnocheck -J"$jobs") ||
    { echo "$second"; exit 1; }
status=0
for deb in $(sed -n 's/^ [0-9a-f]\{64\} [0-9]* \(.*\.deb\)$/\1/p' "$first"); do
    one="$(dirname "$first")/$deb"
    two="$(dirname "$second")/$deb"
    if [ ! -f "$two" ]; then
        echo "the nocheck build made no $deb"
        status=1
    elif cmp -s "$one" "$two"; then
        echo "reproducible: $deb, $(sha256sum "$one" | cut -c1-16)..., the same from both builds"
    else
        echo "$deb differs between the two builds"
        status=1
        for d in "$one" "$two"; do
            mkdir -p "$d.ar" "$d.files" && (cd "$d.ar" && ar x "$d") && dpkg-deb -x "$d" "$d.files"
        done
        for member in $(cd "$one.ar" && ls); do
            cmp -s "$one.ar/$member" "$two.ar/$member" || echo "member $member differs"
        done
        diff -r "$one.files" "$two.files"
    fi
done
[ -n "$(sed -n 's/^ [0-9a-f]\{64\} [0-9]* \(.*\.deb\)$/\1/p' "$first")" ] || { echo "$first names no .deb"; status=1; }
exit $status
