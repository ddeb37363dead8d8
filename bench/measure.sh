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

# Hand-over of a later launch: exec to exit, and exec to the event in the page, against the
# smallest GApplication remote call (and /bin/true for the cost of exec alone).
page=$("$build/bench/page_bench" 2>/dev/null | grep -E '^(handover|fetch|server)')
value() { awk -v key="$1" '$1 == key {print $2}' <<<"$page"; }
"$build/bench/bare_gapplication" &
reference_pid=$!
until gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.NameHasOwner app.quorl.bench.reference 2>/dev/null | grep -q true; do
  sleep 0.05
done
remote=$(median_ms "$build/bench/bare_gapplication" next)
true_ms=$(median_ms /bin/true)
kill "$reference_pid"
row "later launch, exec to exit (ms)" "$(value handover-exit)" "$remote" "<= 1.50x"
row "later launch, exec to event in page (ms)" "$(value handover-page)" "$remote" "(information)"
row "later launch against /bin/true (ms)" "$(value handover-exit)" "$true_ms" "(information)"

# resolve_audio_files over 10,000 paths against realpath() over the same list.
read -r resolve realpath_ms _ <<<"$("$build/bench/resolve_bench")"
row "resolve 10,000 paths (ms)" "$resolve" "$realpath_ms" "<= 1.20x"

# Reading a 256 MiB file through its local-file URL in the page, against cat; as time, so the
# goal on throughput (>= 0.8x) is a time ratio of at most 1.25x.
file=$(value fetch-file)
cat "$file" >/dev/null
cat_ms=$(median_ms cat "$file")
row "page fetch of 256 MiB (ms)" "$(value fetch-256)" "$cat_ms" "<= 1.25x"
row "same file from the server by curl (ms)" "$(value server-256)" "$cat_ms" "(information)"
