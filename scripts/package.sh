#!/usr/bin/env bash
# Builds the Debian package velorin_<version>_amd64.deb (into the project folder, or into
# OUTPUT_DIR) from the normal build tree, build/, which the test script shares: the program
# is built there alone, installed with its files into a staging root (packaging/), stripped,
# given PNG icons rendered from the SVG one, a compressed man page and a changelog, and its
# dependencies computed from the binary by dpkg-shlibdeps. Prints the package's path last.
# Usage: scripts/package.sh [OUTPUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
output=$(realpath "${1:-.}")
scripts/install-deps.sh >&2
source scripts/common.sh
BUILD_TARGETS=velorin build_tree build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_UNITY_BUILD=ON -DVELORIN_LINE_TABLES_ONLY=ON >&2

# The version comes from project(VERSION) in CMakeLists.txt, through the program itself.
version=$(build/src/velorin --version | cut -d' ' -f2)
maintainer="Velorin developers <velorin@example.org>"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
DESTDIR=$root cmake --install build --prefix /usr >&2

# As Debian's own packages are stripped: no symbols, no compiler notes.
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$root/usr/bin/velorin"

for size in 16 24 32 48 64 128 256; do
  icons=$root/usr/share/icons/hicolor/${size}x${size}/apps
  mkdir -p "$icons"
  rsvg-convert -w "$size" -h "$size" packaging/velorin.svg -o "$icons/velorin.png"
done

gzip -9n "$root/usr/share/man/man1/velorin.1"

# One entry for the version, dated by the last commit, so that a rebuild gives the same
# package.
docs=$root/usr/share/doc/velorin
date=$(date -R -u -d "@$(git log -1 --format=%ct)")
cat >"$docs/changelog" <<CHANGELOG
velorin ($version) unstable; urgency=medium

  * Velorin $version.

 -- $maintainer  $date
CHANGELOG
gzip -9n "$docs/changelog"

find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root/usr/bin/velorin"

# dpkg-shlibdeps reads the package's name from a debian/control of the folder it runs in.
mkdir -p "$work/debian"
printf 'Source: velorin\n\nPackage: velorin\nArchitecture: any\n' >"$work/debian/control"
depends=$(cd "$work" && dpkg-shlibdeps -O -eroot/usr/bin/velorin 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')

mkdir -p "$root/DEBIAN"
(cd "$root" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
cat >"$root/DEBIAN/control" <<CONTROL
Package: velorin
Version: $version
Architecture: amd64
Maintainer: $maintainer
Installed-Size: $(du -sk "$root/usr" | cut -f1)
Depends: $depends
Recommends: chromium | www-browser, xdg-utils
Section: video
Priority: optional
Description: find the moments a Twitch chat burst into emotes
 Velorin helps you cut highlight clips from Twitch broadcasts. You keep a
 list of Twitch channels and, for each channel, named groups of emotes.
 Velorin reads a past broadcast's chat replay, finds the moments when the
 chat burst into each group's emotes and lists them as time ranges, so you
 know exactly where to cut. It runs on your own computer and shows its pages
 in a browser window of its own; it can also analyse chat files saved to disk
 and record live chat from a terminal.
CONTROL
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

package=$output/velorin_${version}_amd64.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$package" >/dev/null
echo "$package"
