# fish completion for huemark: what the bash one offers.

# The modes: one at a time, but --theme with --check or --picture.
set -g __huemark_modes --theme --print --apply --check --picture --undo --history --list-themes --ls
# The options that take the next word as their argument.
set -g __huemark_with_argument --theme --apply --picture --save-as --ls --colors --palette --bit7 --simulate --format

# The words before the one being completed, each option by its whole name
# (getopt_long takes a prefix of just one), its "=value" and its argument
# left out, a PATH as "PATH". An option whose argument is the word being
# completed is left out, so its own completion still holds, and "ARG" stands
# last in its place.
function __huemark_words
    set -l words (commandline -opc)
    set -e words[1]
    set -l all --theme --print --save-as --force --apply --check --picture --undo --history --list-themes --ls \
        --colors --palette --bit7 --simulate --format --help --version
    set -l ended
    set -l skip
    for word in $words
        if test -n "$skip"
            echo $skip
            set skip
            continue
        end
        if test -n "$ended"
            echo PATH
            continue
        end
        if test "$word" = --
            set ended 1
            continue
        end
        if string match -q -- '--?*' $word
            set -l name (string replace -r -- '=.*' '' $word)
            set -l found
            for o in $all
                if test $o = $name
                    set found $o
                    break
                else if string match -q -- "$name*" $o
                    test -n "$found"; and begin
                        set found
                        break
                    end
                    set found $o
                end
            end
            if contains -- "$found" $__huemark_with_argument; and not string match -q -- '*=*' $word
                set skip $found
            else
                echo $found
            end
        else if string match -q -- '-?*' $word
            string match -q -- '*h*' $word; and echo --help
            string match -q -- '*V*' $word; and echo --version
        else
            echo PATH
        end
    end
    test -n "$skip"; and echo ARG
end

# Whether the mode may still be given.
function __huemark_may -a mode
    set -l words (__huemark_words)
    for seen in $words
        contains -- $seen $__huemark_modes; or continue
        switch "$seen $mode"
            case '--theme --check' '--theme --picture' '--check --theme' '--picture --theme'
            case '*'
                return 1
        end
    end
    return 0
end

# Whether an option is given already.
function __huemark_given -a option
    contains -- $option (__huemark_words)
end

# Whether a PATH may come: none yet, and none after --list-themes or --ls.
function __huemark_wants_path
    set -l words (__huemark_words)
    test "$words[-1]" != ARG; and not contains -- PATH $words; and not contains -- --list-themes $words; and not contains -- --ls $words
end

# The words an option takes, as the program lists them when it refuses an
# empty one ("huemark: --colors: '' is not auto, direct, ... or mono"), so
# a value the program learns is offered here too.
function __huemark_values -a option
    set -l program (commandline -opc)[1]
    set -l said ($program $option '' 2>&1 >/dev/null)[1]
    set -l lead "huemark: $option: '' is not "
    string match -q -- "$lead*" "$said"; or return
    set said (string replace -- $lead '' $said)
    set said (string replace -r -- ' \(.*\)$' '' $said)
    set said (string replace -r -- ', nor a FILE$' '' $said)
    string split -- ', ' (string replace -a -- ' or ' ', ' $said)
end

# Theme names, the first word of each line of --list-themes; with "yours",
# only the user's own. None for a word that is a path.
function __huemark_themes -a which
    string match -q -- '*/*' (commandline -ct); and return
    set -l program (commandline -opc)[1]
    for line in ($program --list-themes 2>/dev/null)
        set -l fields (string split -n ' ' -- $line)
        if test "$which" = all; or string match -q -- 'yours*' $fields[2]
            echo $fields[1]
        end
    end
end

# Inside a disk image, IMAGE::DIR/NAME: the names `huemark --ls` gives,
# each as the whole word; folders end in '/'.
function __huemark_in_image -a word
    set -l image (string replace -r -- '::.*' '' $word)
    test -f "$image"; or test -b "$image"; or return
    set -l inside (string replace -r -- '^.*?::' '' $word)
    set -l folder
    set -l lead
    if string match -q -- '*/*' $inside
        set folder (string replace -r -- '/[^/]*$' '' $inside)
        test -z "$folder"; and set folder /
        set lead (string replace -r -- '[^/]*$' '' $inside)
    end
    set -l program (commandline -opc)[1]
    for name in ($program --ls "$image::$folder" 2>/dev/null)
        # At the top, a folder's names from its '/'; a partition as N:/.
        if test -z "$inside"; and not string match -qr -- '^[0-9]+:/$' $name
            set name /$name
        end
        echo "$image::$lead$name"
    end
end

# PATH, or the argument of --ls: a file, or a name inside an image.
function __huemark_path
    # The word as typed, its quotes and backslashes taken off.
    set -l word (commandline -ct)
    set -l plain (string unescape -- $word 2>/dev/null)
    or set plain (string trim -c "'\"" -- $word)
    set word $plain
    if string match -q -- '*::*' $word
        __huemark_in_image $word
    else
        __fish_complete_path $word
    end
end

complete -c huemark -f
complete -c huemark -n '__huemark_may --theme' -l theme -r -F -a '(__huemark_themes all)' -d "start the screen from THEME's colors"
complete -c huemark -n '__huemark_may --print' -l print -d 'print the ten colors as a theme'
complete -c huemark -n '__huemark_given --print; and not __huemark_given --save-as' -l save-as -x -a '(__huemark_themes yours)' -d 'keep them as your theme NAME'
complete -c huemark -n '__huemark_given --save-as; and not __huemark_given --force' -l force -d 'replace your theme NAME'
complete -c huemark -n '__huemark_may --apply' -l apply -r -F -a '(__huemark_themes all)' -d "write THEME's colors into TARN.EXE"
complete -c huemark -n '__huemark_may --check' -l check -d "each item's colors and their contrast"
complete -c huemark -n '__huemark_may --picture' -l picture -r -F -d 'draw the screen into FILE (.svg, .html or -)'
complete -c huemark -n '__huemark_may --undo' -l undo -d 'put back the colors from before the latest save'
complete -c huemark -n '__huemark_may --history' -l history -d "list the file's saves"
complete -c huemark -n '__huemark_may --list-themes' -l list-themes -d 'list your themes and the built-in ones'
complete -c huemark -n '__huemark_may --ls' -l ls -x -a '(__huemark_path)' -d 'list a folder inside a disk image'
complete -c huemark -n 'not __huemark_given --colors' -l colors -x -a '(__huemark_values --colors)' -d "the terminal's colors"
complete -c huemark -n 'not __huemark_given --palette' -l palette -r -F -a '(__huemark_values --palette)' -d 'the sixteen colors shown'
complete -c huemark -n 'not __huemark_given --bit7' -l bit7 -x -a '(__huemark_values --bit7)' -d 'how bit 7 shows'
complete -c huemark -n 'not __huemark_given --simulate' -l simulate -x -a '(__huemark_values --simulate)' -d 'show as a color-vision deficiency sees'
complete -c huemark -n '__huemark_given --check; and not __huemark_given --format' -l format -x -a '(__huemark_values --format)' -d "the check's form"
complete -c huemark -n 'not __huemark_given --help' -s h -l help -d 'show the help'
complete -c huemark -n 'not __huemark_given --version' -s V -l version -d 'show the version'
complete -c huemark -n '__huemark_wants_path' -a '(__huemark_path)'
