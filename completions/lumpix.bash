# bash completion for lumpix                                -*- shell-script -*-
# Its commands, each command's options and their values, the files each
# command takes, and after ARCHIVE: the members of the archive, as
# `lumpix list --names ARCHIVE` gives them.

# The options of each command, as `lumpix COMMAND --help` lists them.
_lumpix_options() {
    case $1 in
    convert) echo -p --palette --levels --header -t --to -d --dir --fix --keep-indices \
        -b --no-fullbrights --transparent --dither --mips --masks -f --force -j --jobs \
        -q --quiet -h --help ;;
    fix) echo -p --palette --levels --header -o --output -b --no-fullbrights --transparent \
        --dither -f --force --no-backup -j --jobs -q --quiet -h --help ;;
    view) echo -p --palette --levels --keep-indices -h --help ;;
    info) echo -p --palette --levels -j --jobs -q --quiet -h --help ;;
    list) echo --names -h --help ;;
    palette) echo --levels -t --to -f --force -h --help ;;
    init) echo -p --palette --levels -f --force -h --help ;;
    wad) echo -p --palette --levels --dither -r --recursive --pictures --palette-lump \
        --fullbrights --star-prefix --remip -f --force -j --jobs -q --quiet -h --help ;;
    remip) echo -p --palette --levels -o --output --dither -f --force -h --help ;;
    sheet) echo -p --palette --levels -o --output --transparent -f --force --cell --columns \
        --by --mark-fullbrights -j --jobs -q --quiet -h --help ;;
    esac
}

# The members of ARCHIVE whose names start with what follows its colon, as
# ARCHIVE:NAME; each name ends in a zero byte, so any byte in it is kept.
_lumpix_members() {
    local program=$1 word=$2 archive=${2%%:*} name
    [[ -f $archive ]] || return 1
    while IFS= read -r -d '' name; do
        [[ $name == "${word#*:}"* ]] && printf '%s:%s\0' "$archive" "$name"
    done < <("$program" list --names -- "$archive" 2>/dev/null)
}

# Files whose extensions are given (any case), archives, and folders to go
# into; after ARCHIVE: the archive's members.
_lumpix_files() {
    local program=$1 word=$2 name
    shift 2
    if [[ $word == *:* && -f ${word%%:*} ]]; then
        while IFS= read -r -d '' name; do
            _lumpix_reply+=("$name")
        done < <(_lumpix_members "$program" "$word")
        return
    fi
    _lumpix_is_file=1
    local pattern
    pattern=$(printf '%s|' "$@" pak wad)
    while IFS= read -r name; do
        local lower=${name,,}
        [[ -d $name ]] || [[ $lower == *.@(${pattern%|}) ]] && _lumpix_reply+=("$name")
    done < <(compgen -f -- "$word")
}

# WAD files (any case) and folders to go into: what wad writes, what remip reads.
_lumpix_wads() {
    _lumpix_is_file=1
    local name
    while IFS= read -r name; do
        [[ -d $name || ${name,,} == *.wad ]] && _lumpix_reply+=("$name")
    done < <(compgen -f -- "$1")
}

# Whether no file has been given yet between the command and word AT: wad's
# first file is the WAD it writes. Options' values are no files, and bash
# makes ':' and '=' words of their own, each with the piece after it.
_lumpix_no_file_yet() {
    local k
    for ((k = 2; k < $1; k++)); do
        case ${COMP_WORDS[k]} in
        -p | --palette | --levels | --header | -t | --to | -d | --dir | -o | --output | \
            -j | --jobs | --cell | --columns | --by)
            [[ ${COMP_WORDS[k + 1]} == = ]] && ((k++))
            ((k++))
            ;;
        : | =) ((k++)) ;;
        -*) ;;
        *) return 1 ;;
        esac
    done
}

# bash splits words at ':' (COMP_WORDBREAKS): the candidates lose what comes
# before the word's last colon, as bash-completion's __ltrim_colon_completions
# trims them.
_lumpix_ltrim_colon() {
    local word=$1
    if declare -F __ltrim_colon_completions >/dev/null; then
        COMPREPLY=("${_lumpix_reply[@]}")
        __ltrim_colon_completions "$word"
        return
    fi
    COMPREPLY=()
    local prefix=""
    [[ $word == *:* && $COMP_WORDBREAKS == *:* ]] && prefix=${word%"${word##*:}"}
    local name
    for name in "${_lumpix_reply[@]}"; do COMPREPLY+=("${name#"$prefix"}"); done
}

