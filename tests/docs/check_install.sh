#!/bin/sh
# Installs the huemark component of a build into a scratch DESTDIR under the
# prefix the build is configured with, checks that exactly the program, its
# manual page and its bash completion arrive there, and that the page names
# the completion where it arrived; then uninstalls and checks that all three
# are gone and nothing else was touched.
set -u
cmake="$1"
build="$2"
source="$3"
prefix="$4"
p=${prefix#/}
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
mkdir -p "$dest/$p/bin" "$dest/$p/share/man/man1" "$dest/$p/share/bash-completion/completions"
for f in bin/other share/man/man1/other.1.gz share/bash-completion/completions/other; do
    echo other >"$dest/$p/$f"
done
others="./$p/bin/other ./$p/share/bash-completion/completions/other ./$p/share/man/man1/other.1.gz "

run env DESTDIR="$dest" "$cmake" --install "$build" --prefix "$prefix" --component huemark

status=0
expected="./$p/bin/huemark ./$p/bin/other ./$p/share/bash-completion/completions/huemark \
./$p/share/bash-completion/completions/other ./$p/share/man/man1/huemark.1.gz ./$p/share/man/man1/other.1.gz "
found=$(files)
if [ "$found" != "$expected" ]; then
    echo "installed files: $found"
    echo "expected:        $expected"
    status=1
fi
if [ ! -x "$dest/$p/bin/huemark" ]; then
    echo "$p/bin/huemark is not executable"
    status=1
fi
if ! gzip -dc "$dest/$p/share/man/man1/huemark.1.gz" 2>/dev/null | cmp -s - "$build/huemark.1"; then
    echo "the installed manual page is not $build/huemark.1, gzipped"
    status=1
fi
# FILES names the completion by the path it was installed at.
named=$(sed -n '/^\.SH FILES/,/^\.SH/{/bash-completion/p}' "$build/huemark.1")
if [ "$named" != ".I $prefix/share/bash-completion/completions/huemark" ]; then
    echo "the manual page's FILES names the completion as \"$named\", not $prefix/share/bash-completion/completions/huemark"
    status=1
fi
if ! cmp -s "$source/completion/huemark" "$dest/$p/share/bash-completion/completions/huemark"; then
    echo "the installed completion differs from completion/huemark"
    status=1
fi

# Twice: the second time there is nothing left to remove, which is no error.
for pass in 1 2; do
    run env DESTDIR="$dest" "$cmake" -DPREFIX="$prefix" -P "$build/uninstall.cmake"
    found=$(files)
    if [ "$found" != "$others" ]; then
        echo "after uninstall $pass: $found"
        echo "expected only:     $others"
        status=1
    fi
done
[ $status -eq 0 ] && echo "installed and uninstalled: $expected"
exit $status
