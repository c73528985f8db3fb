#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing.
set -euo pipefail
pkgs=(cmake make g++ binutils libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libpugixml-dev libcli11-dev)
# PNG and PDF pictures (librsvg renders the SVG through cairo).
pkgs+=(librsvg2-dev libcairo2-dev)
# The clang build of the tests; installing, the Debian packages and their check.
pkgs+=(clang pkg-config dpkg-dev debhelper file lintian)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
