# What every test of a recipe against its real server shares: the server's
# own binary started in the foreground of a child process on a free loopback
# port, its data in a temporary directory, stopped by its pid on every way
# out; the runner as an installation lays it out, with the recipes it ships.
# Sourced by tests/servers/<server>_test.sh with the build tree as $1.
set -euo pipefail
build=$1
scratch=$(mktemp -d)
pids=()
stop_all() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap stop_all EXIT
fail() { echo "FAILED: $*"; exit 1; }

# Exits as skipped (77) when the server's program is not installed.
needs() {
  local program=$1 package=$2
  command -v "$program" >/dev/null ||
    { echo "SKIPPED: needs $program from the Debian package $package (scripts/install-deps servers)"; exit 77; }
}

# version_below PACKAGE VERSION: the installed package is older than VERSION
# (a server that answers otherwise in another Debian release).
version_below() {
  dpkg --compare-versions "$(dpkg-query -W -f='${Version}' "$1")" lt "$2"
}

free_port() {
  /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# start NAME COMMAND...: the server in the background, its output in
# $scratch/NAME.log.
start() {
  local name=$1
  shift
  "$@" >"$scratch/$name.log" 2>&1 &
  pids+=($!)
}

# Waits until URL answers at all (any status), at most 30 s.
wait_for() {
  for _ in $(seq 150); do
    curl -s -o /dev/null "$@" && return 0
    sleep 0.2
  done
  fail "no answer from $*: $(tail -n 20 "$scratch"/*.log)"
}

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
recipes=$prefix/share/doc/virel-rest-api-connector/examples/servers
runner() { "$prefix/bin/rest_api_runner" "$@"; }

# steps NAME [FROM=TO...]: runs the recipe document's block of steps for NAME
# as the document gives it, but for FROM replaced by TO in it (a server's
# default address by this test's) and the installed recipes' folder by this
# installation's; prints what the steps print.
steps() {
  local name=$1 block pair
  shift
  block=$(/usr/bin/python3 - "$recipes/README.md" "$name" <<'PY'
import re, sys
found = re.search(r"<!-- steps: %s -->\n```sh\n(.*?)^```" % re.escape(sys.argv[2]),
                  open(sys.argv[1]).read(), re.S | re.M)
print(found.group(1) if found else "", end="")
PY
)
  [ -n "$block" ] || fail "no steps for $name in the recipes' README"
  for pair in "$@"; do block=${block//"${pair%%=*}"/"${pair#*=}"}; done
  block=${block//\/usr\/share\/doc\/virel-rest-api-connector\/examples\/servers/$recipes}
  PATH=$prefix/bin:$PATH bash -euo pipefail -c "$block" || fail "the steps for $name: $block"
}

# outcome NAME TABLE: the outcome column of a data item's row in the table.
outcome() { awk -v name="$1" '$1 == name { print $2; exit }' <<<"$2"; }
# expect_outcome WHAT NAME TABLE WANTED: the same, or a failure that shows the table.
expect_outcome() {
  [ "$(outcome "$2" "$3")" = "$4" ] || fail "$1: $2 is not [$4] in the table:
$3"
}

# A line of the runner's JSON output: the data item's, by name, or the cycle's.
item_line() { grep -F "\"name\":\"$2\"" <<<"$1" | head -1; }
cycle_line() { grep -F '"kind":"write"' <<<"$1" | tail -1; }
# The value of a key in a JSON line: json KEY LINE
json() { /usr/bin/python3 -c 'import json, sys; v = json.loads(sys.argv[2])[sys.argv[1]]; print("null" if v is None else v)' "$1" "$2"; }

# expect WHAT GOT WANTED
expect() { [ "$2" = "$3" ] || fail "$1: got [$2], wanted [$3]"; }

# expect_status WHAT LINE STATUS: the data item's JSON line has STATUS; a
# failure shows what the server said (the value, or the error texts that
# hold its reply) beside the status.
expect_status() {
  [ -n "$2" ] || fail "$1: no such data item in the output"
  local got
  got=$(json status "$2")
  [ "$got" = "$3" ] || fail "$1: got status [$got], wanted [$3]; value: $(json value "$2"); mapping error: $(json mapping_error "$2"); item error: $(json item_error "$2"); error: $(json error "$2")"
}

# refused WHAT STATUS TEXT SETTINGS VALUE: a write of VALUE (raw) by one data
# item with SETTINGS (a JSON object) and a mapping, against $address, that the
# server refuses with STATUS: the mapping's error starts "Code: STATUS TEXT".
refused() {
  local what=$1 status=$2 text=$3 settings=$4 value
  value=$(/usr/bin/python3 -c 'import json, sys; print(json.dumps(sys.argv[1]))' "$5")
  printf '{"device": {"address": "%s"}, "items": [{"name": "refused", "settings": %s, "value": %s, "mapping": true}]}' \
    "$address" "$settings" "$value" >"$scratch/refused.json"
  local line
  line=$(item_line "$(runner "$scratch/refused.json" --format json)" refused)
  expect_status "$what" "$line" "$status"
  [[ $(json mapping_error "$line") == "Code: $status $text"* ]] || fail "$what: no mapping error: $line"
}
