# Sourced by the tests, from the top of the source tree: a scratch folder
# with a home of its own, the sample TARN.EXE maker compiled from the
# source, and the failure that ends a test.
set -eu
work=${AUTOPKGTEST_TMP:-$(mktemp -d)}
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_STATE_HOME="$work/home/.local/state"
unset XDG_CONFIG_HOME
mkdir -p "$HOME"
g++ -std=c++20 -O1 -I. -o "$work/make_sample_tarn" tools/make_sample_tarn.cpp tests/support/sample_tarn.cpp
huemark=/usr/bin/huemark
# The item lines of a theme, their spacing made one space.
items() { grep -v '^#' "$1" | sed 's/  *= */ = /'; }
fail() {
    echo "FAIL: $*"
    exit 1
}
