#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what building Natterly needs (Debian or Ubuntu), builds the two
# programs into build/ and starts the window. The tests and the benchmark
# need more: scripts/run-tests.sh installs and builds them.
set -euo pipefail
cd "$(dirname "$0")/.."

# The window needs a display, unless Qt is told to draw without one
# (QT_QPA_PLATFORM or -platform, say offscreen): say so before building.
platform=${QT_QPA_PLATFORM:-}
previous=""
for argument in "$@"; do
    [ "$previous" = "-platform" ] && platform=$argument
    previous=$argument
done
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] \
    && { [ -z "$platform" ] || [ "$platform" = xcb ] || [[ $platform == wayland* ]]; }; then
    cat >&2 << 'EOF'
run-app.sh: there is no display to show the window on ($DISPLAY and
$WAYLAND_DISPLAY are empty). Run it under a virtual X server instead:
    xvfb-run -a bash scripts/run-app.sh
or use the command line, which needs no display:
    bash scripts/run-cli.sh --help
EOF
    exit 1
fi

bash scripts/install-packages.sh build-essential cmake qtbase5-dev

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
# natterly-cli too, a few seconds more: cmake --install then finds
# everything it installs.
cmake --build build --parallel "$(nproc)" --target natterly natterly-cli
exec build/app/natterly "$@"
