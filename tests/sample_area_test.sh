#!/bin/sh
# The sample area in examples/: its generator still makes the committed
# files byte for byte, NAMEMEND.CFG really has CR LF line ends, and
# try-sample.sh run with the built program rewrites exactly the senders the
# map names, leaving the examples themselves untouched.
#
#   sample_area_test.sh <source dir> <path/to/namemend>
set -eu

source_dir=$1
program=$2
examples="$source_dir/examples"

work=$(mktemp -d "${TMPDIR:-/tmp}/namemend-sample-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if command -v python3 >/dev/null 2>&1; then
  python3 "$examples/make-sample-area.py" "$work/area"
  diff -r "$work/area" "$examples/area" >/dev/null ||
    fail "examples/area differs from what make-sample-area.py makes"
else
  echo "python3 is missing: the generator check is left out"
fi

# Every line of the map ends in CR LF, and no LF stands alone.
crlf=$(tr -cd '\r' <"$examples/NAMEMEND.CFG" | wc -c)
lf=$(tr -cd '\n' <"$examples/NAMEMEND.CFG" | wc -c)
[ "$crlf" -eq "$lf" ] && [ "$lf" -gt 0 ] ||
  fail "NAMEMEND.CFG has $crlf CR and $lf LF bytes"
[ "$(tail -c 2 "$examples/NAMEMEND.CFG" | od -An -c | tr -d ' ')" = '\r\n' ] ||
  fail "NAMEMEND.CFG does not end in CR LF"

(cd "$examples/area" && cksum ./* >"$work/before.sum")
"$examples/try-sample.sh" "$program" >"$work/out" 2>&1 ||
  fail "try-sample.sh failed: $(cat "$work/out")"
(cd "$examples/area" && cksum ./* >"$work/after.sum")
cmp -s "$work/before.sum" "$work/after.sum" ||
  fail "try-sample.sh changed the files in examples/area"

# The table: file, sender before, a mark when it changed, sender after.
expect() {
  grep -q "^$1 *$2 *$3 *$4\$" "$work/out" ||
    fail "expected the row '$1 $2 $3 $4' in: $(cat "$work/out")"
}
expect '1\.MSG' JBLOGGS '->' 'Joe Bloggs'
expect '2\.MSG' 'Joe Bloggs' '' 'Joe Bloggs'
expect '3\.MSG' JSMITH '->' 'Smith, John'
expect '4\.MSG' MJONES '->' 'Mary Jones'
expect '5\.MSG' 'mary jones' '->' 'Mary Jones'
expect '6\.MSG' SYSOP '->' 'Sysop'
expect '7\.MSG' sysop '' sysop
expect '8\.MSG' 'A\. N\. Other' '->' 'Anne Other'
expect '9\.MSG' JBLOGGS '->' 'Joe Bloggs'
expect '10\.MSG' 'Fred Perkins' '' 'Fred Perkins'
expect '11\.MSG' MJONES '->' 'Mary Jones'
expect '012\.MSG' JSMITH '->' 'Smith, John'
expect 'README\.MSG' JBLOGGS '' JBLOGGS
expect '0\.MSG' SYSOP '' SYSOP
tr -d '\r' <"$work/out" | grep -qx ' 9 messages adjusted' ||
  fail "no tally of 9 in: $(cat "$work/out")"
grep -q '^Exit status: 0$' "$work/out" || fail "exit status not 0"
echo "sample area: ok"
