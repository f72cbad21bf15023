#!/bin/sh
# Screen mode on a Windows console: namemend.exe runs under Wine in a
# detached tmux pane (Wine's console then draws on the pane), and the pane's
# rows must be the screen the transcript leaves, as on POSIX
# (tests/terminal_test.cpp): the width is the window's, long lines wrap at
# it, a UTF-8 character takes one cell and a control byte shows as "?".
# Wine's console sends blanks as cursor moves, so blanks at the end of a
# row are not compared; nor is the bell, which it keeps to itself.
#
#   console_screen_test.sh <case> <wine> <path/to/namemend.exe>
#
# Exits 77 (skipped) when tmux or Wine is missing.
set -eu

case_name=$1
wine=$2
program=$3

if ! command -v tmux >/dev/null 2>&1; then
  echo "tmux is missing (package tmux); skipping"
  exit 77
fi
if [ -z "$wine" ] || ! command -v "$wine" >/dev/null 2>&1; then
  echo "Wine is missing (packages wine64 and wine); skipping"
  exit 77
fi

# Wine's own messages would land on standard error, which the program
# never writes.
WINEDEBUG=${WINEDEBUG:--all}
export WINEDEBUG

work=$(mktemp -d "${TMPDIR:-/tmp}/namemend-console.XXXXXX")
socket="namemend-console-$$"
stop() {
  tmux -L "$socket" kill-server >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap stop EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

# The arguments of the case go one a line into $work/arguments, the rows
# the pane must show into $work/expected (the rest of the 24 stay empty).
dir70="area_$(printf 'm%.0s' $(seq 64))"
dir70_upper="AREA_$(printf 'M%.0s' $(seq 64))\\"
dir85="area_$(printf 'm%.0s' $(seq 79))"
dir85_upper="AREA_$(printf 'M%.0s' $(seq 79))\\"
accents45=$(printf '\303\251%.0s' $(seq 45))
no_files="              ** No Files **"
tally0=" 0 messages adjusted"
tally1=" 1 messages adjusted"

mkdir "$work/work"
cfg() { printf 'Joe Bloggs=JBLOGGS\r\n' >"$work/work/NAMEMEND.CFG"; }
message() {  # message <file> <sender>
  { printf '%s' "$2"; head -c $((36 - ${#2})) /dev/zero; printf 'Hi\r'; } \
    >"$work/work/$1"
}
mail_area() {  # mail_area <directory>: one message to rewrite, one to keep
  cfg
  mkdir -p "$work/work/$1"
  message "$1/1.MSG" JBLOGGS
  message "$1/2.MSG" Fred
}
empty_area() {
  cfg
  mkdir "$work/work/empty"
}
arguments() { printf '%s\n' "$@" >"$work/arguments"; }
rows() { printf '%s\n' "$@" >"$work/expected"; }
no_files_rows() {  # no_files_rows <scan directory as shown>
  rows "" "Scanning $1\\ ..." "" "" "$no_files" "" "" "$tally0"
}

width=80
case "$case_name" in
  OutcomeAAt80 | OutcomeAAt40)
    [ "$case_name" = OutcomeAAt40 ] && width=40
    mail_area mail
    arguments mail
    rows "" "Scanning MAIL\\ ..." "" "" "" "$tally1"
    ;;
  NoFilesAt40)
    width=40
    empty_area
    arguments empty
    no_files_rows EMPTY
    ;;
  # 68 to 71 characters: " ..." moves to the next row.
  Directory70At80)
    mail_area "$dir70"
    arguments "$dir70"
    rows "" "Scanning $dir70_upper" " ..." "" "" "" "$tally1"
    ;;
  # Wider than the window: the directory starts a row of its own, wraps at
  # the window's width and " ..." follows its end.
  Directory85At80)
    mail_area "$dir85"
    arguments "$dir85"
    rows "" "Scanning" "$(printf '%s' "$dir85_upper" | cut -c1-80)" \
      "$(printf '%s' "$dir85_upper" | cut -c81-) ..." "" "" "" "$tally1"
    ;;
  Directory70At40)
    width=40
    mail_area "$dir70"
    arguments "$dir70"
    rows "" "Scanning" "$(printf '%s' "$dir70_upper" | cut -c1-40)" \
      "$(printf '%s' "$dir70_upper" | cut -c41-) ..." "" "" "" "$tally1"
    ;;
  # Control bytes, C1 controls (as bytes or as UTF-8) and bytes of no
  # well-formed UTF-8 cannot steer the console: one "?" for each.
  EscapeInDirectoryAt80)
    empty_area
    arguments "$(printf 'm\033[2Jx')"
    no_files_rows 'M?[2JX'
    ;;
  C1AsUtf8InDirectoryAt80)
    empty_area
    arguments "$(printf 'm\302\233Jx')"
    no_files_rows 'M?JX'
    ;;
  DeleteInDirectoryAt80)
    empty_area
    arguments "$(printf 'm\177x')"
    no_files_rows 'M?X'
    ;;
  # A UTF-8 name shows as itself, one cell for each character, also where
  # it wraps.
  Utf8DirectoryAt80)
    empty_area
    arguments "$(printf 'm\303\244il')"
    no_files_rows "$(printf 'M\303\244IL')"
    ;;
  Utf8DirectoryWiderThanTheWindowAt40)
    width=40
    empty_area
    arguments "$accents45"
    first=$(printf '\303\251%.0s' $(seq 40))
    rest=$(printf '\303\251%.0s' $(seq 5))
    rows "" "Scanning" "$first" "$rest\\ ..." "" "" "$no_files" "" "" "$tally0"
    ;;
  TroubleWithoutConfigAt80)
    mkdir "$work/work/mail"
    message mail/1.MSG JBLOGGS
    arguments mail
    rows "" "Trouble with NAMEMEND.CFG"
    ;;
  *) fail "no case $case_name" ;;
