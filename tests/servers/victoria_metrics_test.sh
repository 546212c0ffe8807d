#!/usr/bin/env bash
# The VictoriaMetrics recipes, their steps from a fresh server: line
# protocol and the Prometheus text format land as samples at the server's
# clock and read back through the export API. A malformed line is answered
# 204 and dropped (a success in the records) by VictoriaMetrics 1.79, as
# Debian 12 has it; later ones, as Debian 13's 1.112, refuse it with 400.
source "$(dirname "$0")/lib.sh"
needs victoria-metrics victoria-metrics
port=$(free_port)
start victoria-metrics victoria-metrics -httpListenAddr "127.0.0.1:$port" \
  -storageDataPath "$scratch/data" -loggerLevel ERROR
wait_for "http://127.0.0.1:$port/health"
address="http://127.0.0.1:$port/"

# Samples without their times, each stamped within the last ten minutes.
untimed() {
  /usr/bin/python3 -c '
import json, sys, time
for line in sys.stdin.read().splitlines():
    sample = json.loads(line)
    if any(abs(t / 1000 - time.time()) > 600 for t in sample.pop("timestamps")):
        sys.exit("not stamped now: " + line)
    print(json.dumps(sample, separators=(",", ":")))' <<<"$1"
}

out=$(steps victoria_metrics 127.0.0.1:8428="127.0.0.1:$port")
for item in tank_level pump_speed; do
  expect_outcome "$item" "$item" "$out" 204
done
expect_outcome "the read in the steps" tank_level "${out#*Read cycle}" 200
# A new series of the day shows in the export a moment after the flush.
for _ in $(seq 50); do
  stored=$(curl -sf "${address}api/v1/export" -d 'match[]={site="north"}' | sort)
  (($(wc -l <<<"$stored") < 2)) || break
  sleep 0.2
done
expect "the stored samples" "$(untimed "$stored")" \
  '{"metric":{"__name__":"pump_speed","site":"north"},"values":[1200]}
{"metric":{"__name__":"tank_level","site":"north"},"values":[80.3]}'
read=$(runner "$recipes/victoria_metrics_read.json" --address "$address" --read --format json)
expect "the read back" "$(untimed "$(json value "$(item_line "$read" tank_level)")")" \
  '{"metric":{"__name__":"tank_level","site":"north"},"values":[80.3]}'

# A malformed line: nothing stored of it, and the server's answer by its
# version.
cat >"$scratch/bad.json" <<JSON
{"device": {"address": "$address"},
 "items": [{"name": "bad", "settings": {"endpoint": "/write", "encoding": "0"},
            "value": "broken,site=north level=", "mapping": true}]}
JSON
bad=$(item_line "$(runner "$scratch/bad.json" --format json)" bad)
if version_below victoria-metrics 1.80; then
  expect "a malformed line" "$(json status "$bad") $(json mapping_error "$bad")" "204 null"
else
  expect_status "a malformed line" "$bad" 400
  [[ $(json mapping_error "$bad") == "Code: 400 "*"cannot parse"* ]] ||
    fail "a malformed line: no reason in the mapping: $bad"
fi
curl -sf "${address}internal/force_flush" >/dev/null
expect "nothing stored of it" "$(curl -sf "${address}api/v1/export" -d 'match[]={__name__=~"broken.*"}')" ""
echo "1 passed, 0 failed"
