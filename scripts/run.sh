#!/usr/bin/env bash
# Installs what is missing, builds Velorin and starts it. Velorin keeps its settings
# (config/) and results (data/) in the folder it is started from: here, the project folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
source scripts/common.sh
build_tree build -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec build/src/velorin
