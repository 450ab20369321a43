#!/bin/sh
# build_package.sh TARBALL DIR [OPTION]...
# Builds the Debian package from the release tarball alone, as a maintainer
# would: unpacks it in DIR, puts beside it the .orig.tar.gz dpkg-source
# takes, and runs dpkg-buildpackage -us -uc with the OPTIONs there. Its log
# is DIR/build.log, whose end is shown if it fails. Prints the .changes.
set -u
tarball="$1"
dir="$2"
shift 2
name=$(basename "$tarball" .tar.gz)  # huemark-VERSION
version=${name#huemark-}
rm -rf "$dir"
mkdir -p "$dir" || exit 1
cp "$tarball" "$dir/huemark_$version.orig.tar.gz" || exit 1
tar -xzf "$tarball" -C "$dir" || exit 1
log="$dir/build.log"
if ! (cd "$dir/$name" && dpkg-buildpackage -us -uc "$@") >"$log" 2>&1; then
    tail -n 80 "$log"
    echo "dpkg-buildpackage $* failed in $dir/$name; its log: $log"
    exit 1
fi
set -- "$dir"/huemark_*.changes
[ $# -eq 1 ] && [ -f "$1" ] || { echo "dpkg-buildpackage made no single .changes in $dir:" "$@"; exit 1; }
echo "$1"
