#!/bin/sh
# check_build_depends.sh SOURCE
# Every Debian package the Makefile installs for the tests (DEBIAN_PACKAGES)
# is in debian/control's Build-Depends, or is one that the package's build
# does without, for the reason given below: a tool added for a test must
# reach the package's build too, where dh_auto_test runs the same tests.
set -u
src="$1"
unset MAKEFLAGS MFLAGS MAKELEVEL
status=0
# Name: why the package's build does not need it in Build-Depends.
without() {
    case $1 in
        g++ | make | dpkg-dev | binutils) echo "build-essential" ;;
        pkg-config) echo "pkgconf's transitional name" ;;
        debhelper) echo "debhelper-compat" ;;
        bash-completion) echo "dh-sequence-bash-completion" ;;
        libnbd0) echo "libnbd-dev depends on it" ;;
        git) echo "make dist alone; packaging.dist skips without it" ;;
        lintian | autopkgtest) echo "CI's checks of the package built" ;;
        python3) echo "the autopkgtest's screen driver" ;;
        chromium) echo "its picture test skips without it; not on every architecture" ;;
        valgrind) echo "its profiler test skips without it; not on every architecture" ;;
        dialog | whiptail) echo "the benchmark's side-by-side runs alone" ;;
        qemu-system-x86) echo "its test with a VM holding an image skips without it; large, and x86 alone" ;;
        *) return 1 ;;
    esac
}
packages=$(printf 'show-it:\n\t@echo $(DEBIAN_PACKAGES)\n' |
    make -s --no-print-directory -C "$src" -f Makefile -f - show-it) || exit 1
[ -n "$packages" ] || { echo "the Makefile has no DEBIAN_PACKAGES"; exit 1; }
# Build-Depends, a name a line, without versions, architectures or profiles.
depends=$(sed -n '/^Build-Depends:/,/^[A-Z]/p' "$src/debian/control" | sed '1s/^Build-Depends://; $d' |
    tr ',' '\n' | sed 's/[[(<].*//; s/^[ \t]*//; s/[ \t]*$//' | grep .)
for p in $packages; do
    printf '%s\n' "$depends" | grep -qx "$p" && continue
    without "$p" >/dev/null && continue
    echo "the Makefile installs $p for the tests, which debian/control's Build-Depends lacks (add it, <!nocheck> if the tests alone need it)"
    status=1
done
# And the other way: nothing in Build-Depends that the Makefile does not install.
for d in $depends; do
    case $d in debhelper-compat | dh-sequence-bash-completion | pkgconf) continue ;; esac
    case " $packages " in *" $d "*) ;; *)
        echo "debian/control builds with $d, which the Makefile's DEBIAN_PACKAGES lacks"
        status=1 ;;
    esac
done
[ $status -eq 0 ] && echo "Build-Depends and the Makefile's packages agree"
exit $status
