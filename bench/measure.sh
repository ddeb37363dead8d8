#!/usr/bin/env bash
# The measurements themselves; run.sh starts them in a virtual session.
set -euo pipefail
build="$1"
runs="${QUORL_BENCH_RUNS:-7}"
# The long tracks the benchmarks analyse are encoded once and kept here for later runs.
export QUORL_BENCH_TRACKS="${QUORL_BENCH_TRACKS:-$build/bench/tracks}"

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

row() { # name, measured, reference, goal; a value a benchmark did not give shows as n/a
  awk -v n="$1" -v m="$2" -v r="$3" -v g="$4" 'BEGIN {
    ratio = m == "" || r == "" ? "" : sprintf("%8.2fx", r == 0 ? 0 : m / r)
    printf "%-44s %10s %10s %9s   %s\n", n, m == "" ? "n/a" : sprintf("%.1f", m),
      r == "" ? "n/a" : sprintf("%.1f", r), ratio, g
  }'
}

# Runs one of the benchmarks that drive the player (a gtest program printing "key value" lines)
# and answers those lines; its whole output stays in the build folder, and a failure is told.
keyed() {
  local log="$build/bench/$1.log"
  "$build/bench/$1" >"$log" 2>&1 || echo "($1 failed; see $log)" >&2
  grep -E '^[A-Za-z0-9:_-]+ -?[0-9.]+$' "$log" || true
}

printf '%-44s %10s %10s %9s   %s\n' "benchmark" "measured" "reference" "ratio" "goal"

# Start-up, exec to the first paint of the view (the window showing the view's picture kept by the
# start before, or the page itself), to the page's own first paint, to it answering a script,
# and to a native window's first frame (a bare GTK window with a label, the reference): warm, a
# start in a HOME and shader cache used before; cold, each start in a fresh HOME whose shader cache
# is empty, as a first launch after install or a graphics-driver update. The session keeps no
# shader cache of its own, so both name theirs.
probe="$build/bench/startup_probe"
warm_home="$(mktemp -d)"
in_home() { # home, command...
  local home="$1"
  shift
  mkdir -p "$home/.config" "$home/.cache"
  env -u MESA_SHADER_CACHE_DISABLE HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
    MESA_SHADER_CACHE_DIR="$home/.cache/mesa_shader_cache" "$@"
}
warm() { in_home "$warm_home" "$@"; }
cold() { in_home "$(mktemp -d -p "$cold_homes")" "$@"; }
cold_homes="$(mktemp -d)"
# The caches warmed alike; the player quits as a user would, keeping its view's picture.
for mode in label bare keeping; do warm "$probe" "$mode" >/dev/null; done
label=$(median_ms warm "$probe" label)
player=$(median_ms warm "$probe" player)
page=$(median_ms warm "$probe" page)
answering=$(median_ms warm "$probe" answering)
bare=$(median_ms warm "$probe" bare)
cold_label=$(median_ms cold "$probe" label)
cold_player=$(median_ms cold "$probe" player)
cold_answering=$(median_ms cold "$probe" answering)
row "start-up to first paint, warm (ms)" "$player" "$label" "<= 500 ms; stretch <= 300 ms"
row "start-up to the page painted, warm (ms)" "$page" "$label" "(information)"
row "start-up to the page answering, warm (ms)" "$answering" "$label" "<= 1000 ms"
row "start-up to first paint, cold (ms)" "$cold_player" "$cold_label" "<= 1000 ms"
row "start-up to the page answering, cold (ms)" "$cold_answering" "$cold_label" "<= 2000 ms"
row "start-up against a bare WebKitGTK window (ms)" "$player" "$bare" "(information)"
row "bare WebKitGTK window to first paint (ms)" "$bare" "$label" "(information)"
unsandboxed=$(WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 median_ms warm "$probe" player)
row "start-up, web process sandbox cost (ms)" "$player" "$unsandboxed" "(information)"
rm -rf "$warm_home" "$cold_homes" 2>/dev/null || true

# A launch naming a file with nothing running (launch_bench.cpp): exec to the file's first sound,
# against gst-launch-1.0 playing it through playbin.
launch=$(keyed launch_bench)
row "launch 'quorl-player song.flac' to heard (ms)" \
  "$(awk '$1 == "player-file-heard-ms" {print $2}' <<<"$launch")" \
  "$(awk '$1 == "playbin-file-heard-ms" {print $2}' <<<"$launch")" "<= 1.50x"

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

# Analysing in the running player (analysis_bench.cpp): analysis to "ready" by the page's clock
# against decoding the same file into nothing, and the memory (PSS) that adds to the player's
# processes against its budget.
analysis=$(keyed analysis_bench)
measured() { awk -v key="$1" '$1 == key {print $2}' <<<"$analysis"; }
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

