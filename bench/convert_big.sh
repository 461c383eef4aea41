#!/usr/bin/env bash
# Conversion of a very large map (default 64000 x 48000, 3 gigapixels), made
# by bench/make_big_map.sh without holding it in memory: ours with four
# levels against `vips dzsave` on the same JPEG, once each, side by side.
# Prints wall time, CPU time and peak resident memory of both.
#   bench/convert_big.sh [SIZE]          default 64000x48000
# ORVANE=program measures that program instead of a fresh Release build;
# MAP=file.map converts an existing map (its image beside it) instead of
# generating one. Needs about 3 GB of free disk below /tmp, which is freed
# again at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
size=${1:-64000x48000}

if [[ -n "${ORVANE:-}" ]]; then
  orvane=$(realpath "$ORVANE")
else
  scripts/install-deps.sh >/dev/null
  cmake --preset bench >/dev/null
  cmake --build --preset bench >/dev/null
  orvane=$PWD/build-bench/src/cli/orvane
fi

work=$(mktemp -d /tmp/orvane-big-XXXXXX)
trap 'rm -rf "$work"' EXIT
if [[ -n "${MAP:-}" ]]; then
  map=$(realpath "$MAP")
  image="$(dirname "$map")/$(sed -n 2p "$map" | tr -d '\r')"
else
  bench/make_big_map.sh "$work/big.jpg" "$size"
  map=$work/big.map
  image=$work/big.jpg
fi

measure() {  # label command...
  local label=$1
  shift
  /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$@" >"$work/out.txt"
  awk -v l="$label" '{printf "%-12s %9.1f %9.1f %10.0f\n", l, $1, $2 + $3, $4 / 1024}' "$work/time.txt" >>"$work/table.txt"
}

: >"$work/table.txt"
measure ours "$orvane" convert --levels 4 "$map" "$work/ours/big.qvm"
head -1 "$work/out.txt"
rm -rf "$work/ours"
measure vips_dzsave vips dzsave "$image" "$work/dz" --layout google --tile-size 256 --overlap 0 --suffix ".jpg[Q=30]"
rm -rf "$work/dz" "$work/dz.dzi" "$work"/dz_files

printf "\n%-12s %9s %9s %10s\n" contender "wall s" "cpu s" "peak MB"
cat "$work/table.txt"
ours=$(awk '$1 == "ours" {print $2}' "$work/table.txt")
vips=$(awk '$1 == "vips_dzsave" {print $2}' "$work/table.txt")
echo "ours / vips dzsave wall: $(echo "$ours / $vips" | bc -l | cut -c1-5)"
