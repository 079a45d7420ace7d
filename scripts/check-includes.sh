#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Holds model/ to its plan: a room (a folder) includes only from the rooms
# below it, and no file includes itself back through others. The rooms
# run from the lowest up as the list below has them, which is also the
# order of model/CMakeLists.txt. Fails naming the offending includes.
# Usage: check-includes.sh [MODEL_DIR], model/ beside this script by default.
set -euo pipefail
cd "${1:-$(dirname "$0")/../model}"
rooms=(memory table threads build walk estimates)

rank() {
    local i
    for i in "${!rooms[@]}"; do
        [ "${rooms[$i]}" = "$1" ] && { echo "$i"; return; }
    done
    echo "-1"
}

status=0
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
for room in */; do
    room=${room%/}
    [ "$(rank "$room")" -ge 0 ] || { echo "model/$room: a room not in the plan"; status=1; }
done
while IFS= read -r file; do
    room=${file%%/*}
    own=$(rank "$room")
    [ "$own" -ge 0 ] || { echo "model/$file: outside the rooms"; status=1; continue; }
    while IFS= read -r included; do
        [ -f "$included" ] || { echo "model/$file includes \"$included\", not a model file by that path"; status=1; continue; }
        other=$(rank "${included%%/*}")
        if [ "$other" -gt "$own" ]; then
            echo "model/$file includes $included: $room may not include from the higher ${included%%/*}"
            status=1
        fi
        # A header and its source are one unit: the cycle check runs on units.
        echo "${file%.*} ${included%.*}" >> "$edges"
    done < <(sed -n 's/^#include "\(.*\)"/\1/p' "$file")
done < <(find . -type f \( -name '*.h' -o -name '*.cpp' \) | sed 's|^\./||' | sort)

# tsort names a cycle on standard error and fails.
if ! cycles=$(awk '$1 != $2' "$edges" | tsort 2>&1 > /dev/null); then
    echo "$cycles"
    status=1
elif [ -n "$cycles" ]; then
    echo "$cycles"
    status=1
fi
[ "$status" -eq 0 ] && echo "includes: the rooms hold ($(sort -u "$edges" | wc -l) includes)"
exit "$status"
