#!/bin/sh
# Runs namemend on a copy of the sample message area and shows each file's
# sender (the name field: its first 36 bytes, NUL bytes left out) before and
# after the run. The files in examples/ are never changed.
#
#   examples/try-sample.sh [path/to/namemend] [--keep]
#
# The program defaults to build/namemend in the repository. With --keep the
# copy is left in place for a closer look; otherwise it is removed.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
program="$here/../build/namemend"
keep=no
for argument in "$@"; do
  case "$argument" in
    --keep) keep=yes ;;
    -h | --help)
      sed -n '2,9s/^# \{0,1\}//p' "$0"
      exit 0
      ;;
    *) program=$argument ;;
  esac
done

if [ ! -x "$program" ]; then
  echo "try-sample.sh: no program at $program" >&2
  echo "build it first: cmake -S . -B build && cmake --build build --target namemend" >&2
  exit 1
fi
case "$program" in
  /*) ;;
  *) program="$(cd "$(dirname "$program")" && pwd)/$(basename "$program")" ;;
esac

work=$(mktemp -d "${TMPDIR:-/tmp}/namemend-sample.XXXXXX")
if [ "$keep" = no ]; then
  trap 'rm -rf "$work"' EXIT
fi

# namemend reads NAMEMEND.CFG from the directory it runs in, and scans the
# directory named on its command line: here the copy of the area.
cp "$here/NAMEMEND.CFG" "$work/NAMEMEND.CFG"
mkdir "$work/area"
cp "$here"/area/* "$work/area/"

sender() {
  head -c 36 "$1" | tr -d '\000'
}

names=$(cd "$work/area" && LC_ALL=C ls -- *.MSG)
for name in $names; do
  sender "$work/area/$name" >"$work/.before-$name"
done

echo "Running namemend in $work:"
echo "  \$ namemend area"
status=0
(cd "$work" && "$program" area) || status=$?
echo "Exit status: $status"
echo

printf '%-11s %-20s    %s\n' "file" "sender before" "sender after"
for name in $names; do
  before=$(cat "$work/.before-$name")
  after=$(sender "$work/area/$name")
  mark="   "
  if [ "$before" != "$after" ]; then mark=" ->"; fi
  printf '%-11s %-20s%s %s\n' "$name" "$before" "$mark" "$after"
  rm -f "$work/.before-$name"
done

if [ "$keep" = yes ]; then
  echo
  echo "The rewritten copy is in $work/area"
fi
