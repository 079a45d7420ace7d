#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks natterly-cli's bash completion as bash-completion loads it: the
# options, the sequence lengths after -n (the range model/table/modellimits.h
# sets, in numeric order), files elsewhere and everything after --. Usage:
# check-completion.sh COMPLETION_FILE (needs the bash-completion package).
set -euo pipefail
completion=${1:?usage: check-completion.sh COMPLETION_FILE}
limits="$(dirname "$0")/../model/table/modellimits.h"
limit() { sed -n "s/.* $1 = \([0-9]*\);/\1/p" "$limits"; }
shortest=$(limit MinimumSequenceLength)
longest=$(limit MaximumSequenceLength)
if [ -z "$shortest" ] || [ -z "$longest" ]; then
    echo "no sequence lengths in $limits"
    exit 1
fi
# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion
# shellcheck disable=SC1090
source "$completion"
# Outside a real completion there is nothing for compopt to change: it
# only keeps what it was asked.
compopt() {
    local IFS=' '
    asked+=" $*"
}

# Prints the candidates for the words given, the last one being completed,
# and after a bar what was asked of compopt.
candidates() {
    COMP_WORDS=(natterly-cli "$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    asked=""
    _natterly_cli natterly-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    echo "${COMPREPLY[*]}|${asked# }"
}

expect() {
    local want=$1
    shift
    local got
    got=$(candidates "$@")
    [ "$got" = "$want" ] || { echo "completing '$*': got '$got', want '$want'"; exit 1; }
}

expect '--sequence-length= --seed= --stats --start= --sentences=|-o nospace' --s
expect '--max-length= --max-overlap=|-o nospace' --max
expect '|' --lines ''
expect '|' --start ''
expect '1 10 11 12 13 14 15 16 17 18 19|-o nosort' -n 1
expect "$(seq -s ' ' "$shortest" "$longest")|-o nosort" --sequence-length ''
expect '|' --seed ''
directory=$(mktemp -d)
touch "$directory/book.txt" "$directory/--stats"
cd "$directory"
expect 'book.txt|-o filenames' -n 5 bo
# After -- there are files alone, even where an option would go.
expect '--stats|-o filenames' -n 5 -- --s
expect 'book.txt|-o filenames' -- -n bo
rm -r "$directory"
echo "natterly-cli completion: as expected"
