#!/bin/sh
# The version is written once, in project(VERSION) of CMakeLists.txt, and
# every place that shows it agrees: --version, the manual page,
# the Debian changelog and the package.
set -u
source="$1"
build="$2"
binary="$3"
deb="$4"
revision="$5"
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
if [ -z "${SOURCE_DATE_EPOCH-}" ]; then
    released=$(date -u -d "@$(dpkg-parsechangelog -l "$build/packaging/changelog.Debian" -STimestamp)" +%Y-%m-%d)
    echo "$th" | grep -Fq " $released " || fail "the manual page is dated \"$th\", the changelog's first entry $released"
fi
for page in "$build/huemark.1" "$build/packaged/huemark.1"; do
    grep -n '@[A-Z_]*@' "$page" && fail "$page keeps a placeholder"
done

# The Debian changelog and the package.
entry=$(head -n 1 "$build/packaging/changelog.Debian")
case "$entry" in
    "huemark ($version-$revision) "*) ;;
    *) fail "the changelog's first entry is \"$entry\", not $version-$revision" ;;
esac
packaged=$(dpkg-deb -f "$deb" Version)
[ "$packaged" = "$version-$revision" ] || fail "the package's version is \"$packaged\", not $version-$revision"

# Nowhere else is the version written by hand.
if files=$(git -C "$source" ls-files 2>/dev/null) && [ -n "$files" ]; then :; else
    files=$(cd "$source" && find . -path './build*' -prune -o -path ./.git -prune -o -type f -print)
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

[ $status -eq 0 ] && echo "version $version: --version, manual page, changelog and package agree; written once"
exit $status
