#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the benchmark, assembles its texts and runs it. Extra arguments go
# to Google Benchmark, e.g. --benchmark_filter='^go/'.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash bench/make-texts.sh build/bench-data > /dev/null
build/bench/natterly_bench "$@"
