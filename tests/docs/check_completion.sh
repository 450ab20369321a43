#!/bin/sh
# check_completion.sh COMPLETION HUEMARK: the bash completion offers the
# options, the theme names (the user's and the built-in ones) after --theme
# and --apply, and the user's own after --save-as.
command -v bash >/dev/null 2>&1 || exit 77
completion="$1"
program="$2"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/huemark-completion-XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/data/huemark/themes"
echo "# mine" >"$scratch/data/huemark/themes/mine.theme"
cd "$scratch" || exit 1
touch monochrome.txt
complete_words() {
    XDG_DATA_HOME="$scratch/data" bash -c '. "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _huemark; echo "${COMPREPLY[*]}"' \
        sh "$completion" "$@"
}
status=0
expect() {
    want="$1"
    shift
    got=$(complete_words "$@")
    if [ "$got" != "$want" ]; then
        echo "completing '$*': '$got', not '$want'"
        status=1
    fi
}
expect "mine monochrome monochrome.txt" "$program" --theme m
expect "mine monochrome monochrome.txt" "$program" --apply m
expect "mine" "$program" --print --save-as m
expect "--list-themes" "$program" --li
expect "--save-as" "$program" --print --sa
exit $status
