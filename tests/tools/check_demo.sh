#!/bin/sh
# check_demo.sh SOURCE_DIR
# `make demo` sets up just the program's build: it installs BUILD_PACKAGES
# and nothing more, configures a fresh build folder without the tests, and
# builds only the program and the sample maker; that configure says
# nothing of tests or benchmarks. `make test` installs every package. The
# demo's run keeps its history beside its sample, not in the user's.
set -u
src=$1
# The make it runs is its own, not a job of the make that may run the tests
# (a package's build runs them under debian/rules).
unset MAKEFLAGS MFLAGS MAKELEVEL
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
fail=0
say() { echo "FAIL: $*"; fail=1; }

# A variable of the Makefile, as make expands it.
variable() {
    printf 'show-it:\n\t@echo $(%s)\n' "$1" | make -s --no-print-directory -C "$src" -f Makefile -f - show-it
}
build=$(variable BUILD_PACKAGES)
all=$(variable DEBIAN_PACKAGES)
[ -n "$build" ] || say "the Makefile has no BUILD_PACKAGES"
sorted() { printf '%s\n' $1 | LC_ALL=C sort -u | paste -sd ' '; }

# The packages a target's recipe hands to tools/install-deps (not --check).
installs() {
    make -n --no-print-directory -C "$src" "$1" BUILD="$tmp/build" 2>/dev/null |
        sed -n 's|^\./tools/install-deps \([^-].*\)|\1|p' | head -n 1
}
demo=$(installs demo)
[ "$(sorted "$demo")" = "$(sorted "$build")" ] ||
    say "make demo installs '$demo', not the build's packages '$build'"
for heavy in libgtest-dev libvterm-dev chromium lintian qemu-utils zsh fish; do
    case " $demo " in *" $heavy "*) say "make demo installs $heavy" ;; esac
done
test_installs=$(installs test)
[ "$(sorted "$test_installs")" = "$(sorted "$all")" ] ||
    say "make test installs '$test_installs', not every package '$all'"

# What the demo runs on a fresh build folder.
recipe=$(make -n --no-print-directory -C "$src" demo BUILD="$tmp/build" 2>/dev/null)
configure=$(printf '%s\n' "$recipe" | grep -- 'cmake -S' | sed 's/^test -f [^ ]* || //')
case $configure in
    *-DBUILD_TESTING=OFF*) ;;
    *) say "make demo configures '$configure', with the tests" ;;
esac
targets=$(printf '%s\n' "$recipe" | sed -n 's/^cmake --build [^ ]* --target \(.*\) -j.*/\1/p')
[ "$(sorted "$targets")" = "make_sample_tarn huemark" ] || [ "$(sorted "$targets")" = "huemark make_sample_tarn" ] ||
    say "make demo builds '$targets', not just huemark and make_sample_tarn"

# That configure, run: no word of tests or benchmarks, and no test library looked for.
out=$(cd "$src" && eval "$configure" 2>&1) || say "the demo's configure failed: $out"
case $out in
    *[Bb]ench*|*GTest*|*gtest*|*vterm*) say "the demo's configure says: $(printf '%s\n' "$out" | grep -i 'bench\|gtest\|vterm')" ;;
esac
# The helpers the tools share with the tests are configured (tests/support),
# but no test is: without BUILD_TESTING no folder gets a CTestTestfile.
[ -z "$(find "$tmp/build" -name CTestTestfile.cmake)" ] || say "the demo's configure set up the tests"
[ ! -d "$tmp/build/bench" ] || say "the demo's configure set up the benchmark"

# The demo's run, with a stand-in for the program that tells what it was given.
run=$(printf '%s\n' "$recipe" | grep -- '\.\./huemark' | tail -n 1)
[ -n "$run" ] || say "make demo runs no ../huemark"
mkdir -p "$tmp/build/demo" && printf '#!/bin/sh\nprintf "%%s\\n" "$XDG_STATE_HOME" > "%s"\n' "$tmp/seen" > "$tmp/build/huemark" &&
    chmod +x "$tmp/build/huemark"
(cd "$src" && export XDG_STATE_HOME=/somewhere/else && eval "$run") || say "the demo's run failed: $run"
seen=$(cat "$tmp/seen" 2>/dev/null)
case $seen in
    "$tmp/build/demo/"?*) ;;
    *) say "the demo runs with XDG_STATE_HOME '$seen', not a folder beside its sample in $tmp/build/demo" ;;
esac

[ $fail -eq 0 ] && echo ok
exit $fail
