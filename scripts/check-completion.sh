#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks natterly-cli's bash completion as bash-completion loads it: the
# options, the sequence lengths after -n, and files elsewhere. Usage:
# check-completion.sh COMPLETION_FILE (needs the bash-completion package).
set -euo pipefail
completion=${1:?usage: check-completion.sh COMPLETION_FILE}
# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion
# shellcheck disable=SC1090
source "$completion"
# Outside a real completion there is nothing for compopt to change.
compopt() { :; }

# Prints the candidates for the words given, the last one being completed.
candidates() {
    COMP_WORDS=(natterly-cli "$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _natterly_cli natterly-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    echo "${COMPREPLY[*]}"
}

expect() {
    local want=$1
    shift
    local got
    got=$(candidates "$@")
    [ "$got" = "$want" ] || { echo "completing '$*': got '$got', want '$want'"; exit 1; }
}

expect '--sequence-length= --seed= --stats' --s
expect '1 10 11 12 13 14 15 16 17 18 19' -n 1
expect '' --seed ''
directory=$(mktemp -d)
touch "$directory/book.txt"
cd "$directory"
expect 'book.txt' -n 5 bo
rm -r "$directory"
echo "natterly-cli completion: as expected"
