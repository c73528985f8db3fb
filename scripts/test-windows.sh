#!/usr/bin/env bash
# Cross-builds ftengine.dll and the whole test suite for 32-bit Windows
# (warnings as errors), checks the DLL's export and import tables (of the test
# build and of the release DLL in build-windows/release), and runs the suite
# under Wine.
# "test-windows.sh tables" only builds the release DLL and checks its tables
# (no Wine needed; skipped when the cross compiler is missing).
# Environment: FT_WINDOWS_BUILD (build directory, default build-windows),
# JOBS (parallel jobs).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${FT_WINDOWS_BUILD:-$root/build-windows}
jobs=${JOBS:-$(nproc)}
prefix=$build/wineprefix
mode=${1:-all}

t0=$SECONDS
phase() { echo "== test-windows: $1 ($((SECONDS - t0)) s)"; }

# The DLL as shipped (release, without index checks): its export and import
# tables.
release_dll() {
    phase "release ftengine.dll"
    cmake -S "$root" -B "$build/release" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw32.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DFTENGINE_TESTS=OFF -DFTENGINE_HOST=OFF -DFTENGINE_WERROR=ON >/dev/null
    cmake --build "$build/release" -j"$jobs" --target ftengine
    cmake -DOBJDUMP=i686-w64-mingw32-objdump -DDLL="$build/release/ftengine.dll" \
        -DFULL_DEF="$root/src/api/ftengine.def" -DEXPECTED="$root/tests/exports.txt" \
        -P "$root/cmake/check_dll_tables.cmake"
}

if [ "$mode" = tables ]; then
    if ! command -v i686-w64-mingw32-g++-posix >/dev/null; then
        echo "test-windows: no mingw-w64 cross compiler, DLL tables not checked"
        exit 0
    fi
    release_dll
    exit 0
fi

for tool in i686-w64-mingw32-g++-posix i686-w64-mingw32-objdump wine wineserver cmake; do
    if ! command -v "$tool" >/dev/null; then
        echo "test-windows: $tool not found (install g++-mingw-w64-i686, wine, wine32:i386)" >&2
        exit 2
    fi
done

phase "configure $build"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw32.cmake" \
    -DFTENGINE_CHECKED=ON -DFTENGINE_HOST=OFF -DFTENGINE_WERROR=ON -DFT_WINEPREFIX="$prefix"
phase "build"
cmake --build "$build" -j"$jobs"

release_dll

# One Wine prefix for all tests, created once (the first start of Wine takes
# some 10 to 20 s). A persistent wineserver spares every test program the
# server start. Wine's background services (services.exe, winedevice.exe...)
# are started here, with their output going nowhere: started by the first
# test program instead, they would inherit its output pipe and keep it open,
# and CTest would wait for that pipe until the test's timeout.
phase "wine prefix"
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=d"
"$root/cmake/wine-run.sh" "$prefix"
wineserver -p </dev/null >/dev/null 2>&1
trap 'WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true' EXIT
wine cmd /c exit </dev/null >/dev/null 2>&1

phase "export and import tables of ftengine.dll"
ctest --test-dir "$build" -R '^dll_tables$' --output-on-failure

# Wine 8.0 now and then dies with SIGSEGV while a test program exits, after
# the test has passed (about 1 run in 300 under parallel load, also from a
# clean tree); a failed test is run once more, so only a repeated failure
# counts.
phase "test suite under wine"
ctest --test-dir "$build" -E '^dll_tables$' -j"$jobs" --output-on-failure --timeout 300 \
    --repeat until-pass:2
phase "done"
