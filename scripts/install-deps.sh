#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Velorin needs,
# plus the browser-test tooling from npm. Safe to run again: it only adds what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake g++ pkg-config git ninja-build ccache clang-format
  libboost1.81-dev libboost-json1.81-dev libsimdjson-dev
  libcurl4-openssl-dev libssl-dev openssl
  libfmt-dev libkainjow-mustache-dev zlib1g-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  chromium xdg-utils
  clang-14 libclang-rt-14-dev
  # the Debian package: dpkg-shlibdeps, lintian, and rsvg-convert for its PNG icons
  dpkg-dev lintian librsvg2-bin
)
# The machine image may bring its own Node.js (with npm inside); Debian's is only the fallback.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Browser tests drive Debian's chromium through playwright-core (never a downloaded browser)
# and scan the pages with axe-core. Installed again whenever the lock file names a package
# (or a version) that node_modules lacks, so a package added later is picked up too.
web_tests_current() {
  node -e '
    const fs = require("fs");
    const lock = JSON.parse(fs.readFileSync("package-lock.json", "utf8"));
    for (const [path, entry] of Object.entries(lock.packages)) {
      if (!path) continue;
      const installed = JSON.parse(fs.readFileSync(path + "/package.json", "utf8"));
      if (installed.version !== entry.version) process.exit(1);
    }' 2>/dev/null
}
if ! (cd web-tests && web_tests_current); then
  (cd web-tests && npm ci --no-audit --no-fund)
fi
