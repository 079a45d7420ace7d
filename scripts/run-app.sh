#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what building Natterly needs (Debian or Ubuntu), builds just the
# application into build/ and starts it. The tests and the benchmark need
# more: scripts/run-tests.sh installs and builds them.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh build-essential cmake qtbase5-dev

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)" --target natterly
exec build/app/natterly "$@"
