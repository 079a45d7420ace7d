#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# clang-format and clang-tidy over the project's sources; fails on any
# finding. Needs a configured build/ (scripts/setup.sh makes one).
set -euo pipefail
cd "$(dirname "$0")/.."

sources=$(git ls-files '*.cpp' '*.h')
clang-format --dry-run --Werror $sources
echo "clang-format: clean"

# The fuzzer builds with clang alone, in its own tree.
tidy_sources=$(git ls-files '*.cpp' | grep -v '^tests/fuzz/')
echo "$tidy_sources" | xargs -n 1 -P "$(nproc)" clang-tidy -p build --quiet
echo "clang-tidy: clean"
