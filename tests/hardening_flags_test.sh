#!/bin/sh
# The hardening flags are the packager's to choose: configured with no
# flags of its own, the build adds _FORTIFY_SOURCE=2, the strong stack
# protector and read-only relocations bound at start; given CXXFLAGS,
# CPPFLAGS or LDFLAGS that choose them, it adds none of its own.
#
#   hardening_flags_test.sh <cmake> <source dir> <C++ compiler>
set -eu

cmake=$1
source=$2
compiler=$3

work=$(mktemp -d "${TMPDIR:-/tmp}/namemend-hardening.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# configure <dir> [VAR=value...]: a Release configure of the program alone,
# in a clean environment but for the given flags.
configure() {
  dir=$1
  shift
  env -u CXXFLAGS -u CPPFLAGS -u LDFLAGS -u CFLAGS "$@" \
    "$cmake" -S "$source" -B "$dir" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_COMPILER="$compiler" -DNAMEMEND_TESTS=OFF \
    >"$dir.log" 2>&1 || fail "configure failed: $(cat "$dir.log")"
}

# flags <dir>: the compile commands and the program's link line.
flags() {
  cat "$1/compile_commands.json" "$1/app/CMakeFiles/namemend.dir/link.txt"
}

configure "$work/own"
own=$(flags "$work/own")
for flag in -D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wl,-z,relro,-z,now; do
  case "$own" in
    *"$flag"*) ;;
    *) fail "with no flags of the packager's the build lacks $flag" ;;
  esac
done

configure "$work/packager" "CXXFLAGS=-fstack-protector-all" \
  "CPPFLAGS=-D_FORTIFY_SOURCE=3" "LDFLAGS=-Wl,-z,relro"
packager=$(flags "$work/packager")
for flag in _FORTIFY_SOURCE -fstack-protector-strong -z,now; do
  case "$packager" in
    *"$flag"*) fail "the build adds $flag beside the packager's flags" ;;
  esac
done
case "$packager" in
  *-fstack-protector-all*) ;;
  *) fail "the packager's CXXFLAGS are not used" ;;
esac
echo "hardening flags only where the packager chose none: ok"
