#!/usr/bin/env bash
# Builds the fuzz targets with clang 14 and libFuzzer (with AddressSanitizer and UBSan) in a
# build folder of their own, build-fuzz/, and runs each target for SECONDS (default 600), one
# after the other on one core. Each run starts from a copy of the target's seed corpus
# (fuzz/corpus/TARGET, copied into build-fuzz/corpus/TARGET beside what earlier runs found),
# so the seeds in the repository are never changed. Inputs that break a target go to
# fuzz/findings/TARGET/: once the fault is fixed, make each a seed.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
seconds=${1:-600}
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(ini_files time_texts json_rpc comment_page irc_lines results_lines web_root)
fi

# A unity build at -O1 with line tables only: the sanitizers' reports keep their lines, and
# the tree builds in a fraction of the time a full optimised build takes.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DCMAKE_UNITY_BUILD=ON -DVELORIN_LINE_TABLES_ONLY=ON \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DVELORIN_FUZZ=ON \
  -DVELORIN_BUILD_BENCH=OFF -DVELORIN_BROWSER_TESTS=OFF -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
cmake --build build-fuzz -j2 --target "${targets[@]/#/fuzz_}"

failed=0
for target in "${targets[@]}"; do
  corpus="build-fuzz/corpus/$target"
  findings="fuzz/findings/$target"
  mkdir -p "$corpus" "$findings"
  cp -n "fuzz/corpus/$target"/* "$corpus/"
  echo "== $target: $seconds seconds"
  status=0
  "build-fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" >"build-fuzz/$target.log" 2>&1 || status=$?
  grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "build-fuzz/$target.log" || true
  if ((status != 0)); then
    echo "$target found a fault: see build-fuzz/$target.log and $findings/"
    failed=1
  fi
  rmdir --ignore-fail-on-non-empty "$findings" fuzz/findings
done
exit "$failed"
