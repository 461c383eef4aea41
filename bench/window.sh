#!/usr/bin/env bash
# The desktop window on a real X server (Xvfb): time from process start to
# the window's first paint (median of RUNS starts), and the longest stall of
# its event loop (largest gap between 10 ms timer ticks) while it converts
# the generated 12000 x 9000 benchmark map (four levels, default settings).
#   bench/window.sh [RUNS] [SIZE]     defaults: 7 starts, 12000x9000
# Aims: start-up under 0.3 s, no stall over 50 ms.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
size=${2:-12000x9000}

scripts/install-deps.sh >/dev/null
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench --target window_bench qvegeotiff >/dev/null
bench=$PWD/build-bench/bench/window_bench

work=$(mktemp -d /tmp/orvane-window-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
export ORVANE_CACHE=$work/tiles ORVANE_MAPS_INI=$work/no-maps.ini ORVANE_MAKER_SITE=http://127.0.0.1:9
export QT_QPA_PLATFORM=xcb

echo "generating $size map in $work"
/usr/bin/python3 ../shared/tools/make_map.py --size "$size" --out "$work/map.jpg" >/dev/null

cat >"$work/run.sh" <<'RUN'
set -euo pipefail
bench=$1 runs=$2 work=$3
"$bench" startup >/dev/null   # the first start registers the file type; not counted
# Ours and an empty Qt window in turn, so that a busy machine hurts both alike.
for ((i = 1; i <= runs; i++)); do
  ORVANE_BENCH_LAUNCH_NS=$(date +%s%N) "$bench" startup >>"$work/startup.txt"
  ORVANE_BENCH_LAUNCH_NS=$(date +%s%N) "$bench" empty >>"$work/empty.txt"
done
"$bench" stall "$work/map.map" "$work/out/map.qvm" >"$work/stall.txt"
"$bench" idle 5 >"$work/idle.txt"
RUN
mkdir -p "$work/out"
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$work/run.sh" "$bench" "$runs" "$work" 2>/dev/null

median() { awk '{print $2}' "$1" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
echo "start-up to first paint, ms (each run): $(awk '{printf "%s ", $2}' "$work/startup.txt")"
echo "start-up median: $(median "$work/startup.txt") ms   (aim: under 300)"
echo "empty Qt window, same measure, median: $(median "$work/empty.txt") ms   (the floor on this machine)"
echo "while converting: $(cat "$work/stall.txt")   (aim: max gap under 50 ms)"
echo "idle window, same ticks: $(cat "$work/idle.txt")   (the floor on this machine)"
