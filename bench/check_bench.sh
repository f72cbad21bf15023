#!/usr/bin/env bash
# namemend-check against a namemend run on generated message areas.
#
# Usage: bench/check_bench.sh [--runs R] [--files N] [--cases LIST]
#
# For each case, an area of N message files (32,767 unless told otherwise)
# and a map made with bench/make_area.py; then, R times each (medians, warm
# page cache), the wall time and peak resident memory (bench/runstat.c) of:
# namemend on the area (restored before every run with
# bench/restore_area.py), namemend-check with the plain report and with
# --json, and the save and the restore of the name fields (the restore after
# a save and a run, each time). It checks that the check leaves the area as
# it was, that it predicts as many writes as namemend makes, and that save,
# run and restore give the area back byte for byte.
#
# Cases (LIST, comma-separated; all by default):
#   1000, 100000, 1000000   a map of that many entries, 10% of files matching
#   writes                  1,000 equal entries matching 1,234 files: a run
#                           makes 1,234,000 writes
#
# The Release build goes to $BUILD_DIR (build-bench in the repository); the
# areas to a temporary directory, removed at the end.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$repo/build-bench}
. "$repo/bench/bench_common.sh"
runs=5
files=32767
cases=1000,100000,1000000,writes
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --cases) cases=$2; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done

build_release namemend namemend-check namemend_runstat
# The programs where the build puts them: its top, or their folders.
find_program() {
  for candidate in "$build/$1" "$build/$2/$1"; do
    [ -x "$candidate" ] && { echo "$candidate"; return; }
  done
  echo "no $1 in $build" >&2
  exit 1
}
namemend=$(find_program namemend app)
check=$(find_program namemend-check check)
runstat=$(find_program namemend_runstat bench)

make_work namemend-check-bench

restore() { python3 "$repo/bench/restore_area.py" "$work/pristine/MAIL" \
  "$work/live/MAIL"; }
tree_sum() { (cd "$1" && find . -type f -print0 | sort -z |
  xargs -0 sha256sum | sha256sum | cut -d' ' -f1); }

# PREPARE COMMAND...: R runs of COMMAND in the live directory, each after
# PREPARE (a shell function or ":"); sets ms and rss to the medians.
measure() {
  local prepare=$1
  shift
  local report="$work/report"
  : >"$report"
  for ((i = 0; i < runs; i++)); do
    $prepare
    (cd "$work/live" && "$runstat" "$report" "$@" >/dev/null) ||
      [ $? -le 2 ]
  done
  ms=$(awk '{ print $1 * 1000 }' "$report" | median)
  rss=$(awk '{ print $4 / 1024 }' "$report" | median)
}

# A restore needs the area as a run leaves it.
after_run() { restore; (cd "$work/live" && "$namemend" MAIL >/dev/null); }

printf '%s files; medians of %s runs; times in ms, peak RSS in MiB\n' \
  "$files" "$runs"
printf '| case | writes | namemend | RSS | check | RSS | ratio | --json | RSS |'
printf ' save | RSS | restore | RSS |\n'
printf '|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n'
IFS=, read -r -a case_list <<<"$cases"
for name in "${case_list[@]}"; do
  rm -rf "$work/pristine" "$work/live"
  if [ "$name" = writes ]; then
    python3 "$repo/bench/make_area.py" "$work/pristine" "$files" 1000 \
      --equal --matched 1234 --area MAIL >/dev/null
  else
    python3 "$repo/bench/make_area.py" "$work/pristine" "$files" "$name" \
      --area MAIL >/dev/null
  fi
  mkdir -p "$work/live"
  cp "$work/pristine/NAMEMEND.CFG" "$work/live/"
  cp -a "$work/pristine/MAIL" "$work/live/MAIL"

  restore
  before=$(tree_sum "$work/live/MAIL")
  # Warnings (status 1) are no failure here.
  (cd "$work/live" && "$check" --json MAIL >"$work/check.json") ||
    [ $? -le 1 ]
  predicted=$(python3 -c '
import json, sys
print(sum(change["writes"] for change in json.load(open(sys.argv[1]))["changes"]))' \
    "$work/check.json")
  [ "$(tree_sum "$work/live/MAIL")" = "$before" ] ||
    { echo "namemend-check changed the area" >&2; exit 1; }
  expected=$(cat "$work/pristine/EXPECTED")
  [ "$predicted" = "$expected" ] ||
    { echo "predicted $predicted writes, namemend makes $expected" >&2; exit 1; }

  measure restore "$namemend" MAIL
  run_ms=$ms run_rss=$rss
  measure : "$check" MAIL
  check_ms=$ms check_rss=$rss
  measure : "$check" --json MAIL
  json_ms=$ms json_rss=$rss
  restore  # the names saved are the area's as generated
  measure : "$check" --force --save-names "$work/names" MAIL
  save_ms=$ms save_rss=$rss
  measure after_run "$check" --restore-names "$work/names"
  restore_ms=$ms restore_rss=$rss
  [ "$(tree_sum "$work/live/MAIL")" = "$before" ] ||
    { echo "save, run, restore did not give the area back" >&2; exit 1; }

  printf '| %s | %s | %.1f | %.1f | %.1f | %.1f | %.2f | %.1f | %.1f |' \
    "$name" "$expected" "$run_ms" "$run_rss" "$check_ms" "$check_rss" \
    "$(echo "$check_ms / $run_ms" | bc -l)" "$json_ms" "$json_rss"
  printf ' %.1f | %.1f | %.1f | %.1f |\n' "$save_ms" "$save_rss" \
    "$restore_ms" "$restore_rss"
done
echo "every save, run and restore gave its area back byte for byte"
