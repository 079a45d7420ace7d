#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what building natterly-cli needs (Debian or Ubuntu), builds just
# natterly-cli into build/ and runs it with the arguments given, which are
# natterly-cli's own: it reads the files named (from the directory it was
# called in), or standard input when none is. Needs no display. Standard
# input, output and error are natterly-cli's alone: the setup reads
# nothing, says nothing once build/ is up to date, and shows its log on
# standard error only when it fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/install-packages.sh" build-essential cmake qtbase5-dev < /dev/null >&2

[ -x "$root/build/cli/natterly-cli" ] || echo "run-cli.sh: building natterly-cli into build/ ..." >&2
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! {
    cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        && cmake --build "$root/build" --parallel "$(nproc)" --target natterly-cli
} < /dev/null > "$log" 2>&1; then
    cat "$log" >&2
    echo "run-cli.sh: building natterly-cli failed" >&2
    exit 1
fi
rm -f "$log"
trap - EXIT
exec "$root/build/cli/natterly-cli" "$@"
