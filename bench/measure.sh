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

# Hand-over of a later launch: exec to exit, against the smallest GApplication remote call (and
# /bin/true for the cost of exec alone), each handing over to its own running instance; then exec
# to the event in the page, as the page's clock saw it arrive.
page=$("$build/bench/page_bench" 2>/dev/null | grep -E '^(fetch|server)')
value() { awk -v key="$1" '$1 == key {print $2}' <<<"$page"; }
wait_for_name() {
  until gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null | grep -q true; do
    sleep 0.05
  done
}
arrivals="$(mktemp)"
"$build/bench/startup_probe" receiver >"$arrivals" 2>/dev/null &
player_pid=$!
"$build/bench/bare_gapplication" &
reference_pid=$!
wait_for_name app.quorl.player
wait_for_name app.quorl.bench.reference
sleep 2  # let the player's page settle, as a user's would have
handover=$(median_ms "$build/quorl-player" next)
remote=$(median_ms "$build/bench/bare_gapplication" next)
true_ms=$(median_ms /bin/true)
# Exec to the event in the page: each launch's start against its arrival, in order.
: >"$arrivals.starts"
for ((i = 0; i < runs; i++)); do
  count=$(grep -c '^arrived' "$arrivals" || true)
  now >>"$arrivals.starts"
  "$build/quorl-player" next
  until [ "$(grep -c '^arrived' "$arrivals" || true)" -gt "$count" ]; do sleep 0.01; done
done
to_page=$(paste <(grep '^arrived' "$arrivals" | tail -n "$runs" | awk '{print $2}') "$arrivals.starts" |
  awk '{print $1 - $2 / 1e6}' | sort -n | awk '{a[NR]=$1} END {printf "%.1f", a[int((NR+1)/2)]}')
kill "$player_pid" "$reference_pid"
rm -f "$arrivals" "$arrivals.starts"
row "later launch, exec to exit (ms)" "$handover" "$remote" "<= 1.50x"
row "later launch against /bin/true (ms)" "$handover" "$true_ms" "(information)"
row "later launch, exec to event in page (ms)" "$to_page" "$remote" "(information)"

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

# Playing and analysing in the running player (playback_bench.cpp): analysis to "ready" by the
# page's clock against decoding the same file into nothing, and the memory that adds to the
# player's processes against its budget; a later launch's "play" to the media element playing,
# against the bare remote call of the hand-over row plus the 60 ms between selection and play.
playback=$("$build/bench/playback_bench" 2>/dev/null | grep -E '^[A-Za-z0-9-]+ -?[0-9.]+$' || true)
measured() { awk -v key="$1" '$1 == key {print $2}' <<<"$playback"; }
for track in hour-flac:"60-min FLAC" hour-mp3:"60-min MP3" four-flac:"4-min FLAC"; do
  key=${track%%:*} name=${track#*:}
  goal="<= 1.50x"
  [ "$key" = four-flac ] && goal="<= 2.50x"
  row "analysis of a $name to ready (ms)" "$(measured "$key-ms")" "$(measured "$key-floor-ms")" "$goal"
  row "analysis of a $name, memory added (MB)" "$(measured "$key-mb")" 64 "<= 1.00x"
  row "  of which the host (MB)" "$(measured "$key-mb-host")" 64 "(information)"
  row "  of which the web process (MB)" "$(measured "$key-mb-WebKitWebProces")" 64 "(information)"
done
row "analysis of a 60-min FLAC at 48 kHz (ms)" "$(measured hour-flac-48k-ms)" \
  "$(measured hour-flac-floor-ms)" "(information)"
row "later launch 'play FILE' to playing (ms)" "$(measured play-to-playing-ms)" \
  "$(awk -v r="$remote" 'BEGIN {print r + 60}')" "<= 1.50x"
row "CPU while playing 10 s vs playbin (s)" "$(measured playing-cpu-s)" "$(measured playbin-cpu-s)" \
  "(information)"
echo "(the page's audio context ran at $(measured sample-rate) Hz)"
# Paused with the window shown: the share of a core WebKit's processes use for the player (its
# host is the bench's own polling process there), against a bare WebKitGTK window with a page
# that never changes (goal: at most 1 % of a core, and about the same as the bare window).
percent() { awk -v s="$1" 'BEGIN {print s * 10}'; }  # CPU seconds over 10 s, as % of a core
row "paused, window shown (% of a core)" "$(percent "$(measured paused-cpu-s)")" \
  "$(percent "$(measured still-window-cpu-s)")" "<= 1 %"
row "CPU playing 10 s, visualizer vs hidden (s)" "$(measured playing-cpu-s)" \
  "$(measured playing-hidden-cpu-s)" "(information)"
