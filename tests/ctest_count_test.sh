#!/usr/bin/env bash
# scripts/ctest-count sums what ctest counted in its JUnit files, and no
# summary line that a test printed: a servers stage of 12 tests in two runs,
# one of which failed and printed an inner run's "out of 21", is 12.
set -euo pipefail
source=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
suite() {  # tests failures: a JUnit file as ctest writes it, a test's output inside
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="(empty)"\n\ttests="%s"\n\tfailures="%s"\n\tdisabled="0"\n\tskipped="0"\n\thostname=""\n\ttime="1"\n\ttimestamp="2001-02-03T04:05:06"\n\t>\n' "$1" "$2"
  printf '\t<testcase name="a" status="run">\n\t\t<system-out>95%% tests passed, 1 tests failed out of 21\n\ttests="9"\n</system-out>\n\t</testcase>\n</testsuite>\n'
}
suite 9 1 >"$scratch/servers-1.xml"
suite 3 0 >"$scratch/servers-2.xml"
got=$("$source/scripts/ctest-count" "$scratch/servers-1.xml" "$scratch/servers-2.xml")
[ "$got" = "91% tests passed, 1 tests failed out of 12" ] || fail "counted: $got"
echo "1 passed, 0 failed"
