#!/usr/bin/env bash
# Checks that a Debian symbols file of (c++) lines lists exactly the symbols a
# shared library exports (by demangled name), so that the package build's
# strict symbols check and the library's interface cannot drift apart; and
# that the file names the library's soname and its package.
# Usage: scripts/check-cxx-symbols.sh SYMBOLS LIBRARY
set -euo pipefail
symbols=$1 library=$2
soname=$(objdump -p "$library" | awk '/SONAME/ {print $2}')
package=$(sed -n 's/^\([^ #*][^ ]*\) \([^ ]*\) #MINVER#$/\1 \2/p' "$symbols")
expected_package=$(echo "$soname" | sed 's/^\(.*\)\.so\.\([0-9]*\)$/\1\2/')
[ "$package" = "$soname $expected_package" ] ||
    { echo "$symbols: the first line should name $soname $expected_package, not '$package'" >&2; exit 1; }
bad=$(grep '^ ' "$symbols" | grep -Ev '^ \(c\+\+\)".*@Base" [0-9][0-9.]*$' || true)
[ -z "$bad" ] || { echo "$symbols: not a (c++) symbol line: $bad" >&2; exit 1; }
listed=$(sed -n 's/^ (c++)"\(.*\)@Base" .*/\1/p' "$symbols" | LC_ALL=C sort)
exported=$(nm -D --defined-only -C "$library" | sed -n 's/^[0-9a-f]* [A-Za-z] //p' | LC_ALL=C sort -u)
if [ "$listed" != "$exported" ]; then
    echo "$symbols differs from the exports of $library (< symbols file, > library):" >&2
    diff <(echo "$listed") <(echo "$exported") >&2 || true
    exit 1
fi
