#!/usr/bin/env bash
# Checks scripts/test-summary.sh on a small ctest run of its own: a test
# skipped the GoogleTest way, one skipped by its exit code, one that passes
# and one that fails; only the two skipped ones are named, with their reasons.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat >"$tmp/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(summary NONE)
enable_testing()
add_test(NAME gtest_style COMMAND sh -c "echo '[ RUN      ] Models.Count'; echo 'models.cpp:12: Skipped'; echo 'no models in /x <&> here'; echo '[  SKIPPED ] Models.Count'")
set_tests_properties(gtest_style PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_test(NAME exit_code COMMAND sh -c "echo 'starting'; echo 'browser checks SKIPPED: no chromium'; exit 77")
set_tests_properties(exit_code PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME passes COMMAND sh -c "echo 'Skipped: nothing, this one ran'")
add_test(NAME fails COMMAND false)
CMAKE
cmake -S "$tmp" -B "$tmp/build" >/dev/null
ctest --test-dir "$tmp/build" --output-junit junit.xml >/dev/null 2>&1 || true
got=$(bash "$root/scripts/test-summary.sh" "$tmp/build/junit.xml")
want="Skipped (2), from $tmp/build/junit.xml:
  gtest_style: no models in /x <&> here
  exit_code: no chromium"
if [ "$got" != "$want" ]; then
    printf 'test-summary printed:\n%s\nexpected:\n%s\n' "$got" "$want" >&2
    exit 1
fi
echo "test-summary names the 2 skipped tests with their reasons"
