#!/usr/bin/env bash
# Builds the benchmarks and runs them in full, for the figures.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
source scripts/common.sh
build_tree build -DCMAKE_BUILD_TYPE=RelWithDebInfo
build/bench/velorin_bench "$@"
