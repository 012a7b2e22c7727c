#!/usr/bin/env bash
# picalc-compare's Markdown, CSV and JSON for three sets of inputs (the
# records in results/ named in results.list, two setups of four records each, and a record of two
# programs in alternation) against the files in data/golden/compare/, made
# before its writers were split from its decisions. Markdown and CSV must be
# the same bytes; the JSON may gain members but must keep every old one.
#
#   golden_reports.sh PICALC_COMPARE [--update]
set -uo pipefail
compare=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
update=${2:-}
tests="$(cd "$(dirname "$0")/.." && pwd)"
repo="$(cd "$tests/.." && pwd)"
golden=$tests/data/golden/compare
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Four records of each of two setups, one run of 130 digits each.
mkdir -p "$work/setups"
for k in 1 2 3 4; do
  for setup in old:2.0 new:1.8; do
    name=${setup%%:*}
    file="$work/setups/$name$k.txt"
    printf 'CPU: test processor\nBuild: %s build\n' "$name" >"$file"
    sed "s/^Total time <seconds> seconds \$/Total time ${setup#*:}${k}0000 seconds /" \
      "$tests/data/run_130.txt" >>"$file"
  done
done
cp "$repo/fuzz/compare_corpus/versus_record.txt" "$work/versus.txt"

# report NAME FOLDER ARGUMENTS...: NAME.markdown, NAME.csv and NAME.json made in
# FOLDER (the Markdown as .markdown, which is no document of the project),
# and NAME.html, which must parse without error.
report() {
  local name=$1 folder=$2
  shift 2
  (cd "$folder" && "$compare" --markdown "$@" >"$work/$name.markdown" &&
    "$compare" --csv "$@" >"$work/$name.csv" && "$compare" --json "$@" >"$work/$name.json" &&
    "$compare" --html "$@" >"$work/$name.html")
}
# The records of results/ when the golden files were made: a record added
# later changes the table, not the writers.
results=()
while read -r file; do
  results+=("results/$file")
done <"$golden/results.list"
report results "$repo" "${results[@]}" || exit 1
report setups "$work/setups" old1.txt old2.txt old3.txt old4.txt new1.txt new2.txt new3.txt new4.txt || exit 1
report versus "$work" versus.txt || exit 1

if [ "$update" = --update ]; then
  cp "$work"/*.markdown "$work"/*.csv "$work"/*.json "$golden/"
  echo "updated $golden"
  exit 0
fi
failures=0
checks=0
for name in results setups versus; do
  for extension in markdown csv; do
    checks=$((checks + 1))
    if cmp -s "$golden/$name.$extension" "$work/$name.$extension"; then
      echo "ok:   $name.$extension is unchanged"
    else
      echo "FAIL: $name.$extension differs from data/golden/compare/$name.$extension:"
      diff "$golden/$name.$extension" "$work/$name.$extension" | head -n 20
      failures=$((failures + 1))
    fi
  done
  checks=$((checks + 1))
  if python3 "$tests/compare/json_contains.py" "$golden/$name.json" "$work/$name.json"; then
    echo "ok:   $name.json keeps every member it had"
  else
    failures=$((failures + 1))
  fi
done
checks=$((checks + 1))
# Debian's python3, where its python3-html5lib is.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" "$tests/compare/html_parses.py" "$work"/*.html >"$work/parses.log"
case $? in
  0) echo "ok:   the HTML of all three parses without error" ;;
  77) checks=$((checks - 1)) && cat "$work/parses.log" ;;
  *) cat "$work/parses.log" && failures=$((failures + 1)) ;;
esac
echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
