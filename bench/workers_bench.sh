#!/usr/bin/env bash
# namemend with its message files shared among workers, against floors.
#
# Usage: bench/workers_bench.sh [--runs R] [--files N] [--entries E]
#                               [--counts "1 2 4 ..."] [--small "64 128 ..."]
#                               [--cpus "1 2 4 8 all"] [--series-only]
#                               [--cold]
#
# On an area of N files (32,767) and a map of E entries (1,000; 10% of the
# files matching), interleaved, R times each (medians, warm page cache, the
# area restored before every run): the floor (bench/floor.c) one file after
# another, plainly and making namemend's calls (--look-first
# --lock-matches), and the same with as many threads as the machine has;
# namemend with each worker count of --counts (through the library's entry
# point, bench/run_with_workers.cpp) and with its own choice. Then, for the
# areas of --small files, namemend with one worker, with its own choice and
# with the floor's threads, which shows where workers start to pay; and
# namemend's cost per file at 1,000, 8,000 and N files.
#
# --cpus gives the series of allowed CPUs: for each count (the first that
# many of the CPUs the script may run on, by taskset; "all" for every one),
# interleaved with the others, the plain floor, the floor making namemend's
# calls, the floor with as many threads as CPUs, and namemend with its own
# choice and with one worker, each allowed only those CPUs. --series-only
# leaves the other tables out.
#
# --cold drops the page cache (sync, then echo 3 > /proc/sys/vm/drop_caches,
# which needs root) after the area is restored and before every timed run,
# so that every run reads the directory and the files from the disk; the
# default is a warm cache.
#
# The Release build goes to $BUILD_DIR (build-bench in the repository); the
# areas to a temporary directory, removed at the end.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$repo/build-bench}
. "$repo/bench/bench_common.sh"
runs=9
files=32767
entries=1000
threads=$(nproc)
counts="1 2 4 8 $threads"
small="32 64 128 256 512 1000"
cpus=
series_only=
cold=
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --entries) entries=$2; shift 2 ;;
    --counts) counts=$2; shift 2 ;;
    --small) small=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --series-only) series_only=1; shift ;;
    --cold) cold=1; shift ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done

[ -z "$cold" ] || cold_ready
[ -z "$cpus" ] || command -v taskset >/dev/null ||
  { echo "--cpus needs taskset" >&2; exit 2; }

build_release namemend namemend_workers namemend_floor \
  namemend_runstat
namemend=$build/namemend
workers=$build/bench/namemend_workers
floor=$build/bench/namemend_floor
runstat=$build/bench/namemend_runstat

make_work namemend-workers-bench

# AREA FILES: makes the pristine area and its live copy.
make_area() {
  python3 "$repo/bench/make_area.py" "$work/$1/pristine" "$2" "$entries" \
    --area MAIL >/dev/null
  mkdir -p "$work/$1/live"
  cp "$work/$1/pristine/NAMEMEND.CFG" "$work/$1/live/"
  cp -a "$work/$1/pristine/MAIL" "$work/$1/live/MAIL"
}

# The command that timed runs start under (taskset, for the CPU series).
pin=()

# AREA LABEL COMMAND...: one timed run on the restored area (on a cold
# cache with --cold), appended to the label's report.
timed() {
  local area=$1 label=$2
  shift 2
  python3 "$repo/bench/restore_area.py" "$work/$area/pristine/MAIL" \
    "$work/$area/live/MAIL"
  settle
  (cd "$work/$area/live" &&
    "${pin[@]}" "$runstat" "$work/$area/$label.report" "$@" >/dev/null)
}

# AREA LABEL: the median wall time in milliseconds and the largest peak RSS
# in MiB of the label's runs.
summary() {
  python3 - "$work/$1/$2.report" <<'EOF'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
print("%.1f %.1f" % (statistics.median(float(r[0]) for r in rows) * 1e3,
                     max(int(r[3]) for r in rows) / 1024))
EOF
}

make_area big "$files"
cache=warm
[ -z "$cold" ] || cache=cold

