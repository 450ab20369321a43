#!/bin/sh
# Two clean builds of the package with the same SOURCE_DATE_EPOCH, from two
# copies of the source in different places, built in differently named
# directories, must give the same bytes.
#   tests/packaging/check_reproducible.sh [SOURCE_DIR]
set -u
source=$(cd "${1:-$(dirname "$0")/../..}" && pwd) || exit 1
work=$(mktemp -d "${TMPDIR:-/tmp}/huemark-repro-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-1700000000}"
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

# The source as it stands, without build directories or the repository.
copy() {
    mkdir -p "$1"
    (cd "$source" && tar --exclude='./build*' --exclude=./.git -cf - .) | (cd "$1" && tar -xf -)
}

build() {  # SOURCE BUILD: configure, build the program and its pages, package
    log="$2.log"
    if ! { cmake -S "$1" -B "$2" -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
           cmake --build "$2" --target huemark_packaged huemark_docs -j "$jobs" &&
           (cd "$2" && cpack -G DEB); } >"$log" 2>&1; then
        cat "$log"
        echo "the build in $2 failed"
        exit 1
    fi
    set -- "$2"/package/huemark_*.deb
    [ -f "$1" ] || { echo "no package in $2/package"; exit 1; }
    echo "$1"
}

copy "$work/one/src"
copy "$work/two/elsewhere/huemark"
first=$(build "$work/one/src" "$work/one/src/build") || { echo "$first"; exit 1; }
second=$(build "$work/two/elsewhere/huemark" "$work/two/out") || { echo "$second"; exit 1; }

sha256sum "$first" "$second"
if cmp -s "$first" "$second"; then
    echo "reproducible: two builds with SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH give the same package"
    exit 0
fi
echo "the two packages differ"
for deb in "$first" "$second"; do
    mkdir -p "$deb.ar" "$deb.files" && (cd "$deb.ar" && ar x "$deb") && dpkg-deb -x "$deb" "$deb.files"
done
for member in $(cd "$first.ar" && ls); do
    cmp -s "$first.ar/$member" "$second.ar/$member" || echo "member $member differs"
done
diff -r "$first.files" "$second.files"
exit 1
