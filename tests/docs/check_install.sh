#!/bin/sh
# Installs the huemark component of a build into a scratch DESTDIR under the
# prefix the build is configured with, checks that exactly the program, its
# manual page, its bash, zsh and fish completions and the built-in themes
# arrive there, and that the page names the completions and the themes where
# they arrived; then
# uninstalls and checks that all of them are gone and nothing else was
# touched. BASH_COMPLETION is OFF where the build leaves the bash completion
# to the packaging (HUEMARK_BASH_COMPLETION, as debian/rules sets it).
#   check_install.sh CMAKE BUILD SOURCE PREFIX BASH_COMPLETION
set -u
cmake="$1"
build="$2"
source="$3"
prefix="$4"
bash_completion="$5"
bash_file=share/bash-completion/completions/huemark
case $bash_completion in
    ON | on | 1 | TRUE | true | YES | yes) ;;
    *) bash_file="" ;;
esac
p=${prefix#/}
# zsh's folder for a prefix other than /usr, whose is vendor-completions.
zsh_dir=share/zsh/site-functions
[ "$prefix" = /usr ] && zsh_dir=share/zsh/vendor-completions
dest=$(mktemp -d "${TMPDIR:-/tmp}/huemark-install-XXXXXX") || exit 1
log="$dest.log"
trap 'rm -rf "$dest" "$dest.home" "$log"' EXIT

run() {
    if ! "$@" >"$log" 2>&1; then
        cat "$log"
        echo "failed: $*"
        exit 1
    fi
}
files() { (cd "$dest" && find . -type f -o -type l | sort | tr '\n' ' '); }

# A file of someone else's beside each of ours, which the uninstall must keep.
mkdir -p "$dest/$p/bin" "$dest/$p/share/man/man1" "$dest/$p/share/bash-completion/completions" \
    "$dest/$p/$zsh_dir" "$dest/$p/share/fish/vendor_completions.d"
for f in bin/other share/man/man1/other.1.gz share/bash-completion/completions/other "$zsh_dir/_other" \
    share/fish/vendor_completions.d/other.fish; do
    echo other >"$dest/$p/$f"
done
others=$(for f in bin/other share/man/man1/other.1.gz share/bash-completion/completions/other "$zsh_dir/_other" \
    share/fish/vendor_completions.d/other.fish; do echo "./$p/$f"; done | sort | tr '\n' ' ')

run env DESTDIR="$dest" "$cmake" --install "$build" --prefix "$prefix" --component huemark

status=0
# The built-in themes, as the program lists them where the user has none of
# their own: each is installed as a file.
mkdir "$dest.home"
builtin=$(env -u XDG_DATA_HOME HOME="$dest.home" "$build/huemark" --list-themes | awk '{ print $1 }')
rm -rf "$dest.home"
if [ -z "$builtin" ]; then
    echo "$build/huemark --list-themes lists no built-in theme"
    status=1
fi
themes=""
for t in $builtin; do
    themes="$themes./$p/share/huemark/themes/$t.theme "
done
expected=$(for f in bin/huemark bin/other $bash_file \
    share/bash-completion/completions/other share/man/man1/huemark.1.gz share/man/man1/other.1.gz \
    "$zsh_dir/_huemark" "$zsh_dir/_other" share/fish/vendor_completions.d/huemark.fish \
    share/fish/vendor_completions.d/other.fish; do echo "./$p/$f"; done; printf '%s\n' $themes)
expected=$(printf '%s\n' $expected | sort | tr '\n' ' ')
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
named=$(sed -n '/^\.SH FILES/,/^\.SH/{/^\.I \/.*huemark\/themes\/\*/p}' "$build/huemark.1")
if [ "$named" != ".I $prefix/share/huemark/themes/*.theme" ]; then
    echo "the manual page's FILES names the built-in themes as \"$named\", not $prefix/share/huemark/themes/*.theme"
    status=1
fi
for pair in "huemark share/bash-completion/completions/huemark" "_huemark $zsh_dir/_huemark" \
    "huemark.fish share/fish/vendor_completions.d/huemark.fish"; do
    set -- $pair
    if [ -z "$bash_file" ] && [ "$2" = share/bash-completion/completions/huemark ]; then
        :  # left to the packaging, which puts it where FILES names it
    elif ! cmp -s "$source/completion/$1" "$dest/$p/$2"; then
        echo "the installed $p/$2 differs from completion/$1"
        status=1
    fi
    named=$(sed -n "/^\.SH FILES/,/^\.SH/{\|^\.I $prefix/$2\$|p}" "$build/huemark.1")
    if [ -z "$named" ]; then
        echo "the manual page's FILES does not name $prefix/$2"
        status=1
    fi
done

# The installed themes are the program's own.
for t in $builtin; do
    if ! cmp -s "$build/builtin-themes/$t.theme" "$dest/$p/share/huemark/themes/$t.theme"; then
        echo "the installed theme $t is not $build/builtin-themes/$t.theme"
        status=1
    fi
done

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
