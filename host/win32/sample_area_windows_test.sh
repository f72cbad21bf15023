#!/bin/sh
# The sample area in examples/ run by the Windows program and by the POSIX
# program, each on a copy of its own: the transcripts are the same bytes,
# and so is every file of the two areas afterwards.
#
#   sample_area_windows_test.sh <examples dir> <emulator or ""> \
#       <path/to/namemend.exe> <path/to/the POSIX namemend>
#
# Exit code 77 (skipped) when the POSIX program has not been built.
set -eu

examples=$1
emulator=$2
windows_program=$3
posix_program=$4

if [ ! -x "$posix_program" ]; then
  echo "no POSIX program at $posix_program: build it first (cmake --build build)"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/namemend-sample-windows.XXXXXX")
trap 'rm -rf "$work"' EXIT

for side in windows posix; do
  mkdir "$work/$side" "$work/$side/area"
  cp "$examples/NAMEMEND.CFG" "$work/$side/"
  cp "$examples"/area/* "$work/$side/area/"
done

status=0
(cd "$work/windows" && $emulator "$windows_program" area >"$work/windows.out" \
  2>"$work/windows.err" </dev/null) || status=$?
[ "$status" -eq 0 ] || { echo "FAIL: the Windows program ended with $status"; exit 1; }
(cd "$work/posix" && "$posix_program" area >"$work/posix.out" 2>/dev/null \
  </dev/null) || { echo "FAIL: the POSIX program failed"; exit 1; }

[ ! -s "$work/windows.err" ] ||
  { echo "FAIL: the Windows program wrote errors:"; cat "$work/windows.err"; exit 1; }
cmp "$work/windows.out" "$work/posix.out" ||
  { echo "FAIL: the transcripts differ:"; od -c "$work/windows.out"; exit 1; }
grep -q ' 9 messages adjusted' "$work/windows.out" ||
  { echo "FAIL: no tally of 9"; od -c "$work/windows.out"; exit 1; }
diff -r "$work/windows" "$work/posix" ||
  { echo "FAIL: the areas differ afterwards"; exit 1; }
cmp -s "$work/windows/area/1.MSG" "$examples/area/1.MSG" &&
  { echo "FAIL: 1.MSG was not rewritten"; exit 1; }
echo "sample area on Windows: ok"
