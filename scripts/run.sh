#!/usr/bin/env bash
# Installs what is missing, builds the program alone (not the tests and benchmarks) and
# starts it with the arguments given. Velorin keeps its settings (config/) and results
# (data/) in the folder it is started from: here, the project folder; with --sandbox it
# runs on simulated Twitch data, kept in sandbox/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
source scripts/common.sh
BUILD_TARGETS=velorin build_tree build -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec build/src/velorin "$@"
