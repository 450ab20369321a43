#!/bin/bash
# check_fish.sh COMPLETION HUEMARK FIXTURE
# Loads the fish completion into fish and asks fish's own engine what it
# completes, `complete -C "huemark ..."`, in the folder fixture.sh makes.
set -u
completion=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
program=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
fixture=$3
tmp=$(mktemp -d) || exit 1
data=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp" "$data"' EXIT
printf MZ > "$tmp/sample"
sh "$fixture" "$tmp" "$tmp/sample" || { echo "FAIL: the fixture could not be made"; exit 1; }
mkdir -p "$data/huemark/themes" "$tmp/.bin"
echo "# mine" > "$data/huemark/themes/mine.theme"
ln -s "$program" "$tmp/.bin/huemark"
cd "$tmp" || exit 1

fail=0
# expect WANTED LINE: the words fish offers for "huemark LINE", sorted and
# joined by '|' ('' for none), as fish lists them (before it quotes them).
expect() {
    local wanted=$1 typed="huemark $2" got
    got=$(PATH="$tmp/.bin:$PATH" XDG_DATA_HOME=$data HOME=$tmp fish --no-config -c \
        'source $argv[1]; complete -C $argv[2]' "$completion" "$typed" | cut -f1 | LC_ALL=C sort -u | paste -sd '|')
    if [[ $got != "$wanted" ]]; then
        echo "FAIL: $typed<TAB>: got '$got', wanted '$wanted'"
        fail=1
    fi
}

# File names with spaces, however the word is quoted.
expect 'My Tarn/|My Themes/'                  'My'
expect 'My Themes/'                           '"My Th'
expect 'My Themes/blue sea.theme|My Themes/blue sky.theme' '--apply My\ Themes/blue\ s'
expect 'My Tarn/TARN.EXE'                     '--print My\ Tarn/'
# One PATH at most, and none after --list-themes or --ls; one after an
# option's argument.
expect ''                                     'My\ Tarn/TARN.EXE My'
expect 'My Tarn/|My Themes/'                  '--picture a.svg My'
expect 'My Tarn/|My Themes/'                  '--colors 16 My'
expect ''                                     '--list-themes My'
# The modes exclude each other, but --theme goes with --check and --picture;
# --save-as only after --print, --force only after --save-as.
alone='--bit7|--colors|--help|--palette|--simulate|--version'
expect '--apply|--bit7|--check|--colors|--help|--history|--list-themes|--ls|--palette|--picture|--print|--simulate|--theme|--undo|--version' '--'
expect '--bit7|--colors|--help|--palette|--save-as|--simulate|--version' '--print --'
expect '--bit7|--check|--colors|--help|--palette|--picture|--simulate|--version' '--theme x.theme --'
expect '--bit7|--check|--colors|--help|--palette|--picture|--simulate|--version' '--theme=x.theme --'
expect "$alone"                               '--picture a.svg --theme t --'
expect "$alone"                               '--ls img/d.img --'
expect '--bit7|--colors|--force|--help|--palette|--simulate|--version' '--print --save-as x --'
expect '--bit7|--help|--palette|--save-as|--simulate|--version' '--colors 256 --print --'
# The color options' words, as the program lists them; a palette is a name or a file.
expect '16|256|8|auto|direct|mono'            '--colors '
expect '--colors=direct'                      '--colors=d'
expect 'blink|bright'                         '--bit7 b'
expect 'achromatopsia|deuteranomaly|deuteranopia|protanomaly|protanopia|tritanomaly|tritanopia'   '--simulate '
expect 'amber'                                '--palette am'
expect 'mda|mda-amber|mda-white'              '--palette md'
expect 'text|tsv'                             '--check --format '
expect 'plain.theme|plain/'                   '--palette pl'
# Theme names beside the files after --theme and --apply; only yours after --save-as.
expect 'mine'                                 '--theme mi'
expect '--apply=monochrome'                   '--apply=mo'
expect 'blue-screen'                          '--apply blue-'
expect 'mine'                                 '--print --save-as m'
expect ''                                     '--print --save-as b'
# Inside a disk image: the folders and files as huemark --ls gives them.
expect 'img/d.img::/TARN/'                    'img/d.img::'
expect 'img/d.img::/tarn/BIN/'                'img/d.img::/tarn/'
expect 'img/d.img::/TARN/BIN/TARN.EXE'        '--print img/d.img::/TARN/BIN/T'
expect ''                                     'img/d.img::/NONE/'
expect 'img/m.img::1:/|img/m.img::2:/'        'img/m.img::'
expect 'img/m.img::2:/Tarn Files/'            'img/m.img::2:/'
expect 'img/m.img::2:/Tarn Files/My Theme.theme|img/m.img::2:/Tarn Files/TARN.EXE' 'img/m.img::2:/Tarn\ Files/'
expect 'img/m.img::2:/Tarn Files/My Theme.theme' "--ls 'img/m.img::2:/Tarn Files/M"
expect 'img/'                                 '--ls im'

[[ $fail -eq 0 ]] && echo ok
exit $fail
