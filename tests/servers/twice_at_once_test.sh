#!/usr/bin/env bash
# Two runs of the servers stage at once on one machine (as CI machines run
# several suites) both pass: no port, file or state of one reaches the other.
#   tests/servers/twice_at_once_test.sh BUILD
set -euo pipefail
build=$(cd "$1" && pwd)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
for run in 1 2; do
  ctest --test-dir "$build" --no-tests=error --output-on-failure -L '^servers$' >"$logs/$run.log" 2>&1 &
  eval "run$run=\$!"
done
failed=0
for run in 1 2; do
  eval "pid=\$run$run"
  if wait "$pid"; then
    echo "run $run: $(grep -E 'tests passed' "$logs/$run.log")"
  else
    cat "$logs/$run.log"
    echo "FAILED: run $run of two at once"
    failed=1
  fi
done
((failed)) && { echo "0 passed, 1 failed"; exit 1; }
echo "1 passed, 0 failed"
