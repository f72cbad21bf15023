#!/bin/sh
# The include check of .ci/check_layers.py: the repository passes it, and a
# small tree whose lower library includes a header of the one above it
# fails it, naming the include.
#
# Usage: layers_test.sh REPOSITORY
set -eu
repo=$1
check=$repo/.ci/check_layers.py
command -v python3 >/dev/null 2>&1 || { echo "python3 missing: skipped"; exit 77; }

python3 "$check" "$repo"

fixture=$(mktemp -d "${TMPDIR:-/tmp}/namemend-layers.XXXXXX")
trap 'rm -rf "$fixture"' EXIT
mkdir -p "$fixture/low" "$fixture/high"
cat >"$fixture/CMakeLists.txt" <<'CMAKE'
add_subdirectory(low)
add_subdirectory(high)
CMAKE
echo 'add_library(low low.cpp)' >"$fixture/low/CMakeLists.txt"
printf 'add_library(high high.cpp)\ntarget_link_libraries(high PUBLIC low)\n' \
  >"$fixture/high/CMakeLists.txt"
echo '#include "low/low.h"' >"$fixture/high/high.cpp"
: >"$fixture/high/high.h"
: >"$fixture/low/low.h"
: >"$fixture/low/low.cpp"
python3 "$check" "$fixture"  # high includes low, which it links

echo '#include "high/high.h"' >"$fixture/low/low.cpp"
if output=$(python3 "$check" "$fixture"); then
  echo "a lower library that includes the one above it passed the check"
  exit 1
fi
case $output in
  *"low/low.cpp: includes high/high.h (of high), which low does not link"*) ;;
  *) echo "the check did not name the include: $output"; exit 1 ;;
esac
echo "layers: ok"