# A long queue (queue_bench.cpp): a click on an entry to the card naming it, drawn, while 500
# queued entries are analysed in the background, against the same clicks in a queue of two whose
# analysis is done.
queue=$(keyed queue_bench)
queued() { awk -v key="$1" '$1 == key {print $2}' <<<"$queue"; }
row "click to card, 500 entries analysing (ms)" "$(queued long-queue-click-ms)" \
  "$(queued short-queue-click-ms)" "(information)"
row "  slowest of the clicks (ms)" "$(queued long-queue-slowest-click-ms)" \
  "$(queued short-queue-slowest-click-ms)" "(information)"
row "  player's processes meanwhile (% of a core)" "$(queued long-queue-cpu-all)" "" "(information)"
row "  of which the web process" "$(queued long-queue-cpu-WebKitWebProces)" "" "(information)"
row "500 entries analysed in the background (ms)" "$(queued long-queue-analysed-ms)" "" \
  "(information)"
# A queue of 10,000 (queue_bench.cpp): its count shown after the launch naming it, the clicks
# again while it is analysed, the rows a screenful of scrolling draws against the rows in view,
# what the web process's heaps grow by (its anonymous memory) and the kept queue's save.
row "10,000 entries: count shown (ms)" "$(queued huge-queue-count-ms)" "" "at once"
row "click to card, 10,000 entries analysing (ms)" "$(queued huge-queue-click-ms)" \
  "$(queued short-queue-click-ms)" "<= 1.30x"
row "  slowest of the clicks (ms)" "$(queued huge-queue-slowest-click-ms)" \
  "$(queued short-queue-slowest-click-ms)" "(information)"
row "  rows drawn for a screenful scrolled" "$(queued huge-queue-scroll-rows-drawn)" \
  "$(queued huge-queue-rows-in-view)" "<= 1 screenful"
row "  rows in the page of 10,000" "$(queued huge-queue-rows-kept)" "" "(information)"
row "  web process's heaps' growth, queued (MB)" "$(queued huge-queue-web-growth-queued-mb)" "" \
  "(information)"
row "  web process's heaps' growth, analysed (MB)" "$(queued huge-queue-web-growth-mb)" "" "<= 30 MB"
row "  web process's PSS growth, analysed (MB)" "$(queued huge-queue-web-pss-growth-mb)" "" \
  "(information)"
row "  kept queue of 10,000 saved (ms)" "$(queued huge-queue-save-ms)" "" "< 50 ms"
row "10,000 entries analysed in the background (ms)" "$(queued huge-queue-analysed-ms)" "" \
  "(information)"

# A start with a kept queue of 500 entries analysed before (kept_start_bench.cpp), to every length
# shown, against a start with an empty queue; the files it decodes.
kept=$(keyed kept_start_bench)
kept_value() { awk -v key="$1" '$1 == key {print $2}' <<<"$kept"; }
row "start with 500 kept entries to lengths (ms)" "$(kept_value kept-start-ms)" \
  "$(kept_value empty-start-ms)" "<= 1.20x"
row "  files decoded at that start" "$(kept_value kept-start-files-decoded)" "" "0"

# What the player's processes (host, web and network process) use while it plays, is hidden and
# waits (usage_bench.cpp), as % of a core over 10 s: playing with the visualizer drawing against a
# bare WebKitGTK window animating a canvas of the visualizer's size at its rate, and in each of the
# visualizer's pictures against a native window drawing its bars with cairo (the floor);
# playing hidden against gst-launch-1.0 playing the same file to the same sink; paused against a
# bare window whose page never changes. Then their memory playing against idle.
usage=$(keyed usage_bench)
measured() { awk -v key="$1" '$1 == key {print $2}' <<<"$usage"; }
of_which() { # key of the player's shares, key of the reference's
  for process in host:"the host" WebKitWebProces:"the web process" WebKitNetworkPr:"the network process"; do
    row "  of which ${process#*:}" "$(measured "$1-${process%%:*}")" "$(measured "$2-${process%%:*}")" \
      "(information)"
  done
}
row "playing, window shown (% of a core)" "$(measured playing-percent)" \
  "$(measured canvas-window-percent)" "<= 60 %"
of_which playing-percent canvas-window-percent
# The same against a native window drawing the bars at the same rate (bars_reference.cpp), in each
# of the visualizer's pictures.
for mode in "":spectrum -bars:bars -scope:scope; do
  row "playing shown, ${mode#*:}, vs native bars (%)" "$(measured "playing${mode%%:*}-percent")" \
    "$(measured bars-window-percent)" "<= 20 %, <= 4.00x"
  row "  of which the host" "$(measured "playing${mode%%:*}-percent-host")" "" "(information)"
  row "  of which the web process" "$(measured "playing${mode%%:*}-percent-WebKitWebProces")" "" \
    "(information)"