# What the picture-reading commands take besides archives: pictures, and the
# maps, models, sprites and textures whose pictures are read in place.
_lumpix_pictures='lmp pcx png wal bsp mdl spr'

_lumpix() {
    local program=${1:-lumpix}
    # The word being completed whole: bash made "a.pak:gfx/x" three words.
    local at=$COMP_CWORD word=${COMP_WORDS[COMP_CWORD]}
    while ((at > 1)) && [[ $word == :* || ${COMP_WORDS[at - 1]} == *: ]]; do
        ((at--))
        word=${COMP_WORDS[at]}$word
    done
    local before=${COMP_WORDS[at - 1]}
    # --palette=FILE: the option is the word before the '='.
    [[ $before == = ]] && ((at > 2)) && before=${COMP_WORDS[at - 2]}
    local command=${COMP_WORDS[1]}
    local _lumpix_reply=() _lumpix_is_file=
    if ((at == 1)); then
        if [[ $word == -* ]]; then
            mapfile -t _lumpix_reply < <(compgen -W '-h --help --version' -- "$word")
        else
            mapfile -t _lumpix_reply < <(compgen -W 'convert fix view info list palette init wad remip sheet' -- "$word")
        fi
    else
        case $before in
        -p | --palette) _lumpix_files "$program" "$word" pal lmp pcx png gpl act ;;
        --levels) mapfile -t _lumpix_reply < <(compgen -W '6 8' -- "$word") ;;
        --header) _lumpix_files "$program" "$word" dat pcx ;;
        -t | --to)
            local forms='lmp pcx png'
            [[ $command == palette ]] && forms='raw6 raw8 gpl jasc act png'
            mapfile -t _lumpix_reply < <(compgen -W "$forms" -- "$word")
            ;;
        -d | --dir) _lumpix_is_file=1 && mapfile -t _lumpix_reply < <(compgen -d -- "$word") ;;
        -o | --output) _lumpix_is_file=1 && mapfile -t _lumpix_reply < <(compgen -f -- "$word") ;;
        --by) mapfile -t _lumpix_reply < <(compgen -W 'name size' -- "$word") ;;
        -j | --jobs | --cell | --columns) ;;
        *)
            if [[ $word == -* ]]; then
                mapfile -t _lumpix_reply < <(compgen -W "$(_lumpix_options "$command")" -- "$word")
            else
                case $command in
                convert | view | info) _lumpix_files "$program" "$word" $_lumpix_pictures ;;
                fix) _lumpix_files "$program" "$word" pcx png ;;
                list) _lumpix_files "$program" "$word" bsp mdl spr wal ;;
                palette) _lumpix_files "$program" "$word" pal lmp pcx png gpl act ;;
                init) _lumpix_is_file=1 && mapfile -t _lumpix_reply < <(compgen -d -- "$word") ;;
                wad)
                    if _lumpix_no_file_yet "$at"; then
                        _lumpix_wads "$word"
                    else
                        _lumpix_files "$program" "$word" $_lumpix_pictures
                    fi
                    ;;
                remip) _lumpix_wads "$word" ;;
                sheet) _lumpix_files "$program" "$word" $_lumpix_pictures ;;
                esac
            fi
            ;;
        esac
    fi
    if [[ $_lumpix_is_file ]]; then
        # Names of files: bash quotes them and marks folders with a slash.
        compopt -o filenames 2>/dev/null
        COMPREPLY=("${_lumpix_reply[@]}")
        return 0
    fi
    _lumpix_ltrim_colon "$word"
    # A member's name as the shell must read it back (blanks, quotes).
    local k
    for k in "${!COMPREPLY[@]}"; do
        [[ ${COMPREPLY[k]} == *[!A-Za-z0-9._/+@%,:=-]* ]] &&
            printf -v "COMPREPLY[k]" '%q' "${COMPREPLY[k]}"
    done
    return 0
}

complete -F _lumpix lumpix
