#!/usr/bin/env bash
# ConvertMap over D-Bus against `orvane convert`, on the generated
# 12000 x 9000 benchmark map (default settings: quality 30, four levels,
# map fit 0, Ignore border). orvane-studio runs offscreen on a private
# session bus; each run is one `gdbus call` that replies when the package is
# written. Runs alternate so that a busy machine hurts both alike.
#   bench/automation.sh [RUNS] [SIZE]     defaults: 3 runs, 12000x9000
# With ORVANE=program and STUDIO=program set, those are measured instead of
# a fresh Release build. Prints the median wall time of each, their ratio
# (aim: D-Bus within 5 % of the command line) and whether the packages are
# byte-identical.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
size=${2:-12000x9000}

if [[ -n "${ORVANE:-}" ]]; then
  orvane=$(realpath "$ORVANE")
  studio=$(realpath "${STUDIO:?set STUDIO with ORVANE}")
else
  scripts/install-deps.sh >/dev/null
  cmake --preset bench >/dev/null
  cmake --build --preset bench --target orvane orvane-studio qvegeotiff >/dev/null
  orvane=$PWD/build-bench/src/cli/orvane
  studio=$PWD/build-bench/src/cli/orvane-studio
fi

work=$(mktemp -d /tmp/orvane-automation-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/cli" "$work/bus"
echo "generating $size map in $work"
/usr/bin/python3 ../shared/tools/make_map.py --size "$size" --out "$work/map.jpg" >/dev/null

cat >"$work/run.sh" <<'RUN'
set -euo pipefail
orvane=$1 studio=$2 runs=$3 work=$4
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
export ORVANE_CACHE=$work/tiles ORVANE_MAKER_SITE=http://127.0.0.1:9 QT_QPA_PLATFORM=offscreen
call() {
  gdbus call --session --timeout 3600 --dest OrvaneEditor.AutoApplication --object-path /AutoApplication \
    --method "OrvaneEditor.IAutoApplication.$1" "${@:2}"
}
"$studio" >"$work/studio.log" 2>&1 &
studio_pid=$!
for ((i = 0; i < 600; i++)); do   # at most a minute for the bus name to appear
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner OrvaneEditor.AutoApplication 2>/dev/null | grep -q true && break
  sleep 0.1
done
call SetAutoQuit false >/dev/null   # every gdbus call is a client of its own
now() { date +%s.%N; }
for ((r = 1; r <= runs; r++)); do
  rm -rf "$work/cli"/* "$work/bus"/*
  t0=$(now); "$orvane" convert --quiet "$work/map.map" "$work/cli/map.qvm" >/dev/null; t1=$(now)
  echo "$t1 - $t0" | bc -l >>"$work/cli.times"
  t0=$(now); answer=$(call ConvertMap "$work/map.map" "$work/bus/map.qvm"); t1=$(now)
  [[ "$answer" == "('OK',)" ]] || { echo "ConvertMap answered $answer" >&2; exit 1; }
  echo "$t1 - $t0" | bc -l >>"$work/bus.times"
  if cmp -s "$work/cli/map.qvm" "$work/bus/map.qvm" && cmp -s "$work/cli/map.qvo" "$work/bus/map.qvo"; then
    echo same >>"$work/identical.txt"
  else
    echo different >>"$work/identical.txt"
  fi
  echo "run $r of $runs done"
done
call SetAutoQuit true >/dev/null   # the program ends when this client leaves
wait "$studio_pid"
RUN
dbus-run-session -- bash "$work/run.sh" "$orvane" "$studio" "$runs" "$work"

median() { sort -n "$1" | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
cli=$(median "$work/cli.times")
bus=$(median "$work/bus.times")
printf "\n%-22s %9s\n" contender "wall s"
printf "%-22s %9.2f\n" "orvane convert" "$cli" "ConvertMap over D-Bus" "$bus"
printf "D-Bus / command line: %.3f  (aim <= 1.05)\n" "$(echo "$bus / $cli" | bc -l)"
echo "packages byte-identical in every run: $(grep -qv same "$work/identical.txt" && echo no || echo yes)"
