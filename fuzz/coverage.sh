#!/usr/bin/env bash
# Line coverage of the fuzz corpora: runs every input kept by a campaign once
# through the programs of a coverage build and prints llvm-cov's table per
# source file of the engine (and of the host readers the models program
# compiles in).
#
#   fuzz/coverage.sh [-b COVBUILD] [-o CAMPAIGN_OUT] [-f FILTER_REGEX]
#
# COVBUILD (default build/fuzz-cov) is a libFuzzer build made with
# -fprofile-instr-generate -fcoverage-mapping (`make fuzz-coverage` makes it);
# CAMPAIGN_OUT (default build/fuzz-campaign) is where fuzz/campaign.sh left
# the corpora. The profiles and the full report go to COVBUILD/coverage/.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/fuzz-cov
out=build/fuzz-campaign
filter='^(src|host/src)/'
while getopts "b:o:f:" opt; do
  case $opt in
    b) build=$OPTARG ;;
    o) out=$OPTARG ;;
    f) filter=$OPTARG ;;
    *) sed -n '2,12p' "$0"; exit 2 ;;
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
