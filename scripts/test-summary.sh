#!/usr/bin/env bash
# Names the tests of a ctest run that were skipped, each with the reason it
# gave, from the JUnit file the run wrote (ctest --output-junit FILE).
# Usage: scripts/test-summary.sh JUNIT_FILE
set -euo pipefail
junit=${1:?JUnit file of a ctest run}
[ -f "$junit" ] || exit 0
awk -v file="$junit" '
  function unxml(s) {
    gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s); gsub(/&amp;/, "\\&", s)
    return s
  }
  function flush() {
    if (name != "" && skipped) {
      if (reason == "") reason = message
      lines[++n] = "  " name ": " unxml(reason)
    }
    name = ""; skipped = 0; reason = ""; message = ""; inout = 0; nextIsReason = 0
  }
  /<testcase / { flush(); if (match($0, /name="[^"]*"/)) name = unxml(substr($0, RSTART + 6, RLENGTH - 7)); next }
  name == "" { next }
  /<skipped / { skipped = 1; if (match($0, /message="[^"]*"/)) message = substr($0, RSTART + 9, RLENGTH - 10) }
  /<system-out>/ { inout = 1; sub(/.*<system-out>/, "") }
  inout {
    if (/<\/system-out>/) { inout = 0; sub(/<\/system-out>.*/, "") }
    # GoogleTest: the line after "file:line: Skipped"; others: a line saying SKIPPED: or skipped:.
    if (nextIsReason) { if (reason == "") reason = $0; nextIsReason = 0 }
    else if (/: Skipped$/) nextIsReason = 1
    else if (reason == "" && /[Ss][Kk][Ii][Pp][Pp][Ee][Dd]: /) { reason = $0; sub(/.*[Ss][Kk][Ii][Pp][Pp][Ee][Dd]: /, "", reason) }
  }
  END {
    flush()
    if (n > 0) {
      print "Skipped (" n "), from " file ":"
      for (i = 1; i <= n; ++i) print lines[i]
    }
  }' "$junit"
