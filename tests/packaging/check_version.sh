#!/bin/sh
# check_version.sh SOURCE BUILD PROGRAM
# The version is written once, in project(VERSION) of CMakeLists.txt, and
# every place that shows it agrees: --version, the manual page and the first
# entry of debian/changelog, which the package takes its version from.
set -u
source="$1"
build="$2"
binary="$3"
status=0
fail() {
    echo "$*"
    status=1
}

version=$(sed -n 's/^project(huemark VERSION \([0-9][0-9.]*\)[ )].*/\1/p' "$source/CMakeLists.txt")
[ -n "$version" ] || { echo "no project(huemark VERSION ...) in CMakeLists.txt"; exit 1; }

# The title line is made from the same version when the program runs; the
# main menu's whole-run tests read it on the screen.

# --version, in an empty directory: it opens nothing.
empty=$(mktemp -d "${TMPDIR:-/tmp}/huemark-version-XXXXXX") || exit 1
said=$(cd "$empty" && timeout 10 "$binary" --version </dev/null 2>&1)
rmdir "$empty"
case "$said" in
    "huemark $version") ;;
    *) fail "huemark --version says \"$said\", not \"huemark $version\"" ;;
esac

# The manual page: its source leaves version and date to the build.
th=$(head -n 1 "$build/huemark.1")
echo "$th" | grep -Eq "^\.TH HUEMARK 1 [0-9]{4}-[0-9]{2}-[0-9]{2} \"Huemark $version\" \"User Commands\"\$" \
    || fail "the manual page's first line is \"$th\""
grep -q '^\.TH HUEMARK 1 @HUEMARK_DATE@ "Huemark @PROJECT_VERSION@" ' "$source/huemark.1.in" \
    || fail "huemark.1.in's .TH line does not leave the version and date to the build: $(head -n 1 "$source/huemark.1.in")"
# Its date is the changelog's first entry's, as dpkg reads it.
changelog="$source/debian/changelog"
if [ -z "${SOURCE_DATE_EPOCH-}" ]; then
    released=$(date -u -d "@$(dpkg-parsechangelog -l "$changelog" -STimestamp)" +%Y-%m-%d)
    echo "$th" | grep -Fq " $released " || fail "the manual page is dated \"$th\", the changelog's first entry $released"
fi
grep -n '@[A-Z_]*@' "$build/huemark.1" && fail "$build/huemark.1 keeps a placeholder"

# The Debian changelog: the package is VERSION-REVISION, of this version.
packaged=$(dpkg-parsechangelog -l "$changelog" -SVersion)
case "$packaged" in
    "$version"-[0-9]*) ;;
    *) fail "debian/changelog's first entry is $packaged, not of version $version" ;;
esac

# Nowhere else is the version written by hand.
if [ "$(git -C "$source" rev-parse --show-toplevel 2>/dev/null)" = "$source" ]; then
    files=$(git -C "$source" ls-files)
else
    # An unpacked tarball: every file but what its builds made.
    files=$(cd "$source" && find . \( -path "./${build#"$source"/}" -o -path './build*' -o -path './obj-*' \
        -o -path ./debian/.debhelper -o -path ./debian/huemark -o -path ./debian/tmp \) -prune -o -type f -print | sed 's|^\./||')
fi
# A page in the checkout reads as a page: its placeholders are in a .in template.
for page in $(echo "$files" | grep -E '\.[1-9]$'); do
    [ -f "$source/$page" ] && grep -q '@[A-Z_]*@' "$source/$page" \
        && fail "$page in the checkout shows placeholders; the template is named $page.in"
done
literal=$(echo "$version" | sed 's/\./\\./g')
copies=$(cd "$source" && echo "$files" | grep -E '\.(cpp|h|in|cmake|sh|1)$|(^|/)(CMakeLists\.txt|Makefile)$' |
    while read -r f; do [ -f "$f" ] && echo "$f"; done |
    xargs grep -nE "(Huemark|huemark)[ _(]$literal([^0-9]|\$)|VERSION +$literal([^0-9]|\$)|kVersion.*\"$literal\"" |
    grep -v '^CMakeLists.txt:[0-9]*:project(huemark VERSION ')
[ -z "$copies" ] || fail "the version is written by hand here too:
$copies"

[ $status -eq 0 ] && echo "version $version: --version, manual page and debian/changelog agree; written once"
exit $status
