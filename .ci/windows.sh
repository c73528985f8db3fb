#!/usr/bin/env bash
# CI step for the Windows target: installs the mingw-w64 cross compiler and
# Wine when they are missing, then builds and tests ftengine.dll.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
export DEBIAN_FRONTEND=noninteractive
sudo=""
if [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null; then sudo=sudo; fi

t0=$SECONDS
if ! command -v i686-w64-mingw32-g++-posix >/dev/null; then
    echo "== installing g++-mingw-w64-i686"
    $sudo apt-get update
    $sudo apt-get install -y --no-install-recommends g++-mingw-w64-i686
fi
if ! command -v wine >/dev/null || ! dpkg -s wine32:i386 >/dev/null 2>&1; then
    # wine32:i386 brings i386 libraries that may upgrade some base packages
    # to matching versions.
    echo "== installing wine, wine32:i386"
    $sudo dpkg --add-architecture i386
    $sudo apt-get update
    $sudo apt-get install -y --no-install-recommends wine wine32:i386
fi
echo "== packages ready ($((SECONDS - t0)) s)"
make test-windows
echo "== windows done ($((SECONDS - t0)) s)"
