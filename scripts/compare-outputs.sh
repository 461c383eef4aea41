#!/usr/bin/env bash
# Runs two builds of the command-line program on the same inputs and
# compares everything they write, byte for byte: packages, GoogleMV and tile
# cache trees, plan files, and each command's exit code, standard output and
# standard error.
#
#   scripts/compare-outputs.sh [--ignore GLOB]... [--keep] OLD_ORVANE NEW_ORVANE
#
# --ignore GLOB  leaves out files whose path below a step's folder matches
#                GLOB (bash pattern, e.g. '*/tmptiles/*'); may be repeated
# --keep         keeps the work folder (it is always kept when anything differs)
#
# Each program runs in a folder of its own with relative paths, a private
# HOME and XDG folders, and an explicit --cache, so nothing outside the work
# folder is touched and the messages of both runs name the same paths.
# Inputs: examples/sample.map and a 4000 x 3000 map made by
# /work/shared/tools/make_map.py (override with MAKE_MAP=...). The region
# compile downloads from bench/tile_server on 127.0.0.1 (TILE_SERVER=...;
# else the first one found beside NEW_ORVANE, in its build tree, beside
# OLD_ORVANE or in build/bench/).
#
# Prints one line per comparison ("same" or "DIFF" and what differs) and
# exits 1 when anything differs, 2 on a usage or set-up error.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

ignores=()
keep=0
while [ $# -gt 0 ]; do
  case $1 in
    --ignore) ignores+=("$2"); shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,24p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    --) shift; break ;;
    -*) echo "compare-outputs.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ $# -ne 2 ]; then
  echo "usage: scripts/compare-outputs.sh [--ignore GLOB]... [--keep] OLD_ORVANE NEW_ORVANE" >&2
  exit 2
fi
old_bin=$(realpath "$1")
new_bin=$(realpath "$2")
for b in "$old_bin" "$new_bin"; do
  [ -x "$b" ] || { echo "compare-outputs.sh: $b is not an executable" >&2; exit 2; }
done

make_map=${MAKE_MAP:-/work/shared/tools/make_map.py}
[ -f "$make_map" ] || { echo "compare-outputs.sh: $make_map not found (set MAKE_MAP)" >&2; exit 2; }

tile_server=${TILE_SERVER:-}
if [ -z "$tile_server" ]; then
  for candidate in "$(dirname "$new_bin")/tile_server" "$(dirname "$new_bin")/../../bench/tile_server" \
                   "$(dirname "$old_bin")/tile_server" "$root/build/bench/tile_server"; do
    if [ -x "$candidate" ]; then tile_server=$(realpath "$candidate"); break; fi
  done
fi
if [ -z "$tile_server" ] || [ ! -x "$tile_server" ]; then
  echo "compare-outputs.sh: no tile_server found (build bench/ or set TILE_SERVER)" >&2
  exit 2
fi

work=$(mktemp -d /tmp/orvane-compare-XXXXXX)
server_pid=
differences=0
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  if [ "$keep" = 1 ] || [ "$differences" -ne 0 ]; then
    echo "work folder kept: $work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

# ---- shared inputs ---------------------------------------------------------
mkdir -p "$work/input"
cp "$root/examples/sample.map" "$root/examples/sample.jpg" "$work/input/"
/usr/bin/python3 "$make_map" --size 4000x3000 --out "$work/input/big.jpg" >"$work/make_map.log" 2>&1 ||
  { echo "compare-outputs.sh: make_map.py failed, see $work/make_map.log" >&2; exit 2; }

"$tile_server" >"$work/server.txt" 2>&1 &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/server.txt" ] && break; sleep 0.1; done
read -r port _ <"$work/server.txt" || true
[[ "${port:-}" =~ ^[0-9]+$ ]] || { echo "compare-outputs.sh: tile server did not start" >&2; exit 2; }

# Two loopback sources with distinct section names.
printf '%s\n' "[Loopback Streets]" "Name=Loopback Streets" "MT=21" "CachePath=OS\\SUR\\" \
  "URL=127.0.0.1:$port/streets/" "[Loopback Topo]" "Name=Loopback Topo" "MT=22" "CachePath=OS\\MAP\\" \
  "URL=127.0.0.1:$port/topo/" >"$work/maps.ini"

