#!/bin/sh
# check_deb.sh PACKAGE.deb SOURCE
# The Debian package dpkg-buildpackage made from SOURCE: its control fields
# against debian/control and debian/changelog, its exact file list with
# owners and modes, the content of each file against what it is made from,
# the C++ runtime shared and the program's hardening.
set -u
deb="$1"
source="$2"
here=$(dirname "$0")
work=$(mktemp -d "${TMPDIR:-/tmp}/huemark-deb-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
status=0
fail() {
    echo "$*"
    status=1
}
control() {  # FIELD: as debian/control's source paragraph gives it
    sed -n "/^$1:/{s/^[^:]*: *//p;q}" "$source/debian/control"
}
version=$(dpkg-parsechangelog -l "$source/debian/changelog" -SVersion)
upstream=$(sed -n 's/^project(huemark VERSION \([0-9][0-9.]*\)[ )].*/\1/p' "$source/CMakeLists.txt")
maintainer=$(control Maintainer)
section=$(control Section)
priority=$(control Priority)
homepage=$(control Homepage)
[ "${version%-*}" = "$upstream" ] || fail "the package's version $version is not of project(VERSION) $upstream"

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
expect_field() {
    got=$(field "$1")
    [ "$got" = "$2" ] || fail "field $1 is \"$got\", expected \"$2\""
}
expect_field Package huemark
expect_field Version "$version"
expect_field Architecture "$(dpkg --print-architecture)"
expect_field Maintainer "$maintainer"
expect_field Section "$section"
expect_field Priority "$priority"
if [ -n "$homepage" ]; then
    expect_field Homepage "$homepage"
elif dpkg-deb -f "$deb" | grep -q '^Homepage:'; then
    fail "a Homepage field although none is configured"
fi
case "$(field Maintainer)" in
    *" <"*@*">") ;;
    *) fail "Maintainer has no address" ;;
esac
# The libraries as dpkg-shlibdeps resolves them: versioned, one per library,
# the C++ runtime among them, as Debian links it.
depends=$(field Depends)
for lib in libc6 libncursesw6 libtinfo6 libstdc++6 libgcc-s1; do
    echo "$depends" | tr ',' '\n' | sed 's/^ *//' | grep -q "^$lib (>= [^)]*)\$" \
        || fail "Depends \"$depends\" lacks a versioned $lib"
done
# What QEMU's image formats need is loaded at run time: recommended, never depended on.
[ "$(field Recommends)" = "libnbd0, qemu-utils" ] || fail "Recommends is \"$(field Recommends)\""
echo "$depends" | grep -q 'libnbd\|qemu' && fail "Depends \"$depends\" names libnbd or qemu"

# Files, owners and modes: nothing more, nothing less.
dpkg-deb --fsys-tarfile "$deb" | tar -tvf - | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort -k3 >"$work/list"
cat >"$work/expected" <<LIST
-rwxr-xr-x root/root ./usr/bin/huemark
-rw-r--r-- root/root ./usr/share/bash-completion/completions/huemark
-rw-r--r-- root/root ./usr/share/doc/huemark/changelog.Debian.gz
-rw-r--r-- root/root ./usr/share/doc/huemark/copyright
-rw-r--r-- root/root ./usr/share/fish/vendor_completions.d/huemark.fish
-rw-r--r-- root/root ./usr/share/huemark/themes/blue-screen.theme
-rw-r--r-- root/root ./usr/share/huemark/themes/colorblind-safe.theme
-rw-r--r-- root/root ./usr/share/huemark/themes/factory.theme
-rw-r--r-- root/root ./usr/share/huemark/themes/green-screen.theme
-rw-r--r-- root/root ./usr/share/huemark/themes/high-contrast.theme
-rw-r--r-- root/root ./usr/share/huemark/themes/monochrome.theme
-rw-r--r-- root/root ./usr/share/huemark/themes/paper.theme
-rw-r--r-- root/root ./usr/share/lintian/overrides/huemark
-rw-r--r-- root/root ./usr/share/man/man1/huemark.1.gz
-rw-r--r-- root/root ./usr/share/zsh/vendor-completions/_huemark
LIST
if ! cmp -s "$work/list" "$work/expected"; then
    fail "the package's files are not the expected ones:"
    diff "$work/expected" "$work/list"
fi
dpkg-deb --fsys-tarfile "$deb" | tar -tvf - | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" { print }' >"$work/dirs"
[ -s "$work/dirs" ] && fail "directories not drwxr-xr-x: $(cat "$work/dirs")"

