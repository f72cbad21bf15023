#!/usr/bin/env bash
# namemend-check against a namemend run on one generated message area.
#
# Usage: bench/check_bench.sh [--runs R] [--files N] [--entries E]
#
# Makes an area of N message files (32,767 unless told otherwise) and a map
# of E entries (1,000) with bench/make_area.py, then times, R times each
# (median wall time in milliseconds, warm page cache): namemend on the area
# (restored before every run with bench/restore_area.py), namemend-check
# with the plain report and with --json, and the save and the restore of the
# name fields. It also checks that the check leaves the area unchanged and
# that it predicts as many changes as namemend makes. The Release build goes
# to $BUILD_DIR (build-bench in the repository); the area to a temporary
# directory, removed at the end.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$repo/build-bench}
runs=7
files=32767
entries=1000
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --entries) entries=$2; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DNAMEMEND_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j 8 --target namemend namemend-check >/dev/null
# The programs where the build puts them: its top, or their folders.
namemend=$build/namemend
[ -x "$namemend" ] || namemend=$build/app/namemend
check=$build/namemend-check
[ -x "$check" ] || check=$build/check/namemend-check

work=$(mktemp -d "${TMPDIR:-/tmp}/namemend-check-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$repo/bench/make_area.py" "$work/pristine" "$files" "$entries" \
  --area MAIL >/dev/null
mkdir -p "$work/live"
cp "$work/pristine/NAMEMEND.CFG" "$work/live/"
cp -a "$work/pristine/MAIL" "$work/live/MAIL"
restore() { python3 "$repo/bench/restore_area.py" "$work/pristine/MAIL" \
  "$work/live/MAIL"; }
tree_sum() { (cd "$1" && find . -type f -print0 | sort -z |
  xargs -0 sha256sum | sha256sum | cut -d' ' -f1); }

now() { date +%s%N; }
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
# LABEL COMMAND...: the median wall time of R runs in the live directory;
# "restore" before each run when LABEL starts with "namemend ".
time_it() {
  local label=$1
  shift
  local times=()
  for ((i = 0; i < runs; i++)); do
    [[ $label == "namemend "* ]] && restore
    local start end
    start=$(now)
    (cd "$work/live" && "$@" >/dev/null) || [ $? -le 2 ]
    end=$(now)
    times+=($(((end - start) / 1000)))
  done
  local us
  us=$(printf '%s\n' "${times[@]}" | median)
  printf '%-32s %10.1f ms\n' "$label" "$(echo "$us / 1000" | bc -l)"
}

restore
before=$(tree_sum "$work/live/MAIL")
predicted=$(cd "$work/live" && "$check" --json MAIL |
  python3 -c 'import json,sys; print(len(json.load(sys.stdin)["changes"]))')
[ "$(tree_sum "$work/live/MAIL")" = "$before" ] ||
  { echo "namemend-check changed the area" >&2; exit 1; }
expected=$(cat "$work/pristine/EXPECTED")
[ "$predicted" = "$expected" ] ||
  { echo "predicted $predicted changes, namemend makes $expected" >&2; exit 1; }

echo "$files files, $entries entries, $predicted changes; median of $runs runs"
time_it "namemend run" "$namemend" MAIL
time_it "namemend-check (report)" "$check" MAIL
time_it "namemend-check --json" "$check" --json MAIL
restore  # the names saved are the area's as generated
time_it "namemend-check --save-names" "$check" --save-names "$work/names" MAIL
restore
(cd "$work/live" && "$namemend" MAIL >/dev/null)
time_it "namemend-check --restore-names" "$check" --restore-names \
  "$work/names"
[ "$(tree_sum "$work/live/MAIL")" = "$before" ] ||
  { echo "save, run, restore did not give the area back" >&2; exit 1; }
echo "save, run, restore gave the area back byte for byte"