# ---- the runs ----------------------------------------------------------------
# step NAME ARGS...: runs the side's program in <side>/NAME/ (made first);
# the command line, exit code and output are appended to
# <side>/log/NAME.{out,err}. maps_ini names the tile-source table (empty:
# the program's own search, ending at the built-in table).
side_dir=
side_bin=
maps_ini=
step() {
  local name=$1; shift
  mkdir -p "$side_dir/$name" "$side_dir/log"
  local rc=0
  echo "\$ orvane $*" >>"$side_dir/log/$name.out"
  (
    cd "$side_dir/$name"
    if [ -n "$maps_ini" ]; then export ORVANE_MAPS_INI=$maps_ini; else unset ORVANE_MAPS_INI; fi
    exec "$side_bin" "$@"
  ) >>"$side_dir/log/$name.out" 2>>"$side_dir/log/$name.err" </dev/null || rc=$?
  echo "exit $rc" >>"$side_dir/log/$name.out"
}

# Centre of tile (column, row) of a level, in degrees, for the plan regions.
tile_lon() { /usr/bin/python3 -c "print(($1 * 256 + 128) / (2**($2 - 1) * 256) * 360 - 180)"; }
tile_lat() {
  /usr/bin/python3 -c "import math; print(math.degrees(math.atan(math.sinh(math.pi * (1 - ($1 * 256 + 128) / (2**($2 - 1) * 256) * 2)))))"
}

run_side() {
  side_dir=$work/$1
  side_bin=$2
  mkdir -p "$side_dir/home"
  export HOME=$side_dir/home XDG_DATA_HOME=$side_dir/home/data XDG_CONFIG_HOME=$side_dir/home/config \
    XDG_CACHE_HOME=$side_dir/home/cache LC_ALL=C.UTF-8
  unset ORVANE_CACHE
  maps_ini=$work/maps.ini
  local in=../../input

  step convert-sample convert "$in/sample.map" sample.qvm
  step convert-sample-png convert --png --levels 2 "$in/sample.map" sample.qvm
  step convert-sample-whole convert --levels 3 --no-ignore-border "$in/sample.map" sample.qvm
  step convert-sample-whole-png convert --png --levels 2 --no-ignore-border "$in/sample.map" sample.qvm
  step convert-big convert "$in/big.map" big.qvm
  step convert-big-2-levels convert --levels 2 "$in/big.map" big.qvm
  step convert-big-whole convert --no-ignore-border "$in/big.map" big.qvm
  step export-gm export-gm --levels 2 --no-ignore-border "$in/sample.map" gm
  step assemble assemble both.qvm ../convert-sample-whole/sample.qvm ../convert-big-whole/big.qvm
  step import import --layer 1 --cache Cache ../assemble/both.qvm
  step import-map import-map --layer 2 --cache Cache --no-ignore-border "$in/sample.map"

  # Two regions near the maps: 6 x 4 tiles of source 21 at level 14, 3 x 3 of
  # source 22 at level 13.
  step plan plan add regions.mapp --top "$(tile_lat 2560 14)" --left "$(tile_lon 4950 14)" \
    --bottom "$(tile_lat 2563 14)" --right "$(tile_lon 4955 14)" --level 14 --map-type 21
  step plan plan add regions.mapp --top "$(tile_lat 1280 13)" --left "$(tile_lon 2475 13)" \
    --bottom "$(tile_lat 1282 13)" --right "$(tile_lon 2477 13)" --level 13 --map-type 22
  step plan-list plan list ../plan/regions.mapp
  step compile compile --cache Cache ../plan/regions.mapp region
  # The same plan again from a copy of the filled cache, without the network.
  mkdir -p "$side_dir/compile-offline"
  if [ -d "$side_dir/compile/Cache" ]; then cp -r "$side_dir/compile/Cache" "$side_dir/compile-offline/Cache"; fi
  step compile-offline compile --offline --cache Cache ../plan/regions.mapp region

  # Download addresses from the loopback table, then from the built-in one.
  local mt
  for mt in 1 2 3 5 6 21 22 25 26; do step tile-url tile-url "$mt" 5 9 5; done
  maps_ini=
  for mt in 1 2 3 5 6 21 22 25 26; do step tile-url tile-url "$mt" 5 9 5; done

  # info of every package written above, as text and as JSON.
  local package
  while IFS= read -r package; do
    step info info "../$package"
    step info info --json "../$package"
  done < <(cd "$side_dir" && find . -path ./home -prune -o -name '*.qvm' -print | sed 's|^\./||' | LC_ALL=C sort)
}

