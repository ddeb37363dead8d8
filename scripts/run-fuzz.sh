#!/usr/bin/env bash
# Runs every fuzz target of a configured fuzz build folder for SECONDS each, one after the other,
# from the seed corpus in fuzz/corpus/<target>/. New finds go to the build folder's corpus/, never
# to the repository's; a crashing input is saved under crashes/ and fails the run.
set -euo pipefail
build="${1:?usage: run-fuzz.sh BUILD_DIR SECONDS}"
seconds="${2:?usage: run-fuzz.sh BUILD_DIR SECONDS}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

failed=()
while read -r target; do
  [ -n "$target" ] || continue
  scratch="$build/corpus/$target"
  mkdir -p "$scratch" "$build/crashes"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
    -artifact_prefix="$build/crashes/$target-")
  [ -f "$root/fuzz/$target.dict" ] && options+=(-dict="$root/fuzz/$target.dict")
  echo "== $target: ${seconds}s"
  "$build/targets/$target" "${options[@]}" "$scratch" "$root/fuzz/corpus/$target" \
    >"$build/$target.log" 2>&1 || failed+=("$target")
  grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)|cov:.*ft:' \
    "$build/$target.log" | tail -n 4 || true
done <"$build/fuzz-targets.txt"

if ((${#failed[@]})); then
  for target in "${failed[@]}"; do
    echo "== $target failed; from $build/$target.log:"
    tail -n 40 "$build/$target.log"
  done
  exit 1
fi
