#!/usr/bin/env bash
# Installs a build into a fresh prefix and checks what a desktop sees there: an entry and an
# AppStream description its validators accept, an icon at each size the theme asks for, and a
# program that starts from the prefix alone. Runs under tests/e2e/session.sh for the display and
# the private session bus.
set -euo pipefail
build="$(cd "${1:?usage: install_test.sh BUILD_DIR SOURCE_DIR}" && pwd)"
source_dir="$(cd "${2:?usage: install_test.sh BUILD_DIR SOURCE_DIR}" && pwd)"
app=app.quorl.player
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null
share="$prefix/share"
entry="$share/applications/$app.desktop"
[ -x "$prefix/bin/quorl-player" ] || fail "no executable in $prefix/bin"

# Validators before version 0.27 know the entry format only up to 1.4 and so reject
# SingleMainWindow, which 1.5 added; any other complaint fails.
complaints="$(desktop-file-validate "$entry" 2>&1 | grep -v 'key "SingleMainWindow"' || true)"
[ -z "$complaints" ] || fail "desktop-file-validate: $complaints"
appstreamcli validate --no-net "$share/metainfo/$app.metainfo.xml" >/dev/null ||
  fail "appstreamcli: $(appstreamcli validate --no-net "$share/metainfo/$app.metainfo.xml" 2>&1)"

# A file of each format the player opens must be offered to it: one of the media types the MIME
# database gives its extension is claimed, or, when the database calls the format video (WebM),
# the audio/ type of the same name is.
claimed=";$(sed -n 's/^MimeType=//p' "$entry")"
extensions="$(sed -n '/audioExtensions = {/,/};/p' "$source_dir/src/lib/audio_files.h" |
  grep -o '"[a-z0-9]*"' | tr -d '"')"
[ -n "$extensions" ] || fail "no extensions read from audio_files.h"
for extension in $extensions; do
  types="$(sed -n "s/^[0-9]*:\([^:]*\):\*\.$extension\$/\1/p" /usr/share/mime/globs2 | grep '^audio/' ||
    echo "audio/$extension")"
  found=""
  for type in $types; do
    [[ "$claimed" == *";$type;"* ]] && found=yes
  done
  [ -n "$found" ] || fail ".$extension: none of $(echo $types) is in MimeType"
done

# A PNG's width and height are the big-endian words at bytes 16 and 20.
for size in 16 32 48 64 128 256 512; do
  png="$share/icons/hicolor/${size}x${size}/apps/$app.png"
  [ -f "$png" ] || fail "no $png"
  read -r width height <<<"$(od -An -tu1 -j16 -N8 "$png" |
    awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')"
  [ "$width $height" = "$size $size" ] || fail "$png is ${width}x$height"
done
[ -f "$share/icons/hicolor/scalable/apps/$app.svg" ] || fail "no scalable icon"

# A search path into the build folder would let the installed program load the build's library.
if readelf -d "$prefix/bin/quorl-player" "$prefix"/lib*/quorl-player/libquorl_gtk.so "$prefix"/lib/*/quorl-player/libquorl_gtk.so 2>/dev/null |
  grep -E 'R(UN)?PATH' | grep -q "$build"; then
  fail "an installed file searches the build folder"
fi

# Started from another folder, with the prefix's data where a desktop would look for it.
cd "$prefix"
XDG_DATA_DIRS="$share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}" "$prefix/bin/quorl-player" &
player=$!
owned=""
for _ in $(seq 300); do
  if gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$app" 2>/dev/null | grep -q true; then
    owned=yes
    break
  fi
  kill -0 "$player" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$owned" ]; then
  kill "$player" 2>/dev/null || true
  wait "$player" || true
  fail "the installed player never took $app on the session bus"
fi
gdbus call --session --dest "$app" --object-path /app/quorl/player \
  --method org.gtk.Actions.Activate quit '[]' '{}' >/dev/null
status=0
wait "$player" || status=$?
[ "$status" -eq 0 ] || fail "the installed player ended with status $status"
echo "installed into a prefix, validated and started from it"
