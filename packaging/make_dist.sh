#!/bin/bash
# make_dist.sh OUT_DIR
# The release tarball OUT_DIR/huemark-VERSION.tar.gz: the tree of the commit
# checked out (HEAD), less what .gitattributes marks export-ignore, under
# huemark-VERSION/. The same commit gives the same bytes: git archive dates
# every entry with the commit's time and writes them in the tree's order,
# modes 644 and 755 (tar.umask), and gzip -n writes no name or time. VERSION
# is project(VERSION), which debian/changelog's first entry must agree with.
set -euo pipefail
die() {
    echo "make dist: $*" >&2
    exit 1
}
mkdir -p "$1" && out=$(cd "$1" && pwd) || die "cannot write into $1"
here=$(cd "$(dirname "$0")/.." && pwd)
top=$(git -C "$here" rev-parse --show-toplevel 2>/dev/null) && [ "$top" -ef "$here" ] ||
    die "needs the git checkout of the source; $here is not one (an unpacked tarball is built as it is)"
cd "$top"
git rev-parse -q --verify HEAD >/dev/null || die "there is no commit to make the tarball of"

version=$(git show HEAD:CMakeLists.txt | sed -n 's/^project(huemark VERSION \([0-9][0-9.]*\)[ )].*/\1/p')
[ -n "$version" ] || die "no project(huemark VERSION ...) in CMakeLists.txt"
packaged=$(git show HEAD:debian/changelog | dpkg-parsechangelog -l - -SVersion)
upstream=${packaged#*:}
upstream=${upstream%-*}
[ "$upstream" = "$version" ] ||
    die "debian/changelog's first entry is $packaged, not of version $version: add an entry for $version (packaging/README.md)"
if ! git diff --quiet HEAD -- 2>/dev/null; then
    echo "make dist: note: the tarball holds the last commit; uncommitted changes are not in it" >&2
fi

tarball="$out/huemark-$version.tar.gz"
git -c tar.umask=0022 archive --format=tar --prefix="huemark-$version/" -o "$tarball.tar" HEAD
gzip -9n <"$tarball.tar" >"$tarball.part"
rm -f "$tarball.tar"
mv "$tarball.part" "$tarball"
echo "$tarball"
