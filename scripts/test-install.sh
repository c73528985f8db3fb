#!/usr/bin/env bash
# Builds the release library and fta (warnings as errors), installs them into a
# temporary prefix, builds a consumer program through the CMake package and
# through pkg-config and runs it, runs the installed fta, then makes the
# Debian package, unpacks it and runs its fta on an example.
# Environment: FT_INSTALL_BUILD (build directory, default build/install), JOBS.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${FT_INSTALL_BUILD:-$root/build/install}
jobs=${JOBS:-$(nproc)}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
t0=$SECONDS
phase() { echo "== test-install: $1 ($((SECONDS - t0)) s)"; }
fail() { echo "test-install: $1" >&2; exit 1; }
# Nothing from the environment may point the programs at another library.
unset FTENGINE_LIBRARY LD_LIBRARY_PATH PKG_CONFIG_PATH

phase "release build in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFTENGINE_TESTS=OFF -DFTENGINE_WERROR=ON >/dev/null
cmake --build "$build" -j"$jobs"

phase "install into a temporary prefix"
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(cd "$prefix" && ls -d lib*/ | head -1)
libdir=$prefix/${libdir%/}
soname=$(objdump -p "$libdir/libftengine.so" | awk '/SONAME/ {print $2}')
[ "$soname" = libftengine.so.4 ] || fail "soname $soname"
for f in include/ftengine/ftengine.h include/fthost/Host.h bin/fta share/man/man1/fta.1 \
         share/doc/ftengine/copyright share/doc/ftengine/fta.md share/ftengine/drawing.schema.json; do
    [ -e "$prefix/$f" ] || fail "not installed: $f"
done

phase "consumer through find_package"
cmake -S "$root/tests/consumer" -B "$tmp/cmake-consumer" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" >/dev/null
cmake --build "$tmp/cmake-consumer" -j"$jobs" >/dev/null
"$tmp/cmake-consumer/consumer" "$(cat "$tmp/cmake-consumer/found_version.txt")"
"$tmp/cmake-consumer/host_consumer" "$libdir/libftengine.so" "$root/examples/pumping.json"

phase "consumer through pkg-config"
export PKG_CONFIG_PATH=$libdir/pkgconfig
version=$(pkg-config --modversion ftengine)
# shellcheck disable=SC2046
"${CC:-cc}" -Wall -Wextra -Werror -o "$tmp/pc-consumer" "$root/tests/consumer/consumer.c" \
    $(pkg-config --cflags --libs ftengine)
LD_LIBRARY_PATH=$libdir "$tmp/pc-consumer" "$version"
unset PKG_CONFIG_PATH

# An fta run on an example; the engine it loaded must lie under $2 (the
# dynamic loader's log tells which file it opened).
run_fta() {
    local fta=$1 under=$2 what=$3
    LD_DEBUG=files "$fta" "$what" "$root/examples/pumping.json" -q --no-progress >"$tmp/out" 2>"$tmp/ld"
    grep -Eq "file=$under/[^ ]*libftengine\.so" "$tmp/ld" || fail "$fta did not load the engine from $under"
}

phase "installed fta"
run_fta "$prefix/bin/fta" "$prefix" cutsets
grep -q "Minimal cut sets" "$tmp/out" || fail "installed fta gave no cut sets"

phase "Debian package"
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/packages/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
case "$depends" in *libc6*libstdc++6*|*libstdc++6*libc6*) ;; *) fail "Depends: $depends" ;; esac
dpkg-deb -x "$deb" "$tmp/deb"
[ -f "$tmp/deb/usr/share/doc/ftengine/copyright" ] || fail "no copyright file in the package"
run_fta "$tmp/deb/usr/bin/fta" "$tmp/deb/usr" analyze
grep -q "Qo(t)" "$tmp/out" || fail "the packaged fta gave no Qo(t)"
echo "$(basename "$deb"): Depends: $depends"
phase "done"
