#!/bin/sh
# The manual page renders without a single warning from groff (every
# warning enabled) and passes mandoc's lint at level warning, and man
# shows its sections.
#
#   man_page_test.sh <path/to/page.1> [<NAME line> <section>...]
#
# Without a NAME line and sections it checks namemend.1's.
# Exits 77 (skipped) when groff is missing; without mandoc its lint is
# left out, and the test says so.
set -eu

page=$1
shift
name_line="namemend - rewrite the sender names of the message files"
sections='NAME|SYNOPSIS|DESCRIPTION|NAMEMEND.CFG|MESSAGE FILES|TRANSCRIPT|EXIT STATUS|FILES|DOS NAMES ON THIS HOST|EXAMPLES'
if [ $# -gt 0 ]; then
  name_line=$1
  shift
  sections=$(printf '%s|' "$@")
  sections=${sections%|}
fi
if ! command -v groff >/dev/null 2>&1; then
  echo "groff is missing (package groff); skipping"
  exit 77
fi

# renders_cleanly <device> <what a warning means>: groff renders the page
# for the device without a single warning.
renders_cleanly() {
  warnings=$(groff -man "-T$1" -ww -z "$page" 2>&1) || {
    echo "FAIL: groff -T$1 failed on $page: $warnings" >&2
    exit 1
  }
  if [ -n "$warnings" ]; then
    echo "FAIL: $page $2:" >&2
    echo "$warnings" >&2
    exit 1
  fi
}
renders_cleanly utf8 "draws warnings from groff"
# As plain ASCII (man in a C locale, the Windows ZIP's text) every
# character must still have a form: a glyph without one draws a warning.
renders_cleanly ascii "loses characters as ASCII text"

# mandoc reads the page as a second formatter does (man-db may use it):
# no warning, error or unsupported request.
if command -v mandoc >/dev/null 2>&1; then
  lint=$(mandoc -T lint -W warning "$page" 2>&1) || {
    echo "FAIL: mandoc -T lint -W warning finds in $page:" >&2
    echo "$lint" >&2
    exit 1
  }
else
  echo "mandoc is missing (package mandoc): its lint is not run"
fi

text=$(groff -man -Tutf8 -P-cbou "$page" 2>&1)
old_ifs=$IFS
IFS='|'
for section in $sections; do
  if ! printf '%s\n' "$text" | grep -qx "$section"; then
    echo "FAIL: $page has no section $section" >&2
    exit 1
  fi
done
IFS=$old_ifs

if command -v man >/dev/null 2>&1; then
  shown=$(MANWIDTH=80 MANPAGER=cat PAGER=cat man -l "$page" 2>&1 |
    tr -s ' ') || {
    echo "FAIL: man -l $page failed: $shown" >&2
    exit 1
  }
  case "$shown" in
    *"$name_line"*) ;;
    *)
      echo "FAIL: man -l $page does not show the NAME line:" >&2
      printf '%s\n' "$shown" | head -n 10 >&2
      exit 1
      ;;
  esac
fi
echo "manual page renders cleanly: ok"
