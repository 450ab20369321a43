#!/bin/sh
# Installs the Debian package on this machine with dpkg, runs the installed
# program, and purges the package again, checking that every file it brought
# is gone. Needs root and a machine without huemark installed: a CI step.
#   tests/packaging/check_deb_install.sh PACKAGE.deb
set -u
deb="$1"
[ "$(id -u)" = 0 ] || { echo "needs root: it installs $deb with dpkg"; exit 1; }
if dpkg-query -W -f='${Status}' huemark 2>/dev/null | grep -q installed; then
    echo "huemark is installed already; not touching it"
    exit 1
fi
status=0
fail() {
    echo "$*"
    status=1
}
files=$(dpkg-deb --fsys-tarfile "$deb" | tar -tf - | sed -n 's|^\./|/|p' | grep -v '/$')
dpkg -i "$deb" || exit 1
for f in $files; do
    [ -f "$f" ] || fail "$f is not installed"
done
# Its standard output keeps the line as it always was; the reason goes to standard error.
empty=$(mktemp -d) || exit 1
said=$(cd "$empty" && /usr/bin/huemark </dev/null 2>/dev/null)
code=$?
rmdir "$empty"
[ "$said" = "cannot open TARN.EXE file" ] && [ $code -eq 1 ] \
    || fail "the installed huemark, where there is no TARN.EXE, said \"$said\" (status $code)"
if command -v man >/dev/null 2>&1; then
    [ "$(man -w huemark)" = /usr/share/man/man1/huemark.1.gz ] || fail "man -w huemark: $(man -w huemark 2>&1)"
fi
dpkg --purge huemark || exit 1
for f in $files; do
    [ -e "$f" ] && fail "$f is left after the purge"
done
[ -e /usr/share/doc/huemark ] && fail "/usr/share/doc/huemark is left after the purge"
[ $status -eq 0 ] && echo "$(basename "$deb"): installs, runs, purges cleanly"
exit $status
