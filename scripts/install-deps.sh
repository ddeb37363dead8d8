#!/usr/bin/env bash
# Installs what building, running and testing the player needs and this machine lacks: Debian
# packages (as root, or through sudo) and the UI's npm packages.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  libgtk-4-dev libepoxy-dev libwebkitgtk-6.0-dev libsoup-3.0-dev libbrotli-dev nlohmann-json3-dev libgtest-dev
  nodejs npm shared-mime-info bubblewrap xdg-dbus-proxy
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav gstreamer1.0-tools
  pulseaudio pulseaudio-utils playerctl
  xvfb xauth dbus libgl1-mesa-dri libxtst-dev curl
  at-spi2-core python3-gi gir1.2-atspi-2.0 xdotool
  librsvg2-bin desktop-file-utils appstream
  clang libclang-rt-14-dev
)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
# The machine's own Node.js may come from elsewhere than Debian; any node with npm will do.
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/nodejs/}")
  missing=("${missing[@]/npm/}")
fi
read -r -a missing <<<"${missing[*]}"
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cd "$root/ui"
if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
