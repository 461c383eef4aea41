#!/usr/bin/env bash
# A very large calibrated JPEG map, made without holding it in memory: one
# sheet of the synthetic map generator (at most 16000 x 12000), repeated by
# libvips, which streams, into a WIDTH x HEIGHT JPEG, and its OziExplorer .map
# for that size at the generator's resolution (base level 15).
#   bench/make_big_map.sh OUT.jpg [WIDTHxHEIGHT]     default 64000x48000
# Needs vips and Debian's python3-pil and python3-numpy. The sheet is
# deleted afterwards; OUT.jpg and OUT.map stay.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "$1")
size=${2:-64000x48000}
width=${size%x*}
height=${size#*x}
# Sheets of at most 16000 x 12000 that divide the map exactly.
across=$(((width + 15999) / 16000))
down=$(((height + 11999) / 12000))
sheet_w=$((width / across))
sheet_h=$((height / down))
if ((sheet_w * across != width || sheet_h * down != height)); then
  echo "choose a size that $across x $down sheets divide exactly" >&2
  exit 2
fi

work=$(mktemp -d "$(dirname "$out")/make-big-map-XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "drawing a ${sheet_w}x${sheet_h} sheet"
/usr/bin/python3 ../shared/tools/make_map.py --size "${sheet_w}x${sheet_h}" --out "$work/sheet.jpg" >/dev/null
echo "repeating it ${across} x ${down} times into ${width}x${height}"
vips replicate "$work/sheet.jpg" "$out[Q=85,optimize_coding]" "$across" "$down"

# The calibration, from the generator's own functions.
/usr/bin/python3 - "$out" "$width" "$height" <<'EOF'
import math, os, sys
sys.path.insert(0, os.path.join(os.getcwd(), "..", "shared", "tools"))
import make_map as m
out, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
ppd, lat, lon = 15000.0, 55.75, 37.6
mpp = 6378137 * math.radians(1 / ppd) * math.cos(math.radians(lat))
name = os.path.basename(out)
text = m.map_text(name, name, w, h, m.corners(w, h, ppd, lat, lon), mpp)
with open(os.path.splitext(out)[0] + ".map", "w", newline="", encoding="ascii") as fh:
    fh.write(text)
EOF
ls -l "$out" "${out%.*}.map"