done
row "  visualizer frames drawn (/s)" "$(measured playing-frames-per-s)" \
  "$(measured visualizer-rate)" "(information)"
row "  pictures the window painted (/s)" "$(measured playing-paints-per-s)" "" "(information)"
# Where playing with the spectrum drawing goes, by thread (process:thread, numbered workers of
# one pool together), the largest first.
threads() { # state
  grep "^$1-thread:" <<<"$usage" | sort -k2 -rn | head -n 12 | while read -r key share; do
    row "  thread ${key#"$1-thread:"}" "$share" "" "(information)"
  done
}
threads playing
row "playing shown, frames sent, none drawn (%)" "$(measured undrawn-percent)" "" "<= 1 %"
row "  visualizer frames drawn (/s)" "$(measured undrawn-frames-per-s)" "" "(information)"
row "  pictures the window painted (/s)" "$(measured undrawn-paints-per-s)" "" "(information)"
threads undrawn
# What each of the page's own changes while playing costs, frames sent and none drawn: the whole
# page against it with one part left out of what is drawn (usage_bench.cpp's PageUpdates).
row "page's updates while playing (% of a core)" "$(measured page-all-percent)" "" "(information)"
row "  pictures the window painted (/s)" "$(measured page-all-paints-per-s)" "" "(information)"
for part in transition:"the bars' colour transition" time-label:"the time label" \
  waveform:"the waveform bars" timeline:"the whole timeline"; do
  row "  without ${part#*:}" "$(measured "page-no-${part%%:*}-percent")" \
    "$(measured page-all-percent)" "(information)"
  row "    pictures the window painted (/s)" "$(measured "page-no-${part%%:*}-paints-per-s")" "" \
    "(information)"
done
row "playing, window hidden (% of a core)" "$(measured hidden-percent)" \
  "$(measured playbin-percent)" "<= 2.00x"
of_which hidden-percent playbin-percent
threads hidden
threads playbin-percent
# The drawing's share must not grow with the machine's cores: the same with Mesa's software
# rasteriser held to two threads.
two=$(LP_NUM_THREADS=2 "$build/bench/usage_bench" --gtest_filter=Bench.Playing 2>&1 |
  tee "$build/bench/usage_bench-two-threads.log" | awk '$1 == "playing-percent" {print $2}')
row "playing shown, LP_NUM_THREADS=2 against unset" "$two" "$(measured playing-percent)" \
  ">= 0.90x"
for state in paused:"paused after playing" queued:"queued, never played"; do
  row "${state#*:} (% of a core)" "$(measured "${state%%:*}-percent")" \
    "$(measured still-window-percent)" "<= 1 %"
  of_which "${state%%:*}-percent" still-window-percent
done
# Memory with each page the player's processes hold counted once (usage.h's memoryMb()); PSS also
# splits the libraries' pages with whatever else on the machine maps them, which comes and goes.
row "memory while playing (MB)" "$(measured playing-memory-mb)" "$(measured idle-memory-mb)" \
  "<= 1.10x"
of_which playing-memory-mb idle-memory-mb
row "  as PSS (MB)" "$(measured playing-pss-mb)" "$(measured idle-pss-mb)" "(information)"

# Command to audible change (command_bench.cpp): from issuing a command to the first sample of the
# changed sound on the sink's monitor, median of several, against the reference player driven the
# same way (reference_player.cpp).
commands=$(keyed command_bench)
measured() { awk -v key="$1" '$1 == key {print $2}' <<<"$commands"; }
for road in mpris:"MPRIS" cli:"later launch"; do
  for command in pause resume seek volume; do
    row "$command by ${road#*:}, to audible (ms)" "$(measured "player-${road%%:*}-$command-ms")" \
      "$(measured "reference-${road%%:*}-$command-ms")" "<= 1.30x"
    slowest=$(awk -v r="$(measured "reference-${road%%:*}-$command-slowest-ms")" 'BEGIN {print r + 30}')
    row "  slowest of them (ms)" "$(measured "player-${road%%:*}-$command-slowest-ms")" \
      "$(measured "reference-${road%%:*}-$command-slowest-ms")" "<= reference + 30 ms ($slowest)"
  done
done
row "later launch 'play FILE' to audible (ms)" "$(measured player-play-file-ms)" \
  "$(measured reference-play-file-ms)" "<= 1.50x"

# The join of two tracks (join_bench.cpp): samples of silence between two files cut from one sine,
# played by the player with the purr off, against the same files played by gst-launch-1.0 one
# process after the other, as a player that opens the next file only at the end would.
join=$(keyed join_bench)
measured() { awk -v key="$1" '$1 == key {print $2}' <<<"$join"; }
row "samples of silence inserted at the join" "$(measured player-join-silence)" \
  "$(measured reference-join-silence)" "0"
