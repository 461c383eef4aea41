#!/usr/bin/env bash
# The map view's paint: median time of a 1024 x 768 paint over 35 cached
# tiles with every overlay on (grid, scale, selection, 50 users, GPS), and
# the resident memory of a pan across 10 000 cells.
#   bench/paint.sh [PAINTS] [CELLS]     defaults: 300 paints, 10000 cells
# Aims: paint median under 4 ms; pan under 300 MB resident.
set -euo pipefail
cd "$(dirname "$0")/.."
paints=${1:-300}
cells=${2:-10000}

scripts/install-deps.sh >/dev/null
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench --target paint_bench >/dev/null
bench=$PWD/build-bench/bench/paint_bench

work=$(mktemp -d /tmp/orvane-paint-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
export ORVANE_MAKER_SITE=http://127.0.0.1:9 QT_QPA_PLATFORM=offscreen
unset ORVANE_MAPS_INI # the built-in sources (HOME is empty, so no user maps.ini is found)
mkdir -p "$HOME"

"$bench" paint "$work" "$paints"
"$bench" pan "$work" "$cells"
