#!/usr/bin/env bash
# Runs one end-to-end test the way a user meets the player: a virtual display, a private session
# bus (so instances of different tests never hand over to each other), a sound server whose one
# output is a null sink the tests record from ("quorl_test.monitor"), and a temporary HOME. Nothing
# of it is shared, so tests may run side by side.
set -euo pipefail
if [ "${QUORL_E2E_SESSION:-}" != inner ]; then
  home="$(mktemp -d)"
  # The web process may still be writing its caches when the test ends.
  trap 'rm -rf "$home" 2>/dev/null || { sleep 1; rm -rf "$home" 2>/dev/null; } || true' EXIT
  mkdir -p "$home/Music" "$home/.config"
  export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
  export XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/.run"
  mkdir -m 700 -p "$XDG_RUNTIME_DIR"
  unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY PULSE_SERVER
  export GDK_BACKEND=x11
  # The accessibility bus runs only for the tests that read the window as assistive technology
  # does (QUORL_E2E_ACCESSIBILITY=1); elsewhere neither GTK nor the web process looks for it.
  [ "${QUORL_E2E_ACCESSIBILITY:-}" = 1 ] || export NO_AT_BRIDGE=1
  # Caches the sessions of one build share (QUORL_E2E_CACHE, a folder), so that each fresh HOME
  # neither scans every GStreamer plugin again nor compiles the same shaders. GStreamer replaces
  # its registry by a rename and Mesa writes its cache safely from processes side by side. Without
  # one, no shader cache at all: the web process outlives a test by a moment and would still be
  # writing it in HOME as HOME goes.
  if [ -n "${QUORL_E2E_CACHE:-}" ]; then
    # Neither makes the folder it is pointed into: without it, nothing would be kept.
    mkdir -p "$QUORL_E2E_CACHE"
    export GST_REGISTRY="$QUORL_E2E_CACHE/gstreamer-registry.bin"
    export MESA_SHADER_CACHE_DIR="$QUORL_E2E_CACHE/shaders"
  else
    export MESA_SHADER_CACHE_DISABLE=true
  fi
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
  QUORL_E2E_SESSION=inner dbus-run-session -- "$0" "$@"
  exit
fi

pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit --disallow-module-loading -n \
  --load="module-null-sink sink_name=quorl_test rate=44100 channels=2" \
  --load=module-native-protocol-unix >/dev/null 2>&1 &
sound=$!
# The display server picks a free display number itself and tells it once it takes clients, so
# tests started side by side never race for the same one (as a number picked beforehand would).
mkfifo "$XDG_RUNTIME_DIR/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$XDG_RUNTIME_DIR/display" >/dev/null 2>&1 &
display=$!
trap 'kill "$sound" "$display" 2>/dev/null || true; wait "$sound" "$display" 2>/dev/null || true' EXIT
read -r number <"$XDG_RUNTIME_DIR/display" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$number"
for _ in $(seq 100); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.05
done
pactl set-default-sink quorl_test
if [ "${QUORL_E2E_ACCESSIBILITY:-}" = 1 ]; then
  # The bus launcher starts the accessibility bus and owns its name on the session bus; the
  # registry is started by that bus when a reader first asks for it.
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  bus=$!
  trap 'kill "$sound" "$display" "$bus" 2>/dev/null || true; wait "$sound" "$display" "$bus" 2>/dev/null || true' EXIT
  for _ in $(seq 100); do
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.NameHasOwner org.a11y.Bus 2>/dev/null | grep -q true && break
    sleep 0.05
  done
fi
"$@"
