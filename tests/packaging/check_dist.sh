#!/bin/sh
# check_dist.sh SOURCE
# `make dist` (packaging/make_dist.sh): the tarball of the last commit, made
# twice, has the same bytes; it holds the committed files under
# huemark-VERSION/ but what only CI and git read, dated the commit's time,
# owned by root, modes 644 and 755 as git keeps them; and make_dist.sh
# refuses a commit whose debian/changelog is of another version, or a tree
# that is not a checkout. Exit 77 (skipped) outside a git checkout, as in the
# build of an unpacked tarball.
set -u
source="$1"
if ! command -v git >/dev/null 2>&1; then
    echo "git is not installed (Debian package git): make dist is not checked"
    exit 77
fi
if [ "$(git -C "$source" rev-parse --show-toplevel 2>/dev/null)" != "$source" ]; then
    echo "$source is not a git checkout (an unpacked tarball?): make dist is not checked"
    exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/huemark-dist-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
status=0
fail() {
    echo "$*"
    status=1
}
version=$(git -C "$source" show HEAD:CMakeLists.txt | sed -n 's/^project(huemark VERSION \([0-9][0-9.]*\)[ )].*/\1/p')
top="huemark-$version"

for run in one two; do
    if ! made=$("$source/packaging/make_dist.sh" "$work/$run" 2>"$work/$run.log"); then
        cat "$work/$run.log"
        echo "make_dist.sh failed"
        exit 1
    fi
done
tarball="$work/one/$top.tar.gz"
[ "$made" = "$work/two/$top.tar.gz" ] || fail "make_dist.sh named \"$made\", not $work/two/$top.tar.gz"
cmp -s "$tarball" "$work/two/$top.tar.gz" || fail "two tarballs of the same commit differ"
header=$(od -An -tx1 -N8 "$tarball" | tr -d ' \n')
[ "$header" = 1f8b080000000000 ] || fail "the tarball's gzip header holds a name or a time: $header"

# Its files: the commit's, but CI's and git's own.
tar -tzf "$tarball" | grep -v '/$' | sort >"$work/listed"
git -C "$source" ls-tree -r --name-only HEAD | grep -v -e '^\.ci/' -e '^\.gitattributes$' -e '^\.gitignore$' |
    sed "s|^|$top/|" | sort >"$work/expected"
if ! cmp -s "$work/listed" "$work/expected"; then
    fail "the tarball's files are not the commit's, less .ci/, .gitattributes and .gitignore:"
    diff "$work/expected" "$work/listed"
fi
for f in CMakeLists.txt Makefile LICENSE huemark.1.in debian/changelog debian/control debian/copyright \
    debian/rules debian/source/format debian/tests/control; do
    grep -qx "$top/$f" "$work/listed" || fail "the tarball lacks $f"
done

# Nothing out of place, misdated, or of another owner or mode.
when=$(date -u -d "@$(git -C "$source" log -1 --format=%ct HEAD)" '+%Y-%m-%d %H:%M:%S')
TZ=UTC tar --full-time -tvzf "$tarball" >"$work/long"
{
    tar -tzf "$tarball" | grep -v "^$top/" | sed 's/^/outside the top folder: /'
    grep -E '(^|/)(build[^/]*|\.git|\.ci)/|~$|\.(swp|orig|rej)$|/\.?#' "$work/listed" | sed 's/^/not for a tarball: /'
    awk -v when="$when" '$4 " " $5 != when { print "dated " $4 " " $5 ", not " when ": " $6 }
        $2 != "root/root" { print "owned by " $2 ": " $6 }
        $1 != "-rw-r--r--" && $1 != "-rwxr-xr-x" && $1 != "drwxr-xr-x" { print "mode " $1 ": " $6 }' "$work/long"
} >"$work/bad"
[ -s "$work/bad" ] && fail "$(cat "$work/bad")"
for f in debian/rules debian/tests/command-line packaging/make_dist.sh; do
    grep " $top/$f\$" "$work/long" | grep -q '^-rwxr-xr-x ' || fail "$f is not in the tarball as an executable"
done

# Refusals, in a small repository of its own: a changelog of another version,
# then a tree that is no checkout.
repo="$work/repo"
mkdir -p "$repo/packaging" "$repo/debian"
cp "$source/packaging/make_dist.sh" "$repo/packaging/"
echo 'project(huemark VERSION 9.1 LANGUAGES CXX)' >"$repo/CMakeLists.txt"
sed '1s/([^)]*)/(9.0-1)/' "$source/debian/changelog" >"$repo/debian/changelog"
git() { command git -C "$repo" -c user.name=Test -c user.email=test@example.org "$@" >/dev/null; }
git init -q && git add . && git commit -q -m one
if "$repo/packaging/make_dist.sh" "$work/refused" >"$work/refused.log" 2>&1; then
    fail "make_dist.sh made a tarball of version 9.1 whose debian/changelog is 9.0-1"
fi
grep -q "debian/changelog's first entry is 9.0-1, not of version 9.1" "$work/refused.log" ||
    fail "the refusal of a changelog of another version said: $(cat "$work/refused.log")"
[ -e "$work/refused/huemark-9.1.tar.gz" ] && fail "the refused make_dist.sh left a tarball"
sed -i '1s/(9.0-1)/(9.1-1)/' "$repo/debian/changelog"
git commit -q -a -m two
"$repo/packaging/make_dist.sh" "$work/accepted" >"$work/accepted.log" 2>&1 ||
    fail "make_dist.sh refused version 9.1 with debian/changelog at 9.1-1: $(cat "$work/accepted.log")"
tar -tzf "$work/accepted/huemark-9.1.tar.gz" 2>/dev/null | grep -qx 'huemark-9.1/debian/changelog' ||
    fail "the tarball of the small repository lacks huemark-9.1/debian/changelog"
rm -rf "$repo/.git"
if "$repo/packaging/make_dist.sh" "$work/plain" >"$work/plain.log" 2>&1; then
    fail "make_dist.sh made a tarball of a tree that is no git checkout"
fi
grep -q 'needs the git checkout' "$work/plain.log" || fail "the refusal of a plain tree said: $(cat "$work/plain.log")"

[ $status -eq 0 ] && echo "$top.tar.gz: the same bytes twice, the commit's files, dated, owned and moded alike; refusals hold"
exit $status
