# bash completion for tarvik: its options, their values, and files for the typeinfo-name.
# Options begin with "/" or "-" and take their value after ":" or "="; names and values are
# not case-sensitive, so a value is completed in the case the option was typed in.

# The options as the help lists them; a trailing ":" takes a value.
_tarvik_options=(/KIND: /FORTRAN: /MODULE: /SOURCE: /COMPONENTS: /CLSID /PROGID /VERSION:
                 /LCID: /TEST /WHAT '/?' /HELP --help --version)
# The newer options of the platform's own kind; -o and --output take the next argument
# (or, as --output=FILE, the value after "=").
_tarvik_newer_options=(-o --output --output= --list -q -v)

# Prints the candidates for WORD, one a line (files end in "/" when they are folders).
_tarvik_candidates() {
    local word=$1 name value sep option
    if [[ $word == [/-]*[:=]* ]]; then
        name=${word%%[:=]*}
        sep=${word:${#name}:1}
        value=${word:${#name}+1}
        local values=()
        case ${name,,} in
        /kind | -kind | --kind) values=(COM AUTO DLL) ;;
        /fortran | -fortran | --fortran) values=(90 2003) ;;
        /source | -source | --source | /components | -components | --components | --output)
            local file
            while IFS= read -r file; do
                echo "$name$sep$file"
            done < <(_tarvik_files "$value")
            return ;;
        *) return ;;
        esac
        [[ $name == *[a-z]* ]] && values=("${values[@],,}")
        for option in "${values[@]}"; do
            [[ ${option,,} == "${value,,}"* ]] && echo "$name$sep$option"
        done
        return
    fi
    # A word with a second "/" or a "." is a path, not an option.
    if [[ $word == [/-]* && $word != /*/* && $word != *.* ]]; then
        for option in "${_tarvik_options[@]}" "${_tarvik_newer_options[@]}"; do
            [[ ${option,,} == "${word,,}"* ]] && echo "$option"
        done
        [[ $word == -* ]] && return
    fi
    _tarvik_files "$word"
}

# Files and folders that begin with WORD, folders with a "/" after them.
_tarvik_files() {
    local path
    while IFS= read -r path; do
        [ -d "$path" ] && path=$path/
        echo "$path"
    done < <(compgen -f -- "$1")
}

_tarvik() {
    local line=${COMP_LINE:0:$COMP_POINT} word previous
    # The word being completed as typed, ":" and "=" in it (readline splits words at them).
    word=${line##*[[:space:]]}
    previous=${COMP_WORDS[COMP_CWORD - 1]:-}
    [ "$word" = "${COMP_WORDS[COMP_CWORD]:-}" ] || previous=""
    COMPREPLY=()
    local candidates=()
    if [[ $previous == -o || $previous == --output ]]; then
        mapfile -t candidates < <(_tarvik_files "$word")
    else
        mapfile -t candidates < <(_tarvik_candidates "$word")
    fi
    # Readline replaces only what follows the last word break in the word.
    local typed=$word break
    for break in : =; do
        [[ $COMP_WORDBREAKS == *"$break"* ]] || continue
        [[ $typed == *"$break"* ]] && typed=${typed##*"$break"}
    done
    local cut=$((${#word} - ${#typed})) candidate
    for candidate in "${candidates[@]}"; do
        COMPREPLY+=("${candidate:cut}")
    done
    # An option that takes a value, and a folder, are not yet the whole word.
    if [ ${#candidates[@]} -eq 1 ] && [[ ${candidates[0]} == *[:=/] ]]; then
        compopt -o nospace 2>/dev/null
    fi
    return 0
}
complete -F _tarvik tarvik
