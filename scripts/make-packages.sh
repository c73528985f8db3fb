#!/usr/bin/env bash
# Builds the Debian packages (libftengine4, libftwhole4, libftengine-dev, fta) with
# dpkg-buildpackage from a copy of the source tree, so that the tree itself
# stays clean, and leaves the .deb files in the output directory.
# Usage: scripts/make-packages.sh [OUTDIR]   (default build/package); JOBS.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-$root/build/package}
jobs=${JOBS:-$(nproc)}
mkdir -p "$out"
out=$(cd "$out" && pwd)
src=$out/src
rm -rf "$src" "$out"/*.deb "$out"/*.changes "$out"/*.buildinfo
mkdir -p "$src"
# The working tree as it is (uncommitted changes included), without build
# trees, the repository or installed browser modules.
tar -C "$root" --exclude=./.git --exclude='./build*' --exclude=./out --exclude=node_modules -cf - . | tar -C "$src" -xf -
(cd "$src" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -b -uc -us --no-sign >"$out/build.log" 2>&1) || {
    tail -n 40 "$out/build.log" >&2
    echo "make-packages: dpkg-buildpackage failed (whole log: $out/build.log)" >&2
    exit 1
}
ls "$out"/*.deb
