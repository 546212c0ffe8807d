#!/usr/bin/env bash
# .ci/run runs the Debian 13 half whatever the first half ended with, and
# ends with 1 when either failed: both halves stubbed, each ending either way.
set -euo pipefail
source=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

# .ci/run with its halves ending with $1 and $2: its status and the calls made.
run() {
  local tree=$scratch/tree status=0
  rm -rf "$tree" && mkdir -p "$tree/.ci" "$tree/scripts"
  cp "$source/.ci/run" "$tree/.ci/run"
  printf '#!/bin/sh\necho "test $*" >>"%s/calls"\nexit %s\n' "$tree" "$1" >"$tree/scripts/test"
  printf '#!/bin/sh\necho "in-debian13 $*" >>"%s/calls"\nexit %s\n' "$tree" "$2" >"$tree/scripts/in-debian13"
  chmod +x "$tree/scripts/test" "$tree/scripts/in-debian13"
  bash "$tree/.ci/run" >/dev/null 2>&1 </dev/null || status=$?
  echo "$status: $(paste -sd, "$tree/calls")"
}

for case in "0 0 0" "1 0 1" "0 1 1" "1 1 1"; do
  read -r first second want <<<"$case"
  got=$(run "$first" "$second")
  [ "$got" = "$want: test ,in-debian13 scripts/test" ] ||
    fail "with the halves ending $first and $second: $got"
done
echo "1 passed, 0 failed"
