#!/usr/bin/env bash
# Runs every fuzz target of a ZEQ_FUZZ build for a bounded time, all at once.
# fuzz/<target>.seeds names the folders of the recordings used as seed corpus.
set -euo pipefail
build=${1:?build directory}
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
data=${ZEQ_DATA_DIR:-$root/../shared/data}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# What a fuzzer finds (crash inputs) stays in the build tree, never beside
# whoever runs this.
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"
pids=()
names=()
for bin in "$build"/fuzz/fuzz_*; do
  [ -f "$bin" ] && [ -x "$bin" ] || continue
  name=$(basename "$bin")
  mkdir -p "$work/$name"
  seeds=()
  if [ -f "$root/fuzz/$name.seeds" ]; then
    while read -r dir; do
      [ -n "$dir" ] && [ -d "$data/$dir" ] && seeds+=("$data/$dir")
    done < "$root/fuzz/$name.seeds"
  fi
  # A decoder that leaks per input would grow for months: leaks fail too.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$bin" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$name-" \
    "$work/$name" "${seeds[@]}" > "$work/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
done
status=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz ${names[$i]}: clean ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/${names[$i]}.log" | grep -o '[0-9]*$') runs)"
  else
    echo "fuzz ${names[$i]}: FAILED"
    tail -60 "$work/${names[$i]}.log"
    status=1
  fi
done
exit $status
