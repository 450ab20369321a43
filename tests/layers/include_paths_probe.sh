#!/bin/sh
# include_paths_probe.sh CMAKE SOURCE_DIR FOLDERS
# The compiler finds "../flow/flow.h" beside the file that names it, whatever
# the library's include folders; the build's check (cmake/check_includes.cmake)
# is what refuses it. Each include below is put in a file of a scratch tree
# and checked: the bad ones must be refused, naming the file and the path,
# and the good ones let through.
cmake=$1
src=$2
folders=$3  # the source folders the build checks, separated by ','
check=$src/cmake/check_includes.cmake
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
fail=0

probe() {  # probe EXPECT LINE: EXPECT is refused or accepted
    rm -rf "$tmp/tree"
    mkdir -p "$tmp/tree/preview"
    printf '// a probe\n%s\nint x;\n' "$2" > "$tmp/tree/preview/probe.cpp"
    out=$("$cmake" -DROOT="$tmp/tree" -DFOLDERS=screenkit,preview -P "$check" 2>&1)
    status=$?
    case $1 in
    refused)
        if [ $status -eq 0 ] || ! printf '%s\n' "$out" | grep -qF "preview/probe.cpp: #include of"; then
            echo "FAIL: not refused: $2"; printf '%s\n' "$out"; fail=1
        fi ;;
    accepted)
        if [ $status -ne 0 ]; then
            echo "FAIL: refused: $2"; printf '%s\n' "$out"; fail=1
        fi ;;
    esac
}
probe refused  '#include "../flow/flow.h"'
probe refused  '#include <../flow/flow.h>'
probe refused  '  #  include "preview/../flow/flow.h"'
probe refused  '#include "flow/.."'
probe refused  '#include "/usr/include/stdio.h"'
probe accepted '#include "flow/flow.h"'
probe accepted '#include <vector>'
probe accepted '#include "preview/..name.h"'
probe accepted '// #include "../flow/flow.h" in a comment, not a directive'

# The refusal names the path as written.
rm -rf "$tmp/tree"; mkdir -p "$tmp/tree/preview"
printf '#include "../flow/flow.h"\n' > "$tmp/tree/preview/probe.cpp"
out=$("$cmake" -DROOT="$tmp/tree" -DFOLDERS=preview -P "$check" 2>&1)
printf '%s\n' "$out" | grep -qF 'preview/probe.cpp: #include of "../flow/flow.h"' ||
    { echo "FAIL: the refusal does not name the file and path"; printf '%s\n' "$out"; fail=1; }

# The project's own sources pass.
out=$("$cmake" -DROOT="$src" -DFOLDERS="$folders" -P "$check" 2>&1) || { echo "FAIL: the source tree is refused"; printf '%s\n' "$out"; fail=1; }

[ $fail -eq 0 ] && echo ok
exit $fail
