#!/usr/bin/env bash
# MBTiles benchmark.
#  1. Converting the generated 12000 x 9000 scan (bench/convert.sh's map,
#     four levels) to an MBTiles file against converting it to a package:
#     median wall time and peak memory of each, and their ratio (the goal: the
#     MBTiles file costs at most a few percent more).
#  2. Assembling two MBTiles files of N tiles each (half of them shared, from
#     bench/assemble_bench's packages) into an MBTiles file and into a
#     package, against today's assembly of the two packages: wall time and
#     peak memory (the goal: within the package assembly's memory).
#   bench/mbtiles.sh [RUNS] [N]     defaults: 5 runs, 100000 tiles
# With ORVANE=program set, that program is measured instead of a fresh
# Release build. Runs alternate so that a busy machine hurts both alike.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
tiles=${2:-100000}

if [[ -n "${ORVANE:-}" ]]; then
  orvane=$(realpath "$ORVANE")
  bench=$(dirname "$orvane")/../../bench/assemble_bench
else
  scripts/install-deps.sh >/dev/null
  cmake --preset bench >/dev/null
  cmake --build --preset bench --target orvane assemble_bench >/dev/null
  orvane=$PWD/build-bench/src/cli/orvane
  bench=$PWD/build-bench/bench/assemble_bench
fi

work=$(mktemp -d /tmp/orvane-mbtiles-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

measure() {  # name command... -> appends "wall maxrss_kb" to $work/name.times
  local name=$1
  shift
  /usr/bin/time -f "%e %M" -o "$work/$name.one" "$@" >/dev/null
  cat "$work/$name.one" >>"$work/$name.times"
}
median() {  # column file
  sort -n -k"$1" "$2" | awk -v c="$1" '{v[NR] = $c} END {print v[int((NR + 1) / 2)]}'
}
report() {  # name...
  printf "%-26s %9s %10s\n" "" "wall s" "peak MB"
  for n in "$@"; do
    printf "%-26s %9.2f %10.0f\n" "$n" "$(median 1 "$work/$n.times")" "$(echo "$(median 2 "$work/$n.times") / 1024" | bc -l)"
  done
}

echo "== conversion of a 12000 x 9000 map, $runs runs each"
# The map generator of shared/, beside the checkout (or beside a worktree's parent).
make_map=$(ls ../shared/tools/make_map.py ../../shared/tools/make_map.py 2>/dev/null | head -1 || true)
/usr/bin/python3 "${make_map:?shared/tools/make_map.py not found}" --size 12000x9000 --out "$work/map.jpg" >/dev/null
for ((r = 1; r <= runs; r++)); do
  rm -rf "$work/out"
  measure package "$orvane" convert --quiet --levels 4 "$work/map.map" "$work/out/map.qvm"
  measure mbtiles "$orvane" convert --quiet --levels 4 "$work/map.map" "$work/out/map.mbtiles"
done
report package mbtiles
echo "bytes: package $(stat -c %s "$work/out/map.qvm") (.qvm) + $(stat -c %s "$work/out/map.qvo") (.qvo), MBTiles $(stat -c %s "$work/out/map.mbtiles")"
echo "mbtiles / package wall time: $(echo "$(median 1 "$work/mbtiles.times") / $(median 1 "$work/package.times")" | bc -l | cut -c1-5)  (goal: at most a few percent above 1)"

echo
echo "== assembly of two inputs of $tiles tiles each (half shared)"
"$bench" make "$work" "$tiles"
"$orvane" assemble "$work/a.mbtiles" "$work/a.qvm" >/dev/null
"$orvane" assemble "$work/b.mbtiles" "$work/b.qvo" >/dev/null
rm -rf "$work/out"
measure packages_to_package "$orvane" assemble "$work/out/p.qvm" "$work/a.qvm" "$work/b.qvo"
measure mbtiles_to_mbtiles "$orvane" assemble "$work/out/m.mbtiles" "$work/a.mbtiles" "$work/b.mbtiles"
measure mbtiles_to_package "$orvane" assemble "$work/out/mp.qvm" "$work/a.mbtiles" "$work/b.mbtiles"
report packages_to_package mbtiles_to_mbtiles mbtiles_to_package
if diff <("$orvane" info "$work/out/p.qvm" | grep '^tile [0-9]') <("$orvane" info "$work/out/mp.qvm" | grep '^tile [0-9]') >/dev/null; then
  echo "the package made from the MBTiles inputs has the same tiles in the same order: yes"
else
  echo "the package made from the MBTiles inputs has the same tiles in the same order: NO"
fi
