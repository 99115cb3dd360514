#!/usr/bin/env bash
# Copies the pages' third-party libraries from npm, at pinned versions, into web/vendor/
# with their licences. The copies are kept in the repository, so the pages never load
# anything from the internet and running the program needs no npm; run this only to
# change a version.
set -euo pipefail
cd "$(dirname "$0")/.."

UPLOT_VERSION=1.6.32

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "uplot@${UPLOT_VERSION}" >/dev/null && tar xzf "uplot-${UPLOT_VERSION}.tgz")
target=web/vendor/uplot
mkdir -p "$target"
cp "$work/package/dist/uPlot.esm.js" "$work/package/dist/uPlot.min.css" "$work/package/LICENSE" "$target/"
echo "uplot ${UPLOT_VERSION}" > "$target/VERSION"
echo "web/vendor/uplot: uplot ${UPLOT_VERSION}"
