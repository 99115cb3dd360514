#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the normal build (with the
# browser tests and a benchmark smoke run) and the Debian package made from it, a
# ThreadSanitizer build and an AddressSanitizer+UBSan build, each in a build folder of its
# own.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
source scripts/common.sh
scripts/format.sh --check

# Runs one build folder's tests; the first failure fails the script.
# Usage: run_tests DIR [launcher command...]
run_tests() {
  local dir=$1
  shift
  "$@" ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$(nproc)"
}

# Each tree is built as a unity build (eight sources a unit: the heavy Boost and GoogleTest
# headers are parsed once a unit instead of once a file) with only line tables as debug
# information: enough for the reports, and about half the build time.
QUICK_BUILD=(-DCMAKE_UNITY_BUILD=ON -DVELORIN_LINE_TABLES_ONLY=ON)
build_tree build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${QUICK_BUILD[@]}"
run_tests build
# The Debian package, made from the same build tree, checked as a user gets it.
scripts/check-package.sh "$(scripts/package.sh build)"

build_tree build-tsan -DCMAKE_BUILD_TYPE=Debug -DVELORIN_SANITIZE=thread "${QUICK_BUILD[@]}"
# gcc 12's ThreadSanitizer cannot map its shadow memory under the kernel's full address
# randomisation; running without it (setarch -R) is the usual remedy.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" run_tests build-tsan setarch "$(uname -m)" -R

build_tree build-asan -DCMAKE_BUILD_TYPE=Debug -DVELORIN_SANITIZE=address "${QUICK_BUILD[@]}"
ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" run_tests build-asan
