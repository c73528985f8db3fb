#!/usr/bin/env bash
# Runs every libFuzzer program in turn on N workers for T minutes each, from
# the seeds in fuzz/seeds/PROGRAM (and the bundled models for the readers),
# and prints the executions, the executions per second and the findings.
#
#   fuzz/campaign.sh [-j WORKERS] [-t MINUTES] [-b BUILD] [-o OUT] [PROGRAM...]
#
# BUILD holds the libFuzzer build (default build/fuzz, configured with clang
# and -DFTENGINE_FUZZ=ON); OUT (default build/fuzz-campaign) receives one
# directory per program: corpus/ (what libFuzzer kept), findings/ (crashes,
# timeouts, out-of-memory inputs) and log.txt. The exit status is 1 when a
# finding was written.
set -euo pipefail
cd "$(dirname "$0")/.."
workers=4
minutes=5
build=build/fuzz
out=build/fuzz-campaign
while getopts "j:t:b:o:" opt; do
  case $opt in
    j) workers=$OPTARG ;;
    t) minutes=$OPTARG ;;
    b) build=$OPTARG ;;
    o) out=$OPTARG ;;
    *) sed -n '2,12p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
  for p in "$build"/fuzz/fuzz_*; do
    case $p in *_replay) continue ;; esac
    [ -x "$p" ] && programs+=("$(basename "$p")")
  done
fi
[ ${#programs[@]} -gt 0 ] || { echo "campaign: no fuzz programs in $build/fuzz" >&2; exit 2; }

seconds=$((minutes * 60))
[ "$seconds" -gt 0 ] || { echo "campaign: -t must be at least 1 minute" >&2; exit 2; }
found=0
printf '%-16s %12s %10s %8s %9s\n' program executions exec/s corpus findings
for prog in "${programs[@]}"; do
  bin=$build/fuzz/$prog
  dir=$out/$prog
  mkdir -p "$dir/corpus" "$dir/findings"
  seeds=()
  [ -d "fuzz/seeds/$prog" ] && seeds+=("fuzz/seeds/$prog")
  if [ "$prog" = fuzz_models ]; then
    seeds+=(examples docs)
  fi
  # The seeds go into the corpus itself: fork mode writes only what it finds
  # there, and the coverage report reads the corpus alone.
  for s in "${seeds[@]}"; do find "$s" -maxdepth 1 -type f -exec cp -n {} "$dir/corpus/" \; ; done
  # Fork mode: the workers share the corpus, a crashing input is kept and the
  # campaign goes on. Each worker stays well under a gigabyte.
  "$bin" -fork="$workers" -max_total_time="$seconds" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -rss_limit_mb=700 -malloc_limit_mb=700 -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$dir/findings/" "$dir/corpus" >"$dir/log.txt" 2>&1 || true
  last=$(grep -E '^#[0-9]+: cov:' "$dir/log.txt" | tail -1 || true)
  execs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
  secs=$(sed -E 's/.* time: ([0-9]+)s.*/\1/' <<<"$last")
  rate=$([ -n "$execs" ] && [ "${secs:-0}" -gt 0 ] && echo $((execs / secs)) || echo "?")
  nfind=$(find "$dir/findings" -type f | wc -l)
  ncorp=$(find "$dir/corpus" -type f | wc -l)
  printf '%-16s %12s %10s %8s %9s\n' "$prog" "${execs:-?}" "${rate:-?}" "$ncorp" "$nfind"
  [ "$nfind" -eq 0 ] || found=1
done
if [ $found -ne 0 ]; then
  echo "findings:"
  find "$out" -path '*/findings/*' -type f
fi
exit $found
