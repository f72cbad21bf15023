#!/bin/sh
# The installed program: installs the build into a staging folder (or makes
# the Debian package and unpacks it there), then runs the installed namemend
# on a small message area and checks its transcript and the rewritten file,
# after the installed namemend-check has predicted that rewrite.
#
#   install_test.sh install <cmake> <build dir>
#   install_test.sh deb     <cpack> <build dir> [lintian | no-lintian]
#
# The package must pass lintian with nothing to report (errors, warnings,
# info and pedantic tags alike); without lintian that check is skipped.
# no-lintian (a sanitizer build, whose package is not one to ship) leaves
# lintian out and says so.
#
# Exits 77 (skipped) when the Debian tools are missing for the deb mode
# (dpkg-deb, dpkg-shlibdeps from dpkg-dev, and file), or lintian is.
set -eu

mode=$1
tool=$2
build=$3
lintian=${4:-lintian}

work=$(mktemp -d "${TMPDIR:-/tmp}/namemend-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

case "$mode" in
  install)
    "$tool" --install "$build" --prefix "$work/staging" >"$work/install.log" ||
      fail "cmake --install failed: $(cat "$work/install.log")"
    root="$work/staging"
    if command -v file >/dev/null 2>&1; then
      case $(file -L "$root/bin/namemend") in
        *", not stripped"*) fail "the installed program is not stripped" ;;
      esac
    fi
    ;;
  deb)
    # cpack needs dpkg-shlibdeps and file to work out the dependencies.
    for needed in dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev file:file; do
      if ! command -v "${needed%%:*}" >/dev/null 2>&1; then
        echo "${needed%%:*} is missing (package ${needed#*:}); skipping"
        exit 77
      fi
    done
    (cd "$work" && "$tool" --config "$build/CPackConfig.cmake" -G DEB \
      -B "$work/package" >"$work/cpack.log" 2>&1) ||
      fail "cpack failed: $(cat "$work/cpack.log")"
    set -- "$work"/package/namemend_*.deb
    [ -f "$1" ] || fail "no package made: $(cat "$work/cpack.log")"
    deb=$1
    info=$(dpkg-deb --field "$deb" Package Section Maintainer Description)
    for field in "Package: namemend" "Section: utils" "Maintainer: " \
      "Description: "; do
      case "$info" in
        *"$field"*) ;;
        *) fail "package control lacks '$field': $info" ;;
      esac
    done
    dpkg-deb --extract "$deb" "$work/unpacked"
    root="$work/unpacked/usr"
    [ -f "$root/share/doc/namemend/copyright" ] ||
      fail "no share/doc/namemend/copyright: $(find "$root")"
    [ -f "$root/share/doc/namemend/changelog.Debian.gz" ] ||
      fail "no share/doc/namemend/changelog.Debian.gz: $(find "$root")"
    ;;
  *) fail "unknown mode $mode" ;;
esac

if [ -x "$root/bin/namemend-check" ]; then
  [ -f "$root/share/namemend/namemend-check.schema.json" ] ||
    fail "no share/namemend/namemend-check.schema.json: $(find "$root")"
fi

program="$root/bin/namemend"
[ -x "$program" ] || fail "no program at bin/namemend: $(find "$root")"
# Manual pages as Debian keeps them, gzip -9n: no name and no time inside.
manual_page() {
  page="$root/share/man/man1/$1.gz"
  [ -f "$page" ] || fail "no manual page at share/man/man1/$1.gz: $(find "$root")"
  gzip -t "$page" || fail "share/man/man1/$1.gz is no gzip file"
  # Bytes 4 to 7: the time stored (none with -n); byte 3: flags (no name).
  [ "$(od -An -tx1 -j3 -N5 "$page" | tr -d ' ')" = 0000000000 ] ||
    fail "share/man/man1/$1.gz keeps a name or a time (not gzip -n)"
}
manual_page namemend.1

# A tiny area: one message to rewrite, one to keep, one file that is no
# message file.
mkdir "$work/run" "$work/run/mail"
printf 'Joe Bloggs=JBLOGGS\r\n' >"$work/run/NAMEMEND.CFG"
pad() { head -c "$1" /dev/zero; }
{ printf 'JBLOGGS'; pad 29; printf 'All\r\nHello\r\n'; } >"$work/run/mail/1.MSG"
{ printf 'Fred'; pad 32; printf 'All\r\n'; } >"$work/run/mail/2.MSG"
{ printf 'JBLOGGS'; pad 29; } >"$work/run/mail/README.MSG"

# The installed namemend-check predicts the one rewrite and changes nothing.
check="$root/bin/namemend-check"
[ -x "$check" ] || fail "no program at bin/namemend-check: $(find "$root")"
manual_page namemend-check.1
cp "$work/run/mail/1.MSG" "$work/1.MSG.before"
(cd "$work/run" && "$check" mail >"$work/check" 2>"$work/err") ||
  fail "namemend-check exited with $?: $(cat "$work/check" "$work/err")"
grep -q '1.MSG  "JBLOGGS" -> "Joe.*Bloggs"' "$work/check" ||
  fail "namemend-check does not predict the rewrite: $(cat "$work/check")"
cmp -s "$work/run/mail/1.MSG" "$work/1.MSG.before" ||
  fail "namemend-check changed 1.MSG"

(cd "$work/run" && "$program" mail >"$work/out" 2>"$work/err") ||
  fail "namemend exited with $?"
printf '\r\nScanning MAIL\\ ...\r\n\r\n\r\n\r\n 1 messages adjusted\r\n' \
  >"$work/expected"
cmp -s "$work/out" "$work/expected" ||
  fail "transcript differs: $(od -c "$work/out")"
[ ! -s "$work/err" ] || fail "wrote to standard error: $(cat "$work/err")"

{ printf 'Joe Bloggs'; pad 26; printf 'All\r\nHello\r\n'; } >"$work/expected"
cmp -s "$work/run/mail/1.MSG" "$work/expected" ||
  fail "1.MSG not rewritten: $(od -c "$work/run/mail/1.MSG")"
{ printf 'JBLOGGS'; pad 29; } >"$work/expected"
cmp -s "$work/run/mail/README.MSG" "$work/expected" ||
  fail "README.MSG was changed"

if [ "$mode" = deb ] && [ "$lintian" = no-lintian ]; then
  echo "installed program (deb) runs: ok; lintian not run (a sanitizer build's package is not one to ship)"
  exit 0
fi
if [ "$mode" = deb ]; then
  if ! command -v lintian >/dev/null 2>&1; then
    echo "the package works; lintian is missing (package lintian): skipping its check"
    exit 77
  fi
  # Every tag, info and pedantic ones too; a root user only draws a note.
  lintian --display-level '>=pedantic' --display-experimental "$deb" \
    >"$work/lintian" 2>&1 || true
  grep -v 'running with root privileges' "$work/lintian" >"$work/tags" || true
  [ ! -s "$work/tags" ] || fail "lintian reports: $(cat "$work/tags")"
fi
echo "installed program ($mode) runs: ok"
