#!/usr/bin/env bash
# scripts/run's last step against a build tree: the examples show their
# outcome column and a dry run; a runner that refuses (exit 2 or above)
# fails it.
set -euo pipefail
build=$1
source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

"$source/scripts/run-examples" "$build" >"$scratch/out" 2>"$scratch/err" ||
  fail "exit $?: $(cat "$scratch/err")"
for expected in "^item  *outcome  *time  value$" "^tank_level  *200  *[0-9]* ms  " \
                "^wrong_credentials  *401  *[0-9]* ms  " "^[0-9]* × 2xx" \
                "^  mapping error: Code: 401 $" "^Read cycle 1 of 1$" "^Dry run: nothing was sent to " \
                "^PUT /put HTTP/1.1$"; do
  grep -q "$expected" "$scratch/out" || fail "no line $expected in: $(cat "$scratch/out")"
done

# A runner that cannot load its plugin.
mkdir -p "$scratch/broken/bin"
printf '#!/bin/sh\necho "rest_api_runner: cannot load the plugin" >&2\nexit 69\n' \
  >"$scratch/broken/bin/rest_api_runner"
chmod +x "$scratch/broken/bin/rest_api_runner"
status=0
"$source/scripts/run-examples" "$scratch/broken" >"$scratch/out" 2>"$scratch/err" || status=$?
((status == 69)) || fail "a refusing runner ended scripts/run-examples with $status"
grep -q "rest_api_runner refused to run (exit 69)" "$scratch/err" || fail "no message: $(cat "$scratch/err")"
echo "1 passed, 0 failed"
