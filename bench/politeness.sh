#!/usr/bin/env bash
# Politeness benchmark: `orvane compile --rate RATE` of a region of N x N
# tiles from a tile server on 127.0.0.1 (bench/tile_server, each answer held
# DELAY ms) whose maps.ini entry allows MaxConnections=2. The server counts
# what arrives; the script prints the requests in every whole second after
# the first, the overall rate and the most requests the server answered at
# once. A figure, not a test: the rate should sit at RATE (the first second
# may hold one request more) and "at once" at 2.
#   bench/politeness.sh [RATE] [N] [DELAY]     default: 20 10 50 (100 tiles)
set -euo pipefail
cd "$(dirname "$0")/.."
rate=${1:-20}
n=${2:-10}
delay=${3:-50}

if [ -z "${ORVANE_BIN:-}" ] || [ -z "${TILE_SERVER_BIN:-}" ]; then
  cmake --preset bench >/dev/null
  cmake --build --preset bench --target orvane tile_server >/dev/null
fi
orvane=${ORVANE_BIN:-$PWD/build-bench/src/cli/orvane}
server=${TILE_SERVER_BIN:-$PWD/build-bench/bench/tile_server}

work=$(mktemp -d /tmp/orvane-politeness-bench-XXXXXX)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$server" 0 "$delay" >"$work/server.txt" &
server_pid=$!
for _ in $(seq 50); do [ -s "$work/server.txt" ] && break; sleep 0.1; done
read -r port _ <"$work/server.txt"
printf '[Bench]\nName=Bench\nMT=21\nCachePath=OS\\SUR\\\nURL=127.0.0.1:%s/osm/\nMaxConnections=2\n' "$port" >"$work/maps.ini"
export ORVANE_MAPS_INI=$work/maps.ini

lon() { /usr/bin/python3 -c "print(($1 * 256 + 128) / 2**20 * 360 - 180)"; }
lat() { /usr/bin/python3 -c "import math; print(math.degrees(math.atan(math.sinh(math.pi * (1 - ($1 * 256 + 128) / 2**20 * 2)))))"; }
c0=2400 r0=1200 c1=$((2400 + n - 1)) r1=$((1200 + n - 1))
"$orvane" plan add "$work/region.mapp" --top "$(lat $r0)" --left "$(lon $c0)" --bottom "$(lat $r1)" \
  --right "$(lon $c1)" --level 13 --map-type 21 >/dev/null
/usr/bin/time -f "%e" -o "$work/time.txt" \
  env http_proxy= https_proxy= all_proxy= "$orvane" compile --quiet --rate "$rate" --cache "$work/Cache" \
  "$work/region.mapp" "$work/out" >/dev/null

/usr/bin/python3 -c "import sys, urllib.request; sys.stdout.write(urllib.request.urlopen(sys.argv[1]).read().decode())" \
  "http://127.0.0.1:$port/.requests" >"$work/requests.txt"
/usr/bin/python3 - "$work/requests.txt" "$rate" "$(cat "$work/time.txt")" <<'PY'
import sys
lines = open(sys.argv[1]).read().split()
most, arrivals = int(lines[0]), [int(x) for x in lines[1:]]
rate, wall = float(sys.argv[2]), float(sys.argv[3])
first = arrivals[0]
seconds = (arrivals[-1] - first) // 1000
counts = [sum(1 for a in arrivals if s * 1000 <= a - first < (s + 1) * 1000) for s in range(seconds)]
overall = (len(arrivals) - 1) / ((arrivals[-1] - first) / 1000) if arrivals[-1] > first else float("nan")
print(f"requests {len(arrivals)}  wall {wall:.2f} s  asked rate {rate:g}/s  overall {overall:.2f}/s  most at once {most}")
print("requests in each whole second:", " ".join(map(str, counts)))
if counts:
    print(f"per second: min {min(counts)}  max {max(counts)}  mean {sum(counts) / len(counts):.2f}")
PY
