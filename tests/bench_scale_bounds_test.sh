#!/usr/bin/env bash
# bench/scale --check's bounds seen holding and failing: figures within them
# pass, and each one just over its bound (read to a tenth of a per cent)
# fails, named.
set -euo pipefail
source=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

# Every figure the check reads at 1000 (and the one-URL passed-over cost).
base() {
  local n
  for n in plugin-write plugin-read run dry twice headers; do echo "$n-1000 10000"; done
  echo "dead-1 10000"
}
# $1 NAME, $2 VALUE: the base figures with the 10 000 ones (and the first
# cycles', and the passed-over one's) at 10000, but NAME at VALUE.
figures() {
  local n
  base
  for n in plugin-write plugin-read run dry twice headers; do echo "$n-10000 10000"; done
  for n in plugin-write plugin-read; do echo "$n-first-10000 10000"; done
  echo "dead-1000 10000"
  echo "$1 $2"
}
while read -r name value verdict; do
  figures "$name" "$value" >"$scratch/figures"
  status=0
  "$source/bench/scale" --check-figures "$scratch/figures" >"$scratch/out" 2>&1 </dev/null || status=$?
  case $verdict in
    pass) [ "$status" -eq 0 ] || fail "$name at $value failed: $(cat "$scratch/out")" ;;
    fail) [ "$status" -eq 1 ] && grep -q "^$name: $value, .* % off" "$scratch/out" ||
      fail "$name at $value passed: $(cat "$scratch/out")" ;;
  esac
done <<'CASES'
plugin-write-10000 10199 pass
plugin-write-10000 10210 fail
plugin-read-10000 9801 pass
plugin-read-10000 9790 fail
run-10000 10210 fail
dry-10000 10210 fail
twice-10000 10210 fail
headers-10000 10499 pass
headers-10000 10510 fail
plugin-write-first-10000 10510 fail
plugin-read-first-10000 9490 fail
dead-1000 10210 fail
CASES
echo "1 passed, 0 failed"
