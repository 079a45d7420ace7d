#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# clang-format and clang-tidy over the project's sources; fails on any
# finding. Needs a configured build/ (scripts/setup.sh makes one). Lists
# the sources with find, so it runs in an unpacked tree without git too.
set -euo pipefail
cd "$(dirname "$0")/.."

sources=$(find . \( -path './build*' -o -path ./.git \) -prune -o \
    -type f \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' | sort)
[ -n "$sources" ] || { echo "no sources found"; exit 1; }
# shellcheck disable=SC2086
clang-format --dry-run --Werror $sources
echo "clang-format: clean ($(echo "$sources" | wc -l) files)"

# The fuzzer builds with clang alone, in its own tree.
tidy_sources=$(echo "$sources" | grep '\.cpp$' | grep -v '^tests/fuzz/')
echo "$tidy_sources" | xargs -n 1 -P "$(nproc)" clang-tidy -p build --quiet
echo "clang-tidy: clean"
