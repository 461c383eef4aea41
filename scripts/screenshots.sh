#!/usr/bin/env bash
# Photographs every page and dialog of orvane-studio on a real X server
# (Xvfb, the xcb platform) with temporary settings, tile cache and home:
# PNGs in build/screenshots/. The map view shows tiles from a loopback
# server started by the tour, with the grid, the scale, a marked region, two
# users and a GPS fix. For people reviewing the window; nothing is compared
# pixel by pixel. The pages are photographed again in Russian (ru-*.png).
#   scripts/screenshots.sh [BUILD_DIR]     default: build
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

scripts/install-deps.sh >/dev/null
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target orvane_screenshot_tour >/dev/null
tour=$(find "$build" -name orvane_screenshot_tour -type f -perm -u+x | head -1)

work=$(mktemp -d /tmp/orvane-shots-XXXXXX)
trap 'rm -rf "$work"' EXIT
out=$PWD/$build/screenshots
rm -rf "$out" && mkdir -p "$out"

env -u WAYLAND_DISPLAY HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  XDG_CACHE_HOME="$work/cache" ORVANE_CACHE="$work/tiles" ORVANE_MAPS_INI="$work/no-maps.ini" \
  ORVANE_MAKER_SITE=http://127.0.0.1:9 QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1024x768x24" "$tour" "$out"
# The window in Russian, as under LANG=ru_RU.UTF-8.
env -u WAYLAND_DISPLAY HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  XDG_CACHE_HOME="$work/cache" ORVANE_CACHE="$work/tiles" ORVANE_MAPS_INI="$work/no-maps.ini" \
  ORVANE_MAKER_SITE=http://127.0.0.1:9 QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1024x768x24" "$tour" "$out" ru
echo "screenshots in $out"
