#!/usr/bin/env bash
# The namemend benchmark: namemend against the floor (bench/floor.c, the
# least work that does the same job) on generated message areas.
#
# Usage: bench/run_bench.sh [--runs R] [--cases "FILES:ENTRIES[:lower] ..."]
#                           [--match SHARE] [--markdown FILE] [--cold]
#
# For every case it makes a message area of FILES message files and a name
# map of ENTRIES entries (a share of 10% of the files matching), restores the
# area before every run (bench/restore_area.py; the restored tree and the
# trees both programs leave are compared byte for byte once per case), runs
# namemend and the floor in turn R times each on a warm page cache, and reports the median wall and CPU time,
# peak resident memory, namemend / floor, the map load (both programs on an
# empty area with the same map) and system calls per message file (strace).
# namemend is given the area as the relative path MAIL, spelled as on disk,
# so that it measures the program's own work per file. A case marked
# ":lower" keeps the area in a directory named mail and gives namemend its
# absolute path, which namemend turns into capitals (/TMP/.../MAIL), so that
# every component is found again without regard to case: that measures the
# name resolution as well.
#
# --cold drops the page cache (sync, then echo 3 > /proc/sys/vm/drop_caches,
# which needs root) after the area is restored and before every timed run,
# so that both programs read the directory and the files from the disk.
#
# The build (Release) goes to $BUILD_DIR, by default build-bench in the
# repository; the areas go to a temporary directory under $TMPDIR (or /tmp),
# removed at the end.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$repo/build-bench}
. "$repo/bench/bench_common.sh"
runs=7
match=0.10
markdown=
cold=
cases="1000:1000 8000:1000 32767:1000 32767:10 32767:100 32767:10000 \
32767:100000 32767:1000:lower"

while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --cases) cases=$2; shift 2 ;;
    --match) match=$2; shift 2 ;;
    --markdown) markdown=$2; shift 2 ;;
    --cold) cold=1; shift ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done

command -v strace >/dev/null || { echo "strace is needed" >&2; exit 2; }
[ -z "$cold" ] || cold_ready

# Build.
build_release namemend namemend_floor namemend_runstat
namemend=${NAMEMEND_PROGRAM:-$build/namemend}
floor=$build/bench/namemend_floor
runstat=$build/bench/namemend_runstat

make_work namemend-bench
results=$work/results
mkdir -p "$results"

restore() {  # the live area as generated (see restore_area.py)
  python3 "$repo/bench/restore_area.py" "$pristine" "$live"
}

tree_sum() {  # DIR: one checksum over the names and bytes of its files
  (cd "$1" && find . -type f -print0 | sort -z |
    xargs -0 sha256sum | sha256sum | cut -d' ' -f1)
}

run_namemend() {  # REPORT DIR: namemend on DIR, its transcript discarded
  (cd "$live" && "$runstat" "$1" "$namemend" "$2" >/dev/null)
}

# FLOOR_OPTIONS gives the floor the calls namemend makes beyond the least
# (--fstat-opened --lock-matches: the same calls; see bench/floor.c).
read -r -a floor_options <<<"${FLOOR_OPTIONS:-}"

run_floor() {  # REPORT DIR
  (cd "$live" &&
    "$runstat" "$1" "$floor" "${floor_options[@]}" NAMEMEND.CFG "$2" >/dev/null)
}

calls() {  # REPORT COMMAND...: system calls of the command, as strace counts
  (cd "$live" && strace -f -c -o "$1" "${@:2}" >/dev/null)
}

rows=$results/rows
: >"$rows"
for item in $cases; do
  IFS=: read -r files entries variant <<<"$item"
  name=$files-$entries${variant:+-$variant}
  pristine=$work/pristine
  live=$work/live
  rm -rf "$pristine" "$live" "$work/empty"
  area=MAIL
  [ "$variant" = lower ] && area=mail
  python3 "$repo/bench/make_area.py" "$pristine" "$files" "$entries" \
    --match "$match" --area "$area"
  mkdir -p "$live" "$work/empty"
  restore
  expected=$(cat "$pristine/EXPECTED")
  if [ "$variant" = lower ]; then
    target=$live/$area
  else
    target=$area
  fi

  # Both programs must leave the same bytes on disk, and namemend must
  # report the fields it wrote.
  transcript=$(cd "$live" && "$namemend" "$target")
  tally=$(printf '%s' "$transcript" | tr -d '\r' |
    sed -n 's/^ *\([0-9][0-9]*\) messages adjusted$/\1/p')
  if [ "$tally" != "$expected" ]; then
    echo "$name: namemend reported '${tally}' fields, expected $expected" >&2
    printf '%s\n' "$transcript" | head -20 >&2
    exit 1
  fi
  after_namemend=$(tree_sum "$live/$area")
  restore
  before=$(tree_sum "$live/$area")
  if [ "$before" != "$(tree_sum "$pristine/$area")" ]; then
    echo "$name: the area was not restored" >&2
    exit 1
  fi
  (cd "$live" && "$floor" NAMEMEND.CFG "$live/$area" >/dev/null)
  after_floor=$(tree_sum "$live/$area")
  if [ "$after_namemend" != "$after_floor" ]; then
    echo "$name: namemend and the floor leave different areas" >&2
    exit 1
  fi
  if [ "$expected" -gt 0 ] && [ "$after_floor" = "$before" ]; then
    echo "$name: nothing was rewritten" >&2
    exit 1
  fi

  # Timed runs, in turn, each on a freshly restored area.
  for ((r = 0; r <= runs; r++)); do
    report_n=$results/$name.namemend
    report_f=$results/$name.floor
    if [ "$r" -eq 0 ]; then  # warm-up, not counted
      report_n=/dev/null
      report_f=/dev/null
    fi
    restore
    settle
    run_namemend "$report_n" "$target"
    restore
    settle
    run_floor "$report_f" "$live/$area"
  done
  # The map load: the same map, an empty area.
  for ((r = 0; r < runs; r++)); do
    run_namemend "$results/$name.namemend-load" "$work/empty"
    run_floor "$results/$name.floor-load" "$work/empty"
  done

  # System calls.
  restore
  calls "$results/$name.namemend-calls" "$namemend" "$target"
  restore
  calls "$results/$name.floor-calls" "$floor" "${floor_options[@]}" NAMEMEND.CFG "$live/$area"
  calls "$results/$name.namemend-load-calls" "$namemend" "$work/empty"
  calls "$results/$name.floor-load-calls" "$floor" "${floor_options[@]}" NAMEMEND.CFG "$work/empty"

  echo "$name $files $entries ${variant:--}" >>"$rows"
  echo "done: $files files, $entries entries${variant:+ ($variant)}" >&2
