#!/usr/bin/env bash
# What lies on the machine changes no result: with a conflicting metric in
# Debian's own Pushgateway state file (tank_level as a counter in another
# group, which makes a server that loads that file refuse the recipe's
# gauge), the Pushgateway test still passes, and the file is byte for byte
# as it was. The machine's own file is put back on every way out.
source "$(dirname "$0")/lib.sh"
needs prometheus-pushgateway prometheus-pushgateway
state=/var/lib/prometheus/pushgateway.data
[ -w "$(dirname "$state")" ] ||
  { echo "SKIPPED: needs to write $(dirname "$state") (the package's folder, as root)"; exit 77; }
restore() {
  if [ -e "$scratch/original" ]; then cp -p "$scratch/original" "$state"; else rm -f "$state"; fi
}
[ ! -e "$state" ] || cp -p "$state" "$scratch/original"
trap 'restore; stop_all' EXIT

# A state file holding the conflict, made by the server itself.
serve() {
  port=$(free_port)
  start pushgateway prometheus-pushgateway --web.listen-address="127.0.0.1:$port" --persistence.file="$1"
  wait_for "http://127.0.0.1:$port/-/ready"
}
serve "$scratch/planted.data"
printf '# TYPE tank_level counter\ntank_level 1\n' |
  curl -sf --data-binary @- "http://127.0.0.1:$port/metrics/job/other" || fail "no counter pushed"
kill "${pids[-1]}" && wait "${pids[-1]}" || true  # the server writes its state as it stops
[ -s "$scratch/planted.data" ] || fail "the server wrote no state file"

# The conflict is real: a server that loads it refuses the recipe.
# Pushgateway 1.5 answers 400 and the mapping shows its reason; 1.11 ends
# the request without a reply (libcurl's 52): it panics while it logs the
# reason.
cp "$scratch/planted.data" "$scratch/loaded.data"
serve "$scratch/loaded.data"
line=$(item_line "$(runner "$recipes/pushgateway.json" --address "http://127.0.0.1:$port/" --format json)" tank_level)
if version_below prometheus-pushgateway 1.6; then
  expect_status "the recipe against the conflict" "$line" 400
  [[ $(json mapping_error "$line") == *"inconsistent with existing metrics"* ]] || fail "no reason in the mapping: $line"
else
  expect "the recipe against the conflict" "$(json curl_code "$line")" 52
  grep -q "http: panic serving" "$scratch/pushgateway.log" || fail "no panic in the server's log"
fi

cp "$scratch/planted.data" "$state"
bash "$(dirname "$0")/pushgateway_test.sh" "$build" || fail "the Pushgateway test beside a conflicting state file"
cmp -s "$scratch/planted.data" "$state" || fail "the machine's state file was changed"
echo "1 passed, 0 failed"