esac

# The command the pane runs: the program under Wine, in a UTF-8 locale (Wine
# reads the arguments in the locale's character set), then its exit code
# into a file, and the pane stays.
{
  printf 'cd %s/work || exit 1\n' "$work"
  printf 'set --\n'
  while IFS= read -r argument; do
    # Each argument as one word, single-quoted.
    quoted=$(printf '%s' "$argument" | sed "s/'/'\\\\''/g")
    printf "set -- \"\$@\" '%s'\n" "$quoted"
  done <"$work/arguments"
  printf 'LC_ALL=C.UTF-8 %s %s "$@" </dev/null 2>%s/errors\n' \
    "$wine" "$program" "$work"
  printf 'echo $? >%s/status.part && mv %s/status.part %s/status\n' \
    "$work" "$work" "$work"
  printf 'exec sleep 600\n'
} >"$work/run.sh"

printf 'set-option -g status off\n' >"$work/tmux.conf"
tmux -L "$socket" -f "$work/tmux.conf" new-session -d -x "$width" -y 24 \
  "sh $work/run.sh" || fail "tmux new-session failed"

# Wine's first start in a prefix can take long; a running server, as the
# build's steps keep, takes a second or two.
waited=0
while [ ! -f "$work/status" ]; do
  [ "$waited" -lt 1200 ] || fail "namemend.exe did not end within 120 seconds"
  sleep 0.1
  waited=$((waited + 1))
done
[ "$(cat "$work/status")" = 0 ] ||
  fail "namemend.exe ended with $(cat "$work/status")"
[ ! -s "$work/errors" ] || fail "standard error was written: $(cat "$work/errors")"

# The screen as the rows the pane shows, blanks at the ends cut, 24 rows.
screen() {
  tmux -L "$socket" capture-pane -p | sed 's/ *$//' >"$work/screen.part"
  while [ "$(wc -l <"$work/screen.part")" -lt 24 ]; do
    echo >>"$work/screen.part"
  done
}
sed 's/ *$//' "$work/expected" >"$work/expected.rows"
while [ "$(wc -l <"$work/expected.rows")" -lt 24 ]; do
  echo >>"$work/expected.rows"
done
# The output may still be on its way to the pane: up to 5 seconds.
tries=0
while :; do
  screen
  cmp -s "$work/screen.part" "$work/expected.rows" && break
  [ "$tries" -lt 50 ] || {
    echo "FAIL: the screen differs (expected, then shown):"
    diff "$work/expected.rows" "$work/screen.part" || true
    exit 1
  }
  sleep 0.1
  tries=$((tries + 1))
done
echo "console screen $case_name: ok"