if [ -n "$cpus" ]; then
  for ((r = 0; r <= runs; r++)); do
    for count in $cpus; do
      list=$(cpus_of "$count")
      allowed=$(echo "$list" | tr ',' '\n' | wc -l)
      pin=(taskset -c "$list")
      timed big "cpus-$count-floor" "$floor" NAMEMEND.CFG MAIL
      timed big "cpus-$count-same" "$floor" --look-first --lock-matches \
        NAMEMEND.CFG MAIL
      timed big "cpus-$count-threads" "$floor" --threads "$allowed" \
        NAMEMEND.CFG MAIL
      timed big "cpus-$count-chosen" "$namemend" MAIL
      timed big "cpus-$count-one" "$workers" 1 MAIL
      pin=()
    done
    if [ "$r" -eq 0 ]; then  # a warm-up, not counted
      rm -f "$work"/big/*.report
    fi
  done
  echo "$files files, $entries entries, 10% matching; $(nproc) CPUs;" \
    "$cache cache; medians of $runs runs"
  echo
  echo "Allowed CPUs (taskset): the plain floor, the floor making namemend's"
  echo "calls, the floor with a thread for every allowed CPU, and namemend"
  echo "with its own choice of workers and with one (ms; x: of the plain floor)."
  echo
  echo "| CPUs | plain floor | same-calls floor | threaded floor | x | namemend | x | x same-calls | x threaded | one worker | x one worker |"
  echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
  for count in $cpus; do
    read -r plain _ < <(summary big "cpus-$count-floor")
    read -r same _ < <(summary big "cpus-$count-same")
    read -r threaded _ < <(summary big "cpus-$count-threads")
    read -r chosen _ < <(summary big "cpus-$count-chosen")
    read -r one _ < <(summary big "cpus-$count-one")
    printf '| %s | %s | %s | %s | %.2f | %s | %.2f | %.2f | %.2f | %s | %.2f |\n' \
      "$count" "$plain" "$same" "$threaded" \
      "$(echo "$threaded / $plain" | bc -l)" "$chosen" \
      "$(echo "$chosen / $plain" | bc -l)" "$(echo "$chosen / $same" | bc -l)" \
      "$(echo "$chosen / $threaded" | bc -l)" "$one" \
      "$(echo "$chosen / $one" | bc -l)"
  done
  [ -z "$series_only" ] || exit 0
  echo
fi

declare -a labels=("floor" "floor-same-calls" "floor-threads"
                   "floor-same-calls-threads")
for count in $counts; do labels+=("namemend-$count"); done
labels+=("namemend-chosen")
for ((r = 0; r <= runs; r++)); do
  timed big floor "$floor" NAMEMEND.CFG MAIL
  timed big floor-same-calls "$floor" --look-first --lock-matches \
    NAMEMEND.CFG MAIL
  timed big floor-threads "$floor" --threads "$threads" NAMEMEND.CFG MAIL
  timed big floor-same-calls-threads "$floor" --look-first --lock-matches \
    --threads "$threads" NAMEMEND.CFG MAIL
  for count in $counts; do
    timed big "namemend-$count" "$workers" "$count" MAIL
  done
  timed big namemend-chosen "$namemend" MAIL
  if [ "$r" -eq 0 ]; then  # a warm-up, not counted
    rm -f "$work"/big/*.report
  fi
done

read -r plain _ < <(summary big floor)
read -r same _ < <(summary big floor-same-calls)
echo "$files files, $entries entries, 10% matching; $(nproc) CPUs;" \
  "$cache cache; medians of $runs runs"
echo
echo "| run | ms | x plain floor | x same-calls floor | peak RSS MiB |"
echo "|---|---:|---:|---:|---:|"
for label in "${labels[@]}"; do
  read -r ms rss < <(summary big "$label")
  case $label in
    floor) shown="floor, one file after another" ;;
    floor-same-calls) shown="floor, namemend's calls, one after another" ;;
    floor-threads) shown="floor, $threads threads" ;;
    floor-same-calls-threads) shown="floor, namemend's calls, $threads threads" ;;
    namemend-chosen) shown="namemend, its own choice of workers" ;;
    namemend-*) shown="namemend, ${label#namemend-} worker(s)" ;;
  esac
  printf '| %s | %s | %.2f | %.2f | %s |\n' "$shown" "$ms" \
    "$(echo "$ms / $plain" | bc -l)" "$(echo "$ms / $same" | bc -l)" "$rss"
done

echo
echo "Small areas: namemend with one worker, with its own choice, and with"
echo "$threads workers (ms)."
echo
echo "| files | 1 worker | its own choice | $threads workers |"
echo "|---:|---:|---:|---:|"
for count in $small; do
  make_area "small-$count" "$count"
  for ((r = 0; r <= runs; r++)); do
    timed "small-$count" one "$workers" 1 MAIL
    timed "small-$count" chosen "$namemend" MAIL
    timed "small-$count" all "$workers" "$threads" MAIL
    [ "$r" -eq 0 ] && rm -f "$work/small-$count"/*.report
  done
  read -r one _ < <(summary "small-$count" one)
  read -r chosen _ < <(summary "small-$count" chosen)
  read -r all _ < <(summary "small-$count" all)
  printf '| %s | %s | %s | %s |\n' "$count" "$one" "$chosen" "$all"
done

echo
echo "Cost per file, namemend with its own choice of workers (the map load"
echo "and the start of a run included):"
echo
echo "| files | ms | us per file |"
echo "|---:|---:|---:|"
for count in 1000 8000 "$files"; do
  area=flat-$count
  [ "$count" = "$files" ] && area=big
  [ -d "$work/$area" ] || make_area "$area" "$count"
  rm -f "$work/$area/flat.report"
  for ((r = 0; r <= runs; r++)); do
    timed "$area" flat "$namemend" MAIL
    [ "$r" -eq 0 ] && rm -f "$work/$area/flat.report"
  done
  read -r ms _ < <(summary "$area" flat)
  printf '| %s | %s | %.2f |\n' "$count" "$ms" \
    "$(echo "$ms * 1000 / $count" | bc -l)"
done
