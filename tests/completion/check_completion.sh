#!/bin/bash
# check_completion.sh COMPLETION HUEMARK
# Loads the completion into this bash and asks it to complete command lines
# in a scratch folder whose names hold spaces: which options, values and
# names it offers after the words given. The words are given whole, as the
# shell splits them, the word being completed as typed, quotes included;
# bash's own splitting at each character of COMP_WORDBREAKS (':' and '=')
# and what readline makes of the replies are met in a real bash, by
# tab_test.cpp. Each reply is the part of the word readline replaces: what
# follows the last ':' or '=' in it.
set -u
completion=$1
program=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
# shellcheck source=/dev/null
source "$completion" || { echo "FAIL: $completion does not load"; exit 1; }

spec=$(complete -p huemark 2>/dev/null)
case $spec in
    *"-o filenames"*"-F _huemark"*) ;;
    *) echo "FAIL: huemark is not completed by _huemark with -o filenames: '$spec'"; exit 1 ;;
esac

tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/My Tarn" "$tmp/My Themes" "$tmp/plain"
: > "$tmp/My Tarn/TARN.EXE"
: > "$tmp/My Themes/blue sea.theme"
: > "$tmp/My Themes/blue sky.theme"
: > "$tmp/plain.theme"
: > "$tmp/star*"
: > "$tmp/starlet"
cd "$tmp" || exit 1
# The theme names come from the program itself, with one theme of the user's.
data=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp" "$data"' EXIT
mkdir -p "$data/huemark/themes"
echo "# mine" > "$data/huemark/themes/mine.theme"
export XDG_DATA_HOME="$data"
huemark() { "$program" "$@"; }

COMP_WORDBREAKS=$' \t\n"\'><=;|&(:'
fail=0
# expect WANTED WORD...: completes the last WORD of "huemark WORD..."; WANTED
# is the replies, sorted, joined by '|' (empty: none).
expect() {
    local wanted=$1
    shift
    COMP_WORDS=(huemark "$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _huemark huemark "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|')
    if [[ $got != "$wanted" ]]; then
        echo "FAIL: huemark $*<TAB>: got '$got', wanted '$wanted'"
        fail=1
    fi
}

# File names with spaces come back whole, however the word is quoted.
expect 'My Tarn|My Themes'              'My'
expect 'My Tarn|My Themes'              'My\ T'
expect 'My Tarn|My Themes'              '"My T'
expect 'My Tarn|My Themes'              "'My T"
expect 'My Themes/blue sea.theme|My Themes/blue sky.theme' --apply 'My\ Themes/blue\ s'
expect 'My Themes/blue sea.theme'       --theme '"My Themes/blue se'
expect 'My Themes/blue sea.theme'       '--theme=My\ Themes/blue\ se'
expect 'My Tarn/TARN.EXE'               --print 'My\ Tarn/'
expect 'My Tarn|My Themes|plain|plain.theme|star*|starlet' ''
# A name is not expanded again as a pattern.
expect 'star*|starlet'                  'sta'
expect 'star*'                          --apply 'star\*'
# One PATH at most: once it is given, only options are left.
expect ''                               'My\ Tarn' ''
expect '--print'                        'My\ Tarn' '--pr'

# Options: each mode excludes the others, but --theme goes with --check and
# --picture; none is offered twice.
alone='--bit7|--colors|--help|--palette|--simulate|--version'
expect '--apply|--bit7|--check|--colors|--help|--history|--list-themes|--ls|--palette|--picture|--print|--simulate|--theme|--undo|--version' '--'
expect '--bit7|--colors|--help|--palette|--save-as|--simulate|--version' --print '--'
expect "$alone"                         --apply x.theme '--'
expect '--bit7|--check|--colors|--help|--palette|--picture|--simulate|--version' --theme=x.theme '--'
expect '--bit7|--colors|--format|--help|--palette|--simulate|--theme|--version' --check '--'
expect '--bit7|--colors|--help|--palette|--simulate|--theme|--version' --picture a.svg '--'
expect "$alone"                         --picture a.svg --theme t '--'
expect '--bit7|--colors|--help|--palette|--save-as|--simulate|--version' 'My\ Tarn' --print '--'
expect '--bit7|--help|--palette|--save-as|--simulate|--version' --colors 256 --print '--'
expect ''                               --print '--a'
expect ''                               --apply x '--th'
expect '--print'                        '--pr'
expect '--apply|--bit7|--check|--colors|--history|--list-themes|--ls|--palette|--picture|--print|--simulate|--theme|--undo|--version' --help '--'
# The argument of --theme, --apply and --picture is a file, even one that looks like an option.
expect 'plain|plain.theme'              --apply 'pl'
expect ''                               --apply '--pr'
expect 'plain|plain.theme'              --picture 'pl'
# The color options' words; a palette is a name or a file.
expect '16|256|8|auto|direct|mono'      --colors ''
expect 'direct'                         --colors 'd'
expect 'direct'                         '--colors=d'
expect 'blink|bright'                   --bit7 'b'
expect 'protanomaly|protanopia'         --simulate 'pro'
expect 'achromatopsia'                  --simulate 'a'
expect 'tsv'                            --check --format 'ts'
expect 'mda|mda-amber|mda-white'        --palette 'md'
expect 'plain|plain.theme'              --palette 'pl'
expect 'amber'                          --palette 'am'
expect 'My Tarn|My Themes|amber|green|mda|mda-amber|mda-white|no-brown|plain|plain.theme|star*|starlet|vga|white' --palette ''
expect 'achromatopsia|deuteranomaly|deuteranopia|protanomaly|protanopia|tritanomaly|tritanopia' --simulate ''
expect 'My Tarn|My Themes'              --theme t --palette 'My'
expect '--bit7|--colors|--force|--help|--palette|--simulate|--version' --print --save-as x '--'
expect "$alone"                         --undo '--'
expect "$alone"                         --history '--'
# Theme names after --theme and --apply, the user's and the built-in ones,
# beside the files; only the user's after --save-as; no PATH after --list-themes.
expect 'mine|monochrome'                --theme 'm'
expect 'mine|monochrome'                '--apply=m'
expect 'blue-screen'                    --apply 'blue-'
expect 'paper|plain|plain.theme'        --theme 'p'
expect 'mine'                           --print --save-as 'm'
expect ''                               --print --save-as 'b'
expect ''                               --list-themes ''
expect '--undo'                         '--un'
# After "--" every word is a PATH.
expect ''                               -- '--pr'

# No PATH after --ls and its image; the names inside images are completed
# in a real bash, by tab_test.cpp.
expect ''                               --ls img/d.img ''
expect "$alone"                         --ls img/d.img '--'

[[ $fail -eq 0 ]] && echo ok
exit $fail
