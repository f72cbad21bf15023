# What the benchmark scripts share: sourced by them, never run. repo and
# build name the repository and the Release build tree.

# build_release TARGET...: configures the Release tree in $build on first
# use and builds the targets; the build's log is shown when it fails.
build_release() {
  if [ ! -f "$build/CMakeCache.txt" ]; then
    local generator=()
    command -v ninja >/dev/null && generator=(-G Ninja)
    cmake -S "$repo" -B "$build" "${generator[@]}" \
      -DCMAKE_BUILD_TYPE=Release -DNAMEMEND_TESTS=OFF >/dev/null
  fi
  local log
  if ! log=$(cmake --build "$build" -j 8 --target "$@" 2>&1); then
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
