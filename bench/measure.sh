#!/usr/bin/env bash
# The measurements themselves; run.sh starts them in a virtual session.
set -euo pipefail
build="$1"
runs="${QUORL_BENCH_RUNS:-7}"

now() { date +%s%N; }

# Median, in milliseconds, of $runs timings of a command that exits on its own.
median_ms() {
  local times=()
  for ((i = 0; i < runs; i++)); do
    local start end
    start=$(now)
    "$@" >/dev/null
    end=$(now)
    times+=($(((end - start) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.1f", a[int((NR+1)/2)]/1000}'
}

row() { # name, measured ms, reference ms, goal
  awk -v n="$1" -v m="$2" -v r="$3" -v g="$4" \
    'BEGIN {printf "%-44s %10.1f %10.1f %8.2fx   %s\n", n, m, r, m/r, g}'
}

printf '%-44s %10s %10s %9s   %s\n' "benchmark" "measured" "reference" "ratio" "goal"

# Start-up: exec to the page's first paint, against a bare WebKitGTK window with the same page.
probe="$build/bench/startup_probe"
median_ms "$probe" bare >/dev/null  # warm the caches for both sides alike
bare=$(median_ms "$probe" bare)
player=$(median_ms "$probe" player)
row "start-up to first paint (ms)" "$player" "$bare" "<= 1.10x"
unsandboxed=$(WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 median_ms "$probe" player)
row "start-up, web process sandbox cost (ms)" "$player" "$unsandboxed" "(information)"
