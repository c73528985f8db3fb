#!/usr/bin/env bash
# Installs what the browser tests need: Debian's chromium, node and npm, and
# puppeteer-core as pinned by tests/browser/package-lock.json (it downloads no
# browser). What cannot be installed is named, and the browser tests skip.
set -uo pipefail
cd "$(dirname "$0")/.."
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
need=()
command -v chromium >/dev/null 2>&1 || need+=(chromium)
command -v node >/dev/null 2>&1 || need+=(nodejs)
command -v npm >/dev/null 2>&1 || need+=(npm)
if [ ${#need[@]} -gt 0 ]; then
  echo "browser tests: installing ${need[*]}"
  if ! { $SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"; }; then
    echo "browser tests: could not install ${need[*]}; the browser tests will be skipped"
  fi
fi
lock=tests/browser/package-lock.json
if command -v npm >/dev/null 2>&1; then
  if [ ! -f tests/browser/node_modules/puppeteer-core/package.json ] || [ "$lock" -nt tests/browser/node_modules/.package-lock.json ]; then
    PUPPETEER_SKIP_DOWNLOAD=1 npm ci --prefix tests/browser --no-audit --no-fund --loglevel=error ||
      echo "browser tests: npm ci failed; the browser tests will be skipped"
  fi
fi
exit 0
