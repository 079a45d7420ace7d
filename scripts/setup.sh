#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what building and testing Natterly needs (Debian or Ubuntu): the
# compiler, CMake and Qt 5, Xlib, Xvfb and xdotool for the test of the real
# window, the fortune texts that the tests and the benchmark read, and
# Google Benchmark; then configures and builds everything into build/. Safe
# to run again: it installs only what is missing and rebuilds only what
# changed.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh build-essential cmake qtbase5-dev libx11-dev libbenchmark-dev \
    xvfb xauth xdotool fortunes fortunes-zh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)"
