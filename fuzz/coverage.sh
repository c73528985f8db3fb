#!/usr/bin/env bash
# Line coverage of the fuzz corpora: runs every input kept by a campaign once
# through the program of a coverage build that kept it, merges the profiles
# of every program, and prints llvm-cov's table per source file of the
# engine (and of the host readers): a line counts as covered when any
# program's corpus reaches it. Then it names the files of the checked floors
# (src/cutsets, src/quant, src/dd) whose line coverage is under MIN percent.
#
#   fuzz/coverage.sh [-b COVBUILD] [-o CAMPAIGN_OUT] [-f FILTER_REGEX] [-m MIN]
#
# COVBUILD (default build/fuzz-cov) is a libFuzzer build made with
# -fprofile-instr-generate -fcoverage-mapping (`make fuzz-coverage` makes it);
# CAMPAIGN_OUT (default build/fuzz-campaign) is where fuzz/campaign.sh left
# the corpora; MIN defaults to 85. The profiles, the full report and the
# lines never run (uncovered.txt) go to COVBUILD/coverage/.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/fuzz-cov
out=build/fuzz-campaign
filter='^(src|host/src)/'
checked='^src/(cutsets|quant|dd)/'
min=85
while getopts "b:o:f:m:" opt; do
  case $opt in
    b) build=$OPTARG ;;
    o) out=$OPTARG ;;
    f) filter=$OPTARG ;;
    m) min=$OPTARG ;;
    *) sed -n '2,15p' "$0"; exit 2 ;;
  esac
done
profdata=$(command -v llvm-profdata || command -v llvm-profdata-14)
cov=$(command -v llvm-cov || command -v llvm-cov-14)
dir=$build/coverage
rm -rf "$dir"
mkdir -p "$dir"
objects=()
for corpus in "$out"/*/corpus; do
  prog=$(basename "$(dirname "$corpus")")
  bin=$build/fuzz/$prog
  [ -x "$bin" ] || { echo "coverage: no $bin, skipping $prog" >&2; continue; }
  n=$(find "$corpus" -type f | wc -l)
  echo "coverage: $prog over $n inputs" >&2
  # -runs=0 runs every input of the corpus once and stops.
  LLVM_PROFILE_FILE="$dir/$prog-%p.profraw" "$bin" -runs=0 -timeout=60 -rss_limit_mb=2500 "$corpus" \
    >"$dir/$prog.log" 2>&1 || echo "coverage: $prog stopped early (see $dir/$prog.log)" >&2
  objects+=("$bin")
done
[ ${#objects[@]} -gt 0 ] || { echo "coverage: no corpus under $out" >&2; exit 2; }
"$profdata" merge -sparse "$dir"/*.profraw -o "$dir/merged.profdata"
args=("${objects[0]}")
for o in "${objects[@]:1}"; do args+=(-object "$o"); done
"$cov" report "${args[@]}" -instr-profile="$dir/merged.profdata" >"$dir/report.txt"
# File, lines, missed lines, line coverage: the rows of the engine's files.
awk -v re="$filter" 'NR > 2 && $1 ~ re && NF >= 10 {
    printf "%-36s %7s %7s %8s\n", $1, $8, $9, $10 }' "$dir/report.txt" | sort >"$dir/lines.txt"
printf '%-36s %7s %7s %8s\n' file lines missed cover
cat "$dir/lines.txt"
# The source lines that no input ran, file by file, for reading.
"$cov" show "${args[@]}" -instr-profile="$dir/merged.profdata" -show-line-counts \
  -ignore-filename-regex='(^|/)(fuzz|tests|third_party|include/c\+\+)/|^/usr/' >"$dir/show.txt" 2>/dev/null || true
awk -F'|' '/^\/.*:$/ { file = substr($0, 1, length($0) - 1); next }
  { c = $2; gsub(/ /, "", c); if (c == "0") { l = $1; gsub(/ /, "", l); print file ":" l ":" $3 } }' \
  "$dir/show.txt" | sed "s#^$PWD/##" >"$dir/uncovered.txt"
under=$(awk -v re="$checked" -v min="$min" '$1 ~ re { c = $4; sub(/%/, "", c); if (c != "-" && c + 0 < min) print $1 " " $4 }' "$dir/lines.txt")
if [ -n "$under" ]; then
  echo "under $min % in src/cutsets, src/quant, src/dd:"
  echo "$under"
else
  echo "every file of src/cutsets, src/quant, src/dd at $min % or above"
fi
