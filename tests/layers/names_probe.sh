#!/bin/sh
# names_probe.sh SOURCE_DIR FOLDER LAYER
# A layer below another neither includes it nor names it: no source, header
# or build file of FOLDER mentions LAYER (its folder, its namespace, its
# library), not even in a comment, where a dependency upward would begin.
# The probe fails, listing the lines, when one does; and when FOLDER has no
# sources, which would prove nothing.
src=$1
folder=$2
layer=$3
files=$(find "$src/$folder" -name '*.h' -o -name '*.cpp' -o -name CMakeLists.txt)
if [ -z "$files" ]; then
    echo "FAIL: no sources in $folder/"
    exit 1
fi
# shellcheck disable=SC2086
found=$(grep -nw -- "$layer" $files)
if [ -n "$found" ]; then
    printf '%s\n' "$found"
    echo "FAIL: $folder/ names $layer"
    exit 1
fi
echo "ok: $folder/ names no $layer"
