#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Velorin needs,
# plus the browser-test tooling from npm. Safe to run again: it only adds what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake g++ pkg-config git ninja-build ccache clang-format
  libboost1.81-dev libboost-json1.81-dev
  libcurl4-openssl-dev libssl-dev openssl
  libfmt-dev libkainjow-mustache-dev zlib1g-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  chromium xdg-utils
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

# Browser tests drive Debian's chromium through playwright-core (never a downloaded browser).
if [ ! -d web-tests/node_modules/playwright-core ]; then
  (cd web-tests && npm ci --no-audit --no-fund 2>/dev/null || npm install --no-audit --no-fund)
fi
