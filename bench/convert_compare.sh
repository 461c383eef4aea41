#!/usr/bin/env bash
# Output identity between two builds: converts generated maps (a small one
# and a 4000 x 3000 one, JPEG and PNG tiles, several option sets), assembles
# the packages, imports one into a custom layer and prints it with info,
# once with each program, and compares every file byte for byte.
#   bench/convert_compare.sh BEFORE_ORVANE AFTER_ORVANE
# Exit status 0 when everything is identical.
set -euo pipefail
cd "$(dirname "$0")/.."
before=$(realpath "$1")
after=$(realpath "$2")

work=$(mktemp -d /tmp/orvane-compare-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/maps"
/usr/bin/python3 ../shared/tools/make_map.py --size 1200x900 --out "$work/maps/small.jpg" >/dev/null
/usr/bin/python3 ../shared/tools/make_map.py --size 4000x3000 --out "$work/maps/large.jpg" >/dev/null

run_all() {  # program folder
  local orvane=$1 out=$2
  mkdir -p "$out"
  "$orvane" convert --levels 2 --no-ignore-border "$work/maps/small.map" "$out/small.qvm" >"$out/small.txt"
  "$orvane" convert --levels 2 "$work/maps/large.map" "$out/large.qvm" >"$out/large.txt"
  "$orvane" convert --png --levels 3 --no-ignore-border --fit 2 --dx 8 --dy -5 \
    "$work/maps/large.map" "$out/large-png.qvm" >"$out/large-png.txt"
  "$orvane" assemble "$out/merged.qvm" "$out/small.qvm" "$out/large.qvo" "$out/large-png.qvm" >"$out/merged.txt"
  "$orvane" import --layer 2 --cache "$out/cache" "$out/merged.qvo" >/dev/null
  "$orvane" info "$out/merged.qvm" >"$out/info.txt"
  "$orvane" info --json "$out/merged.qvo" >"$out/info.json"
  rm -rf "$out/tmptiles"
  # The programs print the folder they wrote to: make it the same.
  sed -i "s|$out|OUT|g" "$out"/*.txt "$out/info.json"
}

run_all "$before" "$work/before"
run_all "$after" "$work/after"
if diff -r "$work/before" "$work/after"; then
  echo "identical: $(find "$work/after" -type f | wc -l) files"
else
  echo "outputs differ" >&2
  exit 1
fi
