#!/usr/bin/env bash
# Builds the fuzz targets with clang 14 and libFuzzer (with AddressSanitizer and UBSan) in
# build-fuzz/ and runs each target for SECONDS (default 600), one after the other on one
# core, starting from its seed corpus in fuzz/corpus/. New inputs go to
# build-fuzz/corpus/TARGET/, inputs that break a target to fuzz/findings/TARGET/ (make each
# a seed once its fault is fixed). Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
seconds=${1:-600}
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(ini_files time_texts json_rpc comment_page irc_lines results_lines web_root)
fi

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 -DVELORIN_FUZZ=ON -DVELORIN_BUILD_BENCH=OFF \
  -DVELORIN_BROWSER_TESTS=OFF
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

for target in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$target" "fuzz/findings/$target"
  echo "== $target: $seconds seconds"
  status=0
  "build-fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="fuzz/findings/$target/" "build-fuzz/corpus/$target" "fuzz/corpus/$target" \
    >"build-fuzz/$target.log" 2>&1 || status=$?
  grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "build-fuzz/$target.log" || true
  if ((status != 0)); then
    echo "$target found a fault: see build-fuzz/$target.log and fuzz/findings/$target/"
  fi
  rmdir --ignore-fail-on-non-empty "fuzz/findings/$target" fuzz/findings
done
