#!/usr/bin/env bash
# Checks a built package as a user gets it: lintian must report no error; the package,
# unpacked into an empty root, runs from there with a fresh home folder (its version, the
# analyse help, and the sandbox serving its start page and finishing one analysis) and
# keeps its files in that home's XDG folders and nowhere else. The runs are tests of
# build/tests/velorin_tests, pointed at the unpacked program.
# Usage: scripts/check-package.sh PACKAGE
set -euo pipefail
cd "$(dirname "$0")/.."
package=$(realpath "$1")

# Errors fail the check; warnings and notes are printed for a person to read.
lintian --fail-on error --display-info "$package"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$package" "$root"
VELORIN_INSTALLED_PROGRAM=$root/usr/bin/velorin build/tests/velorin_tests \
  --gtest_filter='InstalledProgramTest.*' --gtest_brief=1
