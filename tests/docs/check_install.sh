#!/bin/sh
# Installs the huemark component of a build into a scratch DESTDIR under
# /usr, checks that exactly the program, its manual page, its bash
# completion and the built-in themes arrive there, then uninstalls and
# checks that all of them are gone and nothing else was touched.
set -u
cmake="$1"
build="$2"
source="$3"
dest=$(mktemp -d "${TMPDIR:-/tmp}/huemark-install-XXXXXX") || exit 1
log="$dest.log"
trap 'rm -rf "$dest" "$log"' EXIT

run() {
    if ! "$@" >"$log" 2>&1; then
        cat "$log"
        echo "failed: $*"
        exit 1
    fi
}
files() { (cd "$dest" && find . -type f -o -type l | sort | tr '\n' ' '); }

# A file of someone else's beside each of ours, which the uninstall must keep.
mkdir -p "$dest/usr/bin" "$dest/usr/share/man/man1" "$dest/usr/share/bash-completion/completions"
for f in usr/bin/other usr/share/man/man1/other.1.gz usr/share/bash-completion/completions/other; do
    echo other >"$dest/$f"
done
others="./usr/bin/other ./usr/share/bash-completion/completions/other ./usr/share/man/man1/other.1.gz "

run env DESTDIR="$dest" "$cmake" --install "$build" --prefix /usr --component huemark

status=0
themes=""
for t in blue-screen colorblind-safe factory green-screen high-contrast monochrome paper; do
    themes="$themes./usr/share/huemark/themes/$t.theme "
done
expected="./usr/bin/huemark ./usr/bin/other ./usr/share/bash-completion/completions/huemark \
./usr/share/bash-completion/completions/other $themes./usr/share/man/man1/huemark.1.gz ./usr/share/man/man1/other.1.gz "
found=$(files)
if [ "$found" != "$expected" ]; then
    echo "installed files: $found"
    echo "expected:        $expected"
    status=1
fi
if [ ! -x "$dest/usr/bin/huemark" ]; then
    echo "usr/bin/huemark is not executable"
    status=1
fi
if ! gzip -dc "$dest/usr/share/man/man1/huemark.1.gz" 2>/dev/null | cmp -s - "$build/huemark.1"; then
    echo "the installed manual page is not $build/huemark.1, gzipped"
    status=1
fi
if ! cmp -s "$source/completion/huemark" "$dest/usr/share/bash-completion/completions/huemark"; then
    echo "the installed completion differs from completion/huemark"
    status=1
fi

# The installed themes are the program's own.
for t in blue-screen colorblind-safe factory green-screen high-contrast monochrome paper; do
    if ! cmp -s "$build/themes/$t.theme" "$dest/usr/share/huemark/themes/$t.theme"; then
        echo "the installed theme $t is not $build/themes/$t.theme"
        status=1
    fi
done

# Twice: the second time there is nothing left to remove, which is no error.
for pass in 1 2; do
    run env DESTDIR="$dest" "$cmake" -DPREFIX=/usr -P "$build/uninstall.cmake"
    found=$(files)
    if [ "$found" != "$others" ]; then
        echo "after uninstall $pass: $found"
        echo "expected only:     $others"
        status=1
    fi
done
[ $status -eq 0 ] && echo "installed and uninstalled: $expected"
exit $status