# Contents.
dpkg-deb -x "$deb" "$work/root" || exit 1
doc="$work/root/usr/share/doc/huemark"
cmp -s "$doc/copyright" "$source/debian/copyright" || fail "copyright is not debian/copyright"
gzip -dc "$doc/changelog.Debian.gz" >"$work/changelog" || fail "changelog.Debian.gz is not gzip"
cmp -s "$work/changelog" "$source/debian/changelog" || fail "changelog.Debian.gz is not debian/changelog"
cmp -s "$work/root/usr/share/lintian/overrides/huemark" "$source/debian/huemark.lintian-overrides" ||
    fail "usr/share/lintian/overrides/huemark is not debian/huemark.lintian-overrides"
# The page is its template with the version, the release's date and the
# places under /usr filled in.
date=$(date -u -d "@$(dpkg-parsechangelog -l "$source/debian/changelog" -STimestamp)" +%Y-%m-%d)
sed -e "s|@PROJECT_VERSION@|$upstream|g" -e "s|@HUEMARK_DATE@|$date|g" \
    -e 's|@HUEMARK_COMPLETION_FILE@|/usr/share/bash-completion/completions/huemark|g' \
    -e 's|@HUEMARK_ZSH_COMPLETION_FILE@|/usr/share/zsh/vendor-completions/_huemark|g' \
    -e 's|@HUEMARK_FISH_COMPLETION_FILE@|/usr/share/fish/vendor_completions.d/huemark.fish|g' \
    -e 's|@HUEMARK_THEMES_DIR@|/usr/share/huemark/themes|g' "$source/huemark.1.in" >"$work/expected-page"
gzip -dc "$work/root/usr/share/man/man1/huemark.1.gz" >"$work/page" || fail "the manual page is not gzip"
if ! cmp -s "$work/page" "$work/expected-page"; then
    fail "the packaged manual page is not huemark.1.in filled in for /usr:"
    diff "$work/expected-page" "$work/page" | head -n 20
fi
for pair in "huemark /usr/share/bash-completion/completions/huemark" \
    "_huemark /usr/share/zsh/vendor-completions/_huemark" \
    "huemark.fish /usr/share/fish/vendor_completions.d/huemark.fish"; do
    set -- $pair
    cmp -s "$work/root$2" "$source/completion/$1" || fail "the packaged $2 is not completion/$1"
done
# gzip -n: no name and no time stamp in the headers (bytes 4-7 hold the time).
for gz in "$doc/changelog.Debian.gz" "$work/root/usr/share/man/man1/huemark.1.gz"; do
    header=$(od -An -tx1 -N8 "$gz" | tr -d ' \n')
    [ "$header" = 1f8b080000000000 ] || fail "$(basename "$gz") has a name or time stamp in its header: $header"
done
readelf -S "$work/root/usr/bin/huemark" | grep -q '\.symtab' && fail "usr/bin/huemark is not stripped"
# The C++ runtime is shared, so that an update of it reaches the program.
needed=$(readelf -dW "$work/root/usr/bin/huemark" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
for lib in libstdc++.so.6 libgcc_s.so.1; do
    case " $needed" in
        *" $lib "*) ;;
        *) fail "usr/bin/huemark does not load $lib (it loads: $needed)" ;;
    esac
done
sh "$here/check_hardening.sh" "$work/root/usr/bin/huemark" readelf || status=1

# The copyright is machine-readable and says what LICENSE says.
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright" \
    || fail "copyright has no machine-readable Format line"
holder=$(sed -n 's/^Copyright (c) //p' "$source/LICENSE")
grep -qx "Copyright: $holder" "$doc/copyright" || fail "copyright does not name \"$holder\" as LICENSE does"
grep -qx 'License: Expat' "$doc/copyright" || fail "copyright's Files paragraph is not under License: Expat"
# The license text: the paragraph after "License: Expat" that stands alone,
# its lines unindented and " ." as blank lines; against LICENSE from "Permission".
awk 'standalone && /^ / { line = substr($0, 2); print (line == "." ? "" : line); next }
     standalone { exit }
     /^License: Expat$/ && previous == "" { standalone = 1 }
     { previous = $0 }' "$doc/copyright" >"$work/license"
sed -n '/^Permission/,$p' "$source/LICENSE" >"$work/LICENSE"
if ! [ -s "$work/license" ] || ! cmp -s "$work/license" "$work/LICENSE"; then
    fail "the license text in copyright is not that of LICENSE:"
    diff "$work/LICENSE" "$work/license"
fi

[ $status -eq 0 ] && echo "$(basename "$deb"): fields, files and contents as expected"
exit $status