done

cache=warm
[ -z "$cold" ] || cache=cold
machine="$(nproc) CPUs, $cache cache, $(sed -n 's/^model name[[:space:]]*: //p' \
  /proc/cpuinfo | head -1), Linux $(uname -r)"

python3 - "$results" "$machine" "$runs" "$match" "$markdown" <<'EOF'
import statistics
import sys

results, machine, runs, match, markdown = sys.argv[1:]


def costs(path):
    """Median wall, median CPU (user + system) and peak RSS of a report."""
    rows = [line.split() for line in open(path)]
    wall = statistics.median(float(r[0]) for r in rows)
    cpu = statistics.median(float(r[1]) + float(r[2]) for r in rows)
    rss = max(int(r[3]) for r in rows)
    return wall, cpu, rss


def strace_counts(path):
    counts = {}
    for line in open(path):
        fields = line.split()
        if len(fields) < 5 or not fields[0][0].isdigit():
            continue
        name = fields[-1]
        # calls is the fourth column; errors, when present, the fifth.
        counts[name] = int(fields[3])
    return counts


table = []
details = []
for line in open(results + "/rows"):
    name, files, entries, variant = line.split()
    files = int(files)
    base = results + "/" + name
    n_wall, n_cpu, n_rss = costs(base + ".namemend")
    f_wall, f_cpu, f_rss = costs(base + ".floor")
    nl_wall, _, _ = costs(base + ".namemend-load")
    fl_wall, _, _ = costs(base + ".floor-load")
    per_file = {}
    for program in ("namemend", "floor"):
        full = strace_counts(base + "." + program + "-calls")
        empty = strace_counts(base + "." + program + "-load-calls")
        per_file[program] = {
            call: (full.get(call, 0) - empty.get(call, 0)) / files
            for call in set(full) | set(empty) if call != "total"}
    n_calls = sum(per_file["namemend"].values())
    f_calls = sum(per_file["floor"].values())
    table.append([
        "%d" % files + (" (lower)" if variant == "lower" else ""),
        entries,
        "%.1f" % (n_wall * 1e3), "%.1f" % (f_wall * 1e3),
        "%.2f" % (n_wall / f_wall),
        "%.1f" % (n_cpu * 1e3), "%.1f" % (f_cpu * 1e3),
        "%.2f" % ((n_wall - nl_wall) / files * 1e6),
        "%.2f" % ((f_wall - fl_wall) / files * 1e6),
        "%.1f" % (nl_wall * 1e3), "%.1f" % (fl_wall * 1e3),
        "%.1f" % (n_rss / 1024), "%.1f" % (f_rss / 1024),
        "%.2f" % n_calls, "%.2f" % f_calls])
    for program in ("namemend", "floor"):
        shown = sorted(((v, k) for k, v in per_file[program].items()
                        if abs(v) >= 0.005), reverse=True)
        details.append("%-22s %-8s %s" % (
            name, program,
            ", ".join("%s %.2f" % (k, v) for v, k in shown)))

header = ["files", "entries", "namemend ms", "floor ms", "ratio",
          "namemend CPU ms", "floor CPU ms", "namemend us/file",
          "floor us/file", "namemend map load ms", "floor map load ms",
          "namemend peak RSS MiB", "floor peak RSS MiB",
          "namemend calls/file", "floor calls/file"]

print("Machine: %s" % machine)
print("Median of %s runs each, %s of the message files matching; "
      "us/file and calls/file leave the map load out." % (runs, match))
widths = [max(len(h), *(len(r[i]) for r in table))
          for i, h in enumerate(header)]
print("  ".join(h.rjust(w) for h, w in zip(header, widths)))
for row in table:
    print("  ".join(c.rjust(w) for c, w in zip(row, widths)))
print()
print("System calls per message file, by call (map load left out):")
for line in details:
    print("  " + line)

if markdown:
    with open(markdown, "w") as out:
        out.write("Machine: %s.\n\n" % machine)
        out.write("| " + " | ".join(header) + " |\n")
        out.write("|" + "|".join("---:" for _ in header) + "|\n")
        for row in table:
            out.write("| " + " | ".join(row) + " |\n")
EOF
