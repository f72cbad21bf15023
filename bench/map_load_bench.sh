#!/usr/bin/env bash
# The map-load benchmark: namemend's load of NAMEMEND.CFG against the floor
# (bench/map_load_floor.c, the least work that reads the same file by the
# same rules into a hash map), for maps of 10 to 1,000,000 entries.
#
# Usage: bench/map_load_bench.sh [--runs R] [--sizes "ENTRIES ..."]
#
# For every size it writes the benchmark's NAMEMEND.CFG (name_map_load_bench
# --write: one entry to a line, CR LF ends, blanks to trim, every tenth
# entry quoted with a comma inside), checks that namemend's loader and the
# floor read the same entries from it, and then, R times in turn:
#  - times the load inside one process: namemend's loader through the
#    system host (name_map_load_bench --time), the floor, and the floor
#    making the same system calls as namemend (--same-calls: the open that
#    looks at the file before it opens it, reads of 512 bytes); each gives
#    the median of several loads;
#  - runs namemend on an empty area beside that NAMEMEND.CFG, and the floor
#    on the file, each as a process of its own, for their peak resident
#    memory (and wall time, start-up included).
# It prints the medians of the R turns, the ratios, and namemend's peak
# memory, and the map's share of it (the peak over that of a run with an
# empty NAMEMEND.CFG) beside the file's size.
#
# The build (Release) goes to $BUILD_DIR, by default build-bench in the
# repository; the files go to a temporary directory under $TMPDIR (or
# /tmp), removed at the end.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$repo/build-bench}
. "$repo/bench/bench_common.sh"
runs=7
sizes="10 1000 100000 1000000"

while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done

build_release namemend namemend_map_floor namemend_runstat \
  name_map_load_bench
namemend=$build/namemend
floor=$build/bench/namemend_map_floor
runstat=$build/bench/namemend_runstat
loader=$build/bench/name_map_load_bench

make_work namemend-map-bench
mkdir -p "$work/empty" "$work/none"
: >"$work/none/NAMEMEND.CFG"

median_load() {  # COMMAND...: the median its "load ms:" line reports
  "$@" | sed -n 's/^load ms: best [0-9.]* median \([0-9.]*\)$/\1/p'
}

# namemend without a map: what the program itself holds.
for ((r = 0; r < runs; r++)); do
  (cd "$work/none" && "$runstat" "$work/none.rss" "$namemend" ../empty >/dev/null)
done

for entries in $sizes; do
  dir=$work/$entries
  mkdir -p "$dir"
  "$loader" --write "$entries" "$dir/NAMEMEND.CFG"
  if ! cmp -s <("$loader" --dump "$dir") <("$floor" --dump "$dir/NAMEMEND.CFG"); then
    echo "$entries entries: namemend and the floor read different maps" >&2
    exit 1
  fi
  rounds=21
  [ "$entries" -ge 1000000 ] && rounds=5
  for ((r = 0; r < runs; r++)); do
    median_load "$loader" --time "$dir" "$rounds" >>"$dir/namemend.load"
    median_load "$floor" --rounds "$rounds" "$dir/NAMEMEND.CFG" >>"$dir/floor.load"
    median_load "$floor" --same-calls --rounds "$rounds" "$dir/NAMEMEND.CFG" \
      >>"$dir/same.load"
    (cd "$dir" && "$runstat" "$dir/namemend.run" "$namemend" ../empty >/dev/null)
    "$runstat" "$dir/floor.run" "$floor" "$dir/NAMEMEND.CFG" >/dev/null
  done
  echo "done: $entries entries" >&2
done

machine="$(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' \
  /proc/cpuinfo | head -1), Linux $(uname -r)"

python3 - "$work" "$machine" "$runs" "$sizes" <<'EOF'
import os
import statistics
import sys

work, machine, runs, sizes = sys.argv[1:]


def loads(path):
    return statistics.median(float(line) for line in open(path))


def run(path):
    """Median wall (ms) and peak RSS (MiB) of runstat's report."""
    rows = [line.split() for line in open(path)]
    wall = statistics.median(float(r[0]) for r in rows) * 1e3
    rss = max(int(r[3]) for r in rows) / 1024
    return wall, rss


_, bare = run(work + "/none.rss")
header = ["entries", "file MiB", "namemend load ms", "floor ms", "ratio",
          "same-calls floor ms", "ratio", "namemend run ms", "floor run ms",
          "namemend peak RSS MiB", "floor peak RSS MiB",
          "namemend map MiB", "map / file"]
table = []
for entries in sizes.split():
    d = work + "/" + entries
    size = os.path.getsize(d + "/NAMEMEND.CFG") / 2**20
    n, f, s = (loads(d + "/" + k + ".load")
               for k in ("namemend", "floor", "same"))
    n_wall, n_rss = run(d + "/namemend.run")
    f_wall, f_rss = run(d + "/floor.run")
    table.append([
        entries, "%.2f" % size, "%.4f" % n, "%.4f" % f, "%.2f" % (n / f),
        "%.4f" % s, "%.2f" % (n / s), "%.1f" % n_wall, "%.1f" % f_wall,
        "%.1f" % n_rss, "%.1f" % f_rss, "%.1f" % max(n_rss - bare, 0),
        # Below a MiB the map is lost in the program's own pages.
        "%.2f" % ((n_rss - bare) / size) if size >= 1 else "-"])

print("Machine: %s" % machine)
print("Loads: median over %s turns of the median of several loads in one "
      "process; runs: median wall, highest peak RSS of %s." % (runs, runs))
print("namemend with an empty NAMEMEND.CFG: peak RSS %.1f MiB; the map's "
      "memory is the peak RSS over that." % bare)
widths = [max(len(h), *(len(r[i]) for r in table))
          for i, h in enumerate(header)]
print("  ".join(h.rjust(w) for h, w in zip(header, widths)))
for row in table:
    print("  ".join(c.rjust(w) for c, w in zip(row, widths)))
EOF