run_side old "$old_bin"
run_side new "$new_bin"

# ---- comparisons ---------------------------------------------------------------
ignored() {
  local path=$1 glob
  for glob in ${ignores[@]+"${ignores[@]}"}; do
    # shellcheck disable=SC2053
    [[ $path == $glob ]] && return 0
  done
  return 1
}

# Regular files below a folder, relative, sorted, without the ignored ones.
files_of() {
  local path
  [ -d "$1" ] || return 0
  (cd "$1" && find . -type f -printf '%P\n' | LC_ALL=C sort) | while IFS= read -r path; do
    ignored "$path" || echo "$path"
  done
}

# report TITLE PROBLEMS DETAIL: one line; counts a difference when PROBLEMS is not empty.
report() {
  local title=$1 problems=$2 count=$3
  if [ -z "$problems" ]; then
    printf 'same  %-54s %s\n' "$title" "$count"
  else
    printf 'DIFF  %-54s %s\n' "$title" "$problems"
    differences=$((differences + 1))
  fi
}

# compare_step TITLE NAME: the step's folder tree and its messages.
compare_step() {
  local title=$1 name=$2 problems=() path count=0
  local a=$work/old/$name b=$work/new/$name
  if ! diff -q <(files_of "$a") <(files_of "$b") >/dev/null; then
    problems+=("file lists differ: $(diff <(files_of "$a") <(files_of "$b") | grep '^[<>]' | head -3 | tr '\n' ' ')")
  fi
  while IFS= read -r path; do
    [ -f "$b/$path" ] || continue
    count=$((count + 1))
    cmp -s "$a/$path" "$b/$path" || problems+=("$path")
  done < <(files_of "$a")
  local stream
  for stream in out err; do
    if [ -f "$work/old/log/$name.$stream" ] || [ -f "$work/new/log/$name.$stream" ]; then
      cmp -s "$work/old/log/$name.$stream" "$work/new/log/$name.$stream" || problems+=("$stream")
    fi
  done
  local exits
  exits=$(grep -o '^exit [0-9]*' "$work/old/log/$name.out" | awk '{print $2}' | sort -u | tr '\n' ' ')
  local shown=${problems[*]:+${problems[*]:0:4}}
  if [ ${#problems[@]} -gt 4 ]; then shown+=" (+$((${#problems[@]} - 4)) more)"; fi
  report "$title" "$shown" "($count files; exit ${exits% })"
}

echo "old: $old_bin"
echo "new: $new_bin"
echo "tile server: $tile_server (127.0.0.1:$port)"
compare_step "convert sample.map (defaults)" convert-sample
compare_step "convert sample.map --png --levels 2" convert-sample-png
compare_step "convert sample.map --levels 3 --no-ignore-border" convert-sample-whole
compare_step "convert sample.map --png --levels 2 --no-ignore-border" convert-sample-whole-png
compare_step "convert 4000 x 3000 map (defaults)" convert-big
compare_step "convert 4000 x 3000 map --levels 2" convert-big-2-levels
compare_step "convert 4000 x 3000 map --no-ignore-border" convert-big-whole
compare_step "export-gm sample.map" export-gm
compare_step "assemble sample + 4000 x 3000" assemble
compare_step "import --layer 1 (cache tree)" import
compare_step "import-map --layer 2 (cache tree)" import-map
compare_step "plan add x 2 (plan file)" plan
compare_step "plan list" plan-list
compare_step "compile from loopback (package, cache)" compile
compare_step "compile --offline (package)" compile-offline
compare_step "tile-url (loopback and built-in tables)" tile-url
compare_step "info and info --json of every package" info

if [ "$differences" -ne 0 ]; then
  echo "$differences comparison(s) differ"
  exit 1
fi
echo "every output is identical"
