#!/usr/bin/env bash
# Converts every calibrated sheet under a folder (each .map, and each .tif
# that has no .map of the same name beside it) with GNU parallel, one
# `orvane convert --threads 1` per sheet, here or spread over other hosts,
# then assembles the sheets' packages into one.
#
#   scripts/convert-many.sh [-j N] [-S LOGINS] [--orvane PROGRAM] FOLDER OUTPUT.qvm [-- CONVERT-OPTIONS...]
#
#   -j N             sheets at once on each host (default: one per processor)
#   -S LOGINS        GNU parallel's --sshlogin, e.g. ":,user@host2,4/user@host3" (":" is this machine);
#                    FOLDER, OUTPUT's folder and PROGRAM must be at the same paths on every host
#                    (a shared file system)
#   --orvane PROGRAM the command-line program (default: orvane on PATH, else this tree's build)
#   CONVERT-OPTIONS  passed to every `orvane convert` (--levels, --quality, --png, --no-ignore-border, ...)
#
# Each sheet's package goes to OUTPUT's folder, below "<OUTPUT's name>-sheets/", at the sheet's path
# relative to FOLDER; the sheets are assembled in the order of their paths (earlier ones win where
# they overlap). A sheet that fails is named on standard error and left out; the exit status is then 1.
set -euo pipefail

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }

jobs=""
logins=""
orvane=""
while [[ $# -gt 0 ]]; do
  case $1 in
    -j) jobs=$2; shift 2 ;;
    -S | --sshlogin) logins=$2; shift 2 ;;
    --orvane) orvane=$2; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    -*) echo "convert-many: unknown option $1" >&2; usage >&2; exit 2 ;;
    *) break ;;
  esac
done
if [[ $# -lt 2 ]]; then usage >&2; exit 2; fi
folder=$(realpath "$1")
output=$(realpath -m "$2")
shift 2
if [[ ${1:-} == -- ]]; then shift; fi
convert_options=("$@")

if [[ -z $orvane ]]; then
  orvane=$(command -v orvane || true)
  [[ -n $orvane ]] || orvane=$(realpath -m "$(dirname "$0")/../build/src/cli/orvane")
fi
orvane=$(realpath -m "$orvane")
[[ -x $orvane ]] || { echo "convert-many: no program $orvane (build it or give --orvane)" >&2; exit 2; }
command -v parallel >/dev/null || { echo "convert-many: GNU parallel is missing (scripts/install-deps.sh)" >&2; exit 2; }

sheets_dir="${output%.*}-sheets"
mkdir -p "$sheets_dir"

# Sources in path order; a .tif beside a .map of the same name is that map's image.
sources=()
while IFS= read -r -d '' f; do
  case ${f,,} in
    *.tif) [[ -e ${f%.*}.map || -e ${f%.*}.MAP ]] && continue ;;
    *_qv.map) [[ -e ${f%_*}.tif || -e ${f%_*}.TIF ]] && continue ;; # calibration exported from a GeoTIFF
  esac
  sources+=("$f")
done < <(find "$folder" -type f \( -iname '*.map' -o -iname '*.tif' \) -print0 | LC_ALL=C sort -z)
if [[ ${#sources[@]} -eq 0 ]]; then
  echo "convert-many: no .map or .tif under $folder" >&2
  exit 1
fi

# One line per sheet: source, then its package.
list="$sheets_dir/sheets.txt"
packages=()
: >"$list"
for f in "${sources[@]}"; do
  rel=${f#"$folder"/}
  package="$sheets_dir/${rel%.*}.qvm"
  mkdir -p "$(dirname "$package")"
  rm -f "$package" "${package%.*}.qvo"
  packages+=("$package")
  printf '%s\t%s\n' "$f" "$package" >>"$list"
done

echo "convert-many: ${#sources[@]} sheets, $( [[ -n $logins ]] && echo "hosts $logins" || echo "this machine")"
parallel_options=(--colsep '\t' --quote --joblog "$sheets_dir/joblog.txt" --halt never)
[[ -n $jobs ]] && parallel_options+=(-j "$jobs")
[[ -n $logins ]] && parallel_options+=(--sshlogin "$logins")
parallel "${parallel_options[@]}" -a "$list" \
  "$orvane" convert --threads 1 --quiet "${convert_options[@]}" {1} {2} || true

done_packages=()
failed=0
for i in "${!sources[@]}"; do
  if [[ -s ${packages[$i]} ]]; then
    done_packages+=("${packages[$i]}")
  else
    echo "convert-many: not converted: ${sources[$i]}" >&2
    failed=$((failed + 1))
  fi
done
if [[ ${#done_packages[@]} -eq 0 ]]; then
  echo "convert-many: no sheet was converted" >&2
  exit 1
fi
"$orvane" assemble "$output" "${done_packages[@]}"
if [[ $failed -gt 0 ]]; then
  echo "convert-many: $failed of ${#sources[@]} sheets failed" >&2
  exit 1
fi
