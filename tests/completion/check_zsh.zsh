#!/bin/zsh -f
# check_zsh.zsh COMPLETION_DIR HUEMARK FIXTURE
# Loads the zsh completion (_huemark in COMPLETION_DIR) into an interactive
# zsh on a pseudo-terminal, types each command line and a Tab, and reads
# back what compadd was given: zsh's own engine, through compinit.
zmodload zsh/zpty || { print "FAIL: no zsh/zpty"; exit 1 }
compdir=${1:A}
program=${2:A}
fixture=${3:A}
tmp=$(mktemp -d) || exit 1
data=$(mktemp -d) || exit 1
trap 'rm -rf $tmp $data' EXIT
# A sample TARN.EXE is not needed: any file will do for the names.
print -n MZ > $tmp/sample
sh $fixture $tmp $tmp/sample || { print "FAIL: the fixture could not be made"; exit 1 }
mkdir -p $data/huemark/themes
print "# mine" > $data/huemark/themes/mine.theme
bin=$tmp/.bin
mkdir -p $bin && ln -s $program $bin/huemark

# The shell on the pty: every match compadd takes is printed, whole, with
# what is kept before it; one completion, then it exits.
cat > $tmp/.capture.zsh <<CAPTURE
export XDG_DATA_HOME=$data PATH=$bin:\$PATH
fpath=($compdir \$fpath)
autoload -U compinit && compinit -u -D
bindkey '^I' complete-word
zstyle ':completion:*' list-grouped false
zstyle ':completion:*' insert-tab false
__started() { print -r -- '<<BEGIN>>' }
__ended() { print -r -- '<<END>>' }
compprefuncs=( __started )
comppostfuncs=( __ended exit )
compadd() {
  if [[ \${@[1,(i)(-|--)]} == *-(O|A|D)\\ * ]]; then builtin compadd "\$@"; return \$?; fi
  local -a __hits
  builtin compadd -A __hits "\$@"
  local -A apre hpre
  zparseopts -E P:=apre p:=hpre
  local h
  for h in \$__hits; do print -r -- "MATCH:\$IPREFIX\${apre[-P]}\${hpre[-p]}\$h"; done
}
cd $tmp
CAPTURE

fail=0
# expect WANTED LINE: what completing "huemark LINE" offers, sorted and
# joined by '|' ('' for nothing), names as zsh would insert them.
expect() {
  local wanted=$1 typed="huemark $2" line out= got
  zpty z zsh -f -i
  zpty -w z "PS1=''; source $tmp/.capture.zsh"
  zpty -n -w z "$typed"$'\t'
  # Read until the completion has ended, for ten seconds at most.
  local -i waits=0
  while [[ $out != *'<<END>>'* ]] && (( waits < 200 )); do
    if zpty -r -t z line 2>/dev/null; then
      out+=$line
    else
      sleep 0.05
      (( waits++ ))
    fi
  done
  [[ $out == *'<<END>>'* ]] || { print -r -- "FAIL: $typed<TAB>: the completion did not end"; fail=1 }
  zpty -d z
  local -a matches
  for line in "${(@f)out}"; do
    line=${line%$'\r'}
    [[ $line == MATCH:* ]] && matches+=( "${line#MATCH:}" )
  done
  got=${(j:|:)${(ou)matches}}
  if [[ $got != "$wanted" ]]; then
    print -r -- "FAIL: $typed<TAB>: got '$got', wanted '$wanted'"
    fail=1
  fi
}

# File names with spaces, however the word is quoted.
expect 'My\ Tarn|My\ Themes'                 'My'
expect 'My\ Themes/blue\ sea.theme|My\ Themes/blue\ sky.theme' '--apply My\ Themes/blue\ s'
expect 'My\ Tarn/TARN.EXE'                    '--print My\ Tarn/'
# One PATH at most: after it, no more names, only options.
expect ''                                     'My\ Tarn/TARN.EXE My'
# The modes exclude each other, but --theme goes with --check and --picture;
# --save-as only after --print, --force only after --save-as.
alone='--bit7|--colors|--help|--palette|--simulate|--version'
expect '--apply|--bit7|--check|--colors|--help|--history|--list-themes|--ls|--palette|--picture|--print|--simulate|--theme|--undo|--version' '--'
expect '--bit7|--colors|--help|--palette|--save-as|--simulate|--version' '--print --'
expect '--bit7|--check|--colors|--help|--palette|--picture|--simulate|--version' '--theme x.theme --'
expect "$alone"                               '--picture a.svg --theme t --'
expect "$alone"                               '--ls img/d.img --'
expect '--bit7|--colors|--force|--help|--palette|--simulate|--version' '--print --save-as x --'
# The color options' words, as the program lists them; a palette is a name or a file.
expect '16|256|8|auto|direct|mono'            '--colors '
expect '--colors=direct'                      '--colors=d'
expect 'blink|bright'                         '--bit7 b'
expect 'achromatopsia|deuteranomaly|deuteranopia|protanomaly|protanopia|tritanomaly|tritanopia'   '--simulate '
expect 'amber'                                '--palette a'
expect 'mda|mda-amber|mda-white'              '--palette md'
expect 'text|tsv'                             '--check --format '
expect 'plain|plain.theme'                    '--palette pl'
# Theme names beside the files after --theme and --apply; only yours after --save-as.
expect 'mine|monochrome'                      '--theme m'
expect 'blue-screen'                          '--apply blue-'
expect 'mine'                                 '--print --save-as m'
expect ''                                     '--list-themes My'
# Inside a disk image: the folders, as huemark --ls gives them, in any case.
expect 'img/d.img::/TARN/'                    'img/d.img::'
expect 'img/d.img::/tarn/BIN/'                'img/d.img::/tarn/'  # the folders on the way as typed
expect 'img/d.img::/TARN/BIN/TARN.EXE'        '--print img/d.img::/TARN/BIN/t'
expect ''                                     'img/d.img::/NONE/'
expect 'img/m.img::1:/|img/m.img::2:/'        'img/m.img::'
expect 'img/m.img::2:/Tarn\ Files/'           'img/m.img::2:/'
expect 'img/m.img::2:/Tarn\ Files/My\ Theme.theme|img/m.img::2:/Tarn\ Files/TARN.EXE' 'img/m.img::2:/Tarn\ Files/'
expect 'img/m.img::2:/tarn\ files/My\ Theme.theme' '--ls img/m.img::2:/tarn\ files/my'
expect 'img/m.img::2:/Tarn Files/My Theme.theme' "--ls 'img/m.img::2:/Tarn Files/M"
expect ''                                     '--ls img/d.img My'

(( fail == 0 )) && print ok
exit $fail
