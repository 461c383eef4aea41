#!/usr/bin/env bash
# Assembly benchmark: two synthetic packages of N small tiles each, half of
# them shared, assembled by `orvane assemble`.
#   bench/assemble.sh [N]     default 100000 tiles per package
# Prints the median wall time and CPU time of 3 runs and the peak resident
# memory of the assembling process, beside the time to merely read the
# input files once (`cat a.qvm b.qvo > /dev/null`); the goal for 2 x 100000
# tiles: at most 1 s and 100 MB.
# With ORVANE=program and ASSEMBLE_BENCH=program set, those are measured
# instead of a fresh Release build.
set -euo pipefail
cd "$(dirname "$0")/.."
tiles=${1:-100000}

if [[ -n "${ORVANE:-}" ]]; then
  orvane=$(realpath "$ORVANE")
  bench=$(realpath "${ASSEMBLE_BENCH:?set ASSEMBLE_BENCH with ORVANE}")
else
  cmake --preset bench >/dev/null
  cmake --build --preset bench --target orvane assemble_bench >/dev/null
  orvane=$PWD/build-bench/src/cli/orvane
  bench=$PWD/build-bench/bench/assemble_bench
fi

work=$(mktemp -d /tmp/orvane-assemble-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$bench" make "$work" "$tiles"

for run in 1 2 3; do
  rm -rf "$work/out"
  /usr/bin/time -f "%e %U %S %M" -a -o "$work/assemble.times" "$orvane" assemble --quiet "$work/out/merged.qvm" "$work/a.qvm" "$work/b.qvo"
  /usr/bin/time -f "%e" -a -o "$work/cat.times" sh -c 'cat "$0" "$1" >/dev/null' "$work/a.qvm" "$work/b.qvo"
done
median() {  # column file
  sort -n -k"$1" "$2" | awk -v c="$1" '{v[NR] = $c} END {print v[int((NR + 1) / 2)]}'
}
awk '{printf "%s %.2f %d\n", $1, $2 + $3, $4}' "$work/assemble.times" >"$work/assemble.cols"
echo "assemble: wall $(median 1 "$work/assemble.cols") s, cpu $(median 2 "$work/assemble.cols") s, peak $(( $(median 3 "$work/assemble.cols") / 1024 )) MB  (goal <= 1 s, <= 100 MB)"
echo "cat a.qvm b.qvo > /dev/null: wall $(median 1 "$work/cat.times") s  ($(du -cm "$work/a.qvm" "$work/b.qvo" | tail -1 | cut -f1) MB)"
echo "output: $(du -cm "$work/out/merged.qvm" "$work/out/merged.qvo" | tail -1 | cut -f1) MB"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
