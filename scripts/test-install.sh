#!/usr/bin/env bash
# Builds the Debian packages (warnings as errors) and checks them with
# lintian; installs the same build into a temporary prefix, builds a consumer
# program of each library (libftengine, libftwhole) through the CMake package
# and through pkg-config and runs it, runs the installed fta; then installs the packages (dpkg as root, else unpacked
# into a scratch root), builds the consumer on them both ways and runs it and
# the packaged fta without LD_LIBRARY_PATH.
# Environment: FT_INSTALL_BUILD (build directory, default build/package),
# JOBS, FT_PACKAGE_INSTALL=scratch to use the scratch root even as root.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${FT_INSTALL_BUILD:-$root/build/package}
mkdir -p "$build"
build=$(cd "$build" && pwd)
jobs=${JOBS:-$(nproc)}
tmp=$(mktemp -d)
installed=()
cleanup() {
    # What this test installed, as far as it got.
    local present=()
    for p in "${installed[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" && present+=("$p")
    done
    if [ ${#present[@]} -gt 0 ]; then
        apt-get purge -y -qq -o DPkg::Lock::Timeout=300 "${present[@]}" >/dev/null 2>&1 ||
            echo "test-install: could not remove ${present[*]}" >&2
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT
t0=$SECONDS
phase() { echo "== test-install: $1 ($((SECONDS - t0)) s)"; }
fail() { echo "test-install: $1" >&2; exit 1; }
# Nothing from the environment may point the programs at another library.
unset FTENGINE_LIBRARY LD_LIBRARY_PATH PKG_CONFIG_PATH
packages=(libftengine4 libftwhole4 libftengine-dev fta)
version=$(sed -n 's/^project(ftengine VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
deb_version=$(sed -n '1s/^ftengine (\([^)]*\)).*/\1/p' "$root/debian/changelog")
case "$deb_version" in "$version"-*) ;; *) fail "debian/changelog has $deb_version, the project is $version" ;; esac

phase "Debian packages in $build"
DEB_CFLAGS_APPEND=-Werror DEB_CXXFLAGS_APPEND=-Werror JOBS=$jobs bash "$root/scripts/make-packages.sh" "$build" >/dev/null
for p in "${packages[@]}"; do
    [ -f "$build/${p}_${deb_version}_amd64.deb" ] || fail "no package $p"
done
debs=("$build"/*_"$deb_version"_*.deb)
obj=$(ls -d "$build"/src/obj-*/)
obj=${obj%/}

phase "lintian"
if command -v lintian >/dev/null; then
    lintian --info "${debs[@]}" >"$tmp/lintian" 2>&1 || true
    grep -v "running with root privileges" "$tmp/lintian" || true
    if grep -Eq "^[EW]: " "$tmp/lintian"; then fail "lintian found errors or warnings"; fi
else
    echo "lintian is not installed (scripts/install-deps.sh installs it); not checked"
fi

phase "install into a temporary prefix"
prefix=$tmp/prefix
cmake --install "$obj" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name libftengine.so | head -1)")
soname=$(objdump -p "$libdir/libftengine.so" | awk '/SONAME/ {print $2}')
[ "$soname" = libftengine.so.4 ] || fail "soname $soname"
soname=$(objdump -p "$libdir/libftwhole.so" | awk '/SONAME/ {print $2}')
[ "$soname" = libftwhole.so.4 ] || fail "libftwhole soname $soname"
for f in include/ftengine/ftengine.h include/ftwhole/ftwhole.h include/fthost/Host.h bin/fta share/man/man1/fta.1 \
         share/doc/fta/copyright share/doc/fta/fta.md share/ftengine/drawing.schema.json; do
    [ -e "$prefix/$f" ] || fail "not installed: $f"
done

# The consumer through find_package (CMake puts the library's directory in
# its run path) and through pkg-config (PKG_CONFIG_PATH as the caller sets
# it); $1 the prefix to look in and $2 the run path of pkg-config's build
# (both empty for /usr), $3 a name for the build directory. The consumer of
# libftwhole must load it from under that prefix.
consumers() {
    local where=$1 rpath=$2 dir=$tmp/consumer-$3
    local cmake_args=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror")
    [ -n "$where" ] && cmake_args+=(-DCMAKE_PREFIX_PATH="$where")
    cmake -S "$root/tests/consumer" -B "$dir/cmake" "${cmake_args[@]}" >/dev/null
    cmake --build "$dir/cmake" -j"$jobs" >/dev/null
    "$dir/cmake/consumer" "$(cat "$dir/cmake/found_version.txt")"
    local lib
    lib=$(pkg-config --variable=libdir ftengine)/libftengine.so.4
    "$dir/cmake/host_consumer" "$lib" "$root/examples/pumping.json"
    local pcversion
    pcversion=$(pkg-config --modversion ftengine)
    [ "$pcversion" = "$version" ] || fail "pkg-config gives version $pcversion"
    # shellcheck disable=SC2046
    "${CC:-cc}" -Wall -Wextra -Werror -o "$dir/pc-consumer" "$root/tests/consumer/consumer.c" \
        $(pkg-config --cflags --libs ftengine) ${rpath:+-Wl,-rpath,$rpath}
    "$dir/pc-consumer" "$pcversion"

    run_whole "$dir/cmake/whole_consumer" "${where:-(/usr)?}"
    pcversion=$(pkg-config --modversion ftwhole)
    [ "$pcversion" = "$version" ] || fail "pkg-config gives ftwhole version $pcversion"
    # shellcheck disable=SC2046
    "${CXX:-c++}" -Wall -Wextra -Werror -o "$dir/pc-whole-consumer" "$root/tests/consumer/whole_consumer.cpp" \
        $(pkg-config --cflags --libs ftwhole) ${rpath:+-Wl,-rpath,$rpath}
    run_whole "$dir/pc-whole-consumer" "${where:-(/usr)?}"
}

# The consumer of libftwhole; the library it loaded must lie in lib/ under
# $2 (an extended regular expression: the system's loader may name /usr/lib
# as /lib).
run_whole() {
    local prog=$1 under=$2
    LD_DEBUG=files "$prog" "$version" 2>"$tmp/ld-whole" || { grep -v "^ *[0-9]*:" "$tmp/ld-whole" >&2; fail "$prog failed"; }
    # The loader names the file it found (run path or its own search) when
    # it initialises it.
    grep -Eq "calling init: $under/lib/[^ ]*libftwhole\.so\.4" "$tmp/ld-whole" ||
        fail "$prog did not load libftwhole from $under"
}

# An fta run on an example; the engine it loaded must lie under $2 (the
# dynamic loader's log tells which file it opened).
run_fta() {
    local fta=$1 under=$2 what=$3
    LD_DEBUG=files "$fta" "$what" "$root/examples/pumping.json" -q --no-progress >"$tmp/out" 2>"$tmp/ld"
    grep -Eq "file=$under/[^ ]*libftengine\.so" "$tmp/ld" || fail "$fta did not load the engine from $under"
}

phase "consumers on the temporary prefix"
PKG_CONFIG_PATH=$libdir/pkgconfig consumers "$prefix" "$libdir" prefix
run_fta "$prefix/bin/fta" "$prefix" cutsets
grep -q "Minimal cut sets" "$tmp/out" || fail "installed fta gave no cut sets"

mode=scratch
if [ "$(id -u)" -eq 0 ] && [ "${FT_PACKAGE_INSTALL:-}" != scratch ] && command -v apt-get >/dev/null; then
    if dpkg-query -W -f='${Status}' "${packages[@]}" 2>/dev/null | grep -q "install ok installed"; then
        echo "ftengine packages are installed on this machine already: the test uses a scratch root"
    else
        mode=dpkg
    fi
fi
if [ $mode = dpkg ]; then
    phase "install the packages with dpkg (removed again at the end)"
    installed=("${packages[@]}")
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=300 "${debs[@]}" >"$tmp/apt" 2>&1 ||
        { cat "$tmp/apt"; fail "the packages did not install"; }
    sysroot=""
else
    phase "unpack the packages into a scratch root"
    sysroot=$tmp/root
    for d in "${debs[@]}"; do dpkg-deb -x "$d" "$sysroot"; done
fi
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
pkglib=$sysroot/usr/lib/$multiarch
[ -f "$pkglib/libftengine.so.4" ] || fail "no libftengine.so.4 in /usr/lib/$multiarch"
[ -f "$pkglib/libftwhole.so.4" ] || fail "no libftwhole.so.4 in /usr/lib/$multiarch"
[ -f "$sysroot/usr/share/man/man1/fta.1.gz" ] || fail "no compressed man page"

phase "consumers on the packages ($mode), run without LD_LIBRARY_PATH"
if [ $mode = dpkg ]; then
    consumers "" "" packages
else
    PKG_CONFIG_PATH=$pkglib/pkgconfig consumers "$sysroot/usr" "$pkglib" packages
fi
run_fta "$sysroot/usr/bin/fta" "$sysroot/usr" analyze
grep -q "Qo(t)" "$tmp/out" || fail "the packaged fta gave no Qo(t)"
# An Open-PSA model goes to the capacity-free engine: the packaged fta must
# load libftwhole from the packages (its run path names bin/../lib).
LD_DEBUG=files "$sysroot/usr/bin/fta" cutsets "$root/examples/pumping.xml" -q --no-progress >"$tmp/out" 2>"$tmp/ld" ||
    { grep -v "^ *[0-9]*:" "$tmp/ld" >&2; fail "the packaged fta failed on an Open-PSA model"; }
grep -Eq "calling init: ${sysroot:-(/usr)?}(/usr)?/(bin/\.\./)?lib/[^ ]*libftwhole\.so\.4" "$tmp/ld" ||
    fail "the packaged fta did not load libftwhole from the packages"
"$sysroot/usr/bin/fta" draw "$root/examples/pumping.json" -q -o "$tmp/tree.pdf" >/dev/null
[ "$(head -c 5 "$tmp/tree.pdf")" = "%PDF-" ] || fail "the packaged fta drew no PDF"
for d in "${debs[@]}"; do echo "$(basename "$d"): Depends: $(dpkg-deb -f "$d" Depends)"; done
# The packages stay; the copy of the source and its build tree go.
rm -rf "$build/src"
phase "done"
