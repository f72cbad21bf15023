# What the benchmark scripts share: sourced by them, never run. repo and
# build name the repository and the Release build tree.

# build_release TARGET...: configures the Release tree in $build on first
# use and builds the targets (BUILD_JOBS jobs, 2 unless told otherwise:
# the machine may be shared); the build's log is shown when it fails.
build_release() {
  if [ ! -f "$build/CMakeCache.txt" ]; then
    local generator=()
    command -v ninja >/dev/null && generator=(-G Ninja)
    cmake -S "$repo" -B "$build" "${generator[@]}" \
      -DCMAKE_BUILD_TYPE=Release -DNAMEMEND_TESTS=OFF >/dev/null
  fi
  local log
  if ! log=$(cmake --build "$build" -j "${BUILD_JOBS:-2}" --target "$@" 2>&1); then
    printf '%s\n' "$log" >&2
    exit 1
  fi
}

# make_work NAME: sets work to a new temporary directory, removed at exit.
make_work() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  trap 'rm -rf "$work"' EXIT
}

# median: the median of the numbers on standard input, one a line.
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# cold_ready: exits unless the page cache can be dropped, which --cold needs
# (root: /proc/sys/vm/drop_caches written).
cold_ready() {
  if [ ! -w /proc/sys/vm/drop_caches ]; then
    echo "--cold drops the page cache, which needs root" \
      "(/proc/sys/vm/drop_caches)" >&2
    exit 2
  fi
}

# settle: with $cold set, writes every dirty page out (sync) and drops the
# page cache, dentries and inodes, so that the next run reads the area from
# the disk; nothing without it.
settle() {
  [ -n "${cold:-}" ] || return 0
  sync
  echo 3 >/proc/sys/vm/drop_caches
}

# cpus_of COUNT: the first COUNT of the CPUs this shell may run on, as a
# list for taskset -c ("all": every one of them).
cpus_of() {
  python3 - "$1" <<'PYEOF'
import os, sys
cpus = sorted(os.sched_getaffinity(0))
count = len(cpus) if sys.argv[1] == "all" else int(sys.argv[1])
if count < 1 or count > len(cpus):
    sys.exit("%s CPUs asked for, %d allowed" % (sys.argv[1], len(cpus)))
print(",".join(str(c) for c in cpus[:count]))
PYEOF
}
