#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The include check fails on each fault planted in a copy of model/: an
# include from a lower room to a higher one, and a cycle inside one room.
set -euo pipefail
script=$1
model=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

plant() {
    rm -rf "$scratch/model"
    cp -r "$model" "$scratch/model"
    "$@"
    if bash "$script" "$scratch/model" > "$scratch/out" 2>&1; then
        echo "not caught: $*"
        exit 1
    fi
    echo "caught: $(head -n 1 "$scratch/out")"
}

bash "$script" "$model"
upward() { sed -i '0,/^#include "/s||#include "walk/sequenceruns.h"\n#include "|' "$scratch/model/memory/memorywatch.cpp"; }
plant upward
cycle() { sed -i 's|^#define MEMORYFIGURES_H|&\n#include "memory/heapsettings.h"|' "$scratch/model/memory/memoryfigures.h"; }
plant cycle
