#!/usr/bin/env bash
# completion_test.sh tarvik.bash: completes command lines as readline would hand them to the
# completion function, and compares what it offers with what a user should see.
set -uo pipefail
source "${1:?usage: completion_test.sh tarvik.bash}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/libs" && touch "$work/libs/shapes.tlb" "$work/wanted.txt"
cd "$work" || exit 1
failed=0

# offers LINE EXPECTED: the words offered for the end of LINE, sorted and joined by spaces.
offers() {
    local line=$1 expected=$2 split
    COMP_LINE=$line
    COMP_POINT=${#line}
    # Readline's words: blanks separate them, and ":" and "=" are words of their own.
    split=$(sed 's/\([:=]\)/ \1 /g' <<<"$line")
    read -r -a COMP_WORDS <<<"$split"
    [[ $line == *[[:space:]:=] ]] && COMP_WORDS+=("")
    [[ $line == *[:=] ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _tarvik
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//')
    if [ "$got" != "$expected" ]; then
        echo "FAILED: '$line' offers '$got', expected '$expected'"
        failed=1
    fi
}

COMP_WORDBREAKS=$' \t\n"\'><=;|&(:'
offers 'tarvik /KI' '/KIND:'
offers 'tarvik /KIND:' 'AUTO COM DLL'
offers 'tarvik /KIND:a' 'AUTO'
offers 'tarvik -kind=d' 'dll'
offers 'tarvik --fortran=2' '2003'
offers 'tarvik /FORTRAN:' '2003 90'
offers 'tarvik /Fo' '/FORTRAN:'
offers 'tarvik /SOURCE:li' 'libs/'
offers 'tarvik /COMPONENTS:w' 'wanted.txt'
offers 'tarvik /MODULE:' ''
offers 'tarvik /P' '/PROGID'
offers 'tarvik /V' '/VERSION:'
offers 'tarvik /?' '/?'
offers 'tarvik --h' '--help'
offers 'tarvik --v' '--version'
offers 'tarvik --l' '--list'
offers 'tarvik -o li' 'libs/'
offers 'tarvik --output=w' 'wanted.txt'
offers 'tarvik libs/' 'libs/shapes.tlb'
offers 'tarvik /KIND:AUTO li' 'libs/'
offers 'tarvik /T' '/TEST'
offers 'tarvik /W' '/WHAT'
offers 'tarvik /HE' '/HELP'
offers "tarvik $work/libs/s" "$work/libs/shapes.tlb"
# Without ":" among the word breaks the whole word is replaced.
COMP_WORDBREAKS=$' \t\n"\'><;|&('
offers 'tarvik /KIND:c' '/KIND:COM'
offers 'tarvik /LCID=' ''

[ "$failed" -eq 0 ] && echo "completion: all cases offer what they should"
exit "$failed"
