#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets everything up and starts Natterly.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
exec build/app/natterly "$@"
