#!/usr/bin/env bash
# The VictoriaMetrics recipes, their steps from a fresh server: line
# protocol and JSON lines land as samples and read back through the export
# API; a malformed line is answered 204 and
# dropped, a success in the records.
source "$(dirname "$0")/lib.sh"
needs victoria-metrics victoria-metrics
port=$(free_port)
start victoria-metrics victoria-metrics -httpListenAddr "127.0.0.1:$port" \
  -storageDataPath "$scratch/data" -loggerLevel ERROR
wait_for "http://127.0.0.1:$port/health"
address="http://127.0.0.1:$port/"

out=$(steps victoria_metrics 127.0.0.1:8428="127.0.0.1:$port")
for item in tank_level pump_speed; do
  expect_outcome "$item" "$item" "$out" 204
done
expect_outcome "the read in the steps" tank_level "${out#*Read cycle}" 200
stored=$(curl -sf "${address}api/v1/export" -d 'match[]={site="north"}' | sort)
expect "the stored samples" "$stored" \
  '{"metric":{"__name__":"pump_speed","site":"north"},"values":[1200],"timestamps":[1798700000000]}
{"metric":{"__name__":"tank_level","site":"north"},"values":[80.3],"timestamps":[1798700000000]}'
read=$(runner "$recipes/victoria_metrics_read.json" --address "$address" --read --format json)
expect "the read back" "$(json value "$(item_line "$read" tank_level)")" \
  '{"metric":{"__name__":"tank_level","site":"north"},"values":[80.3],"timestamps":[1798700000000]}'

# A malformed line: 204 in the records, nothing stored (only the server's
# log says why).
cat >"$scratch/bad.json" <<JSON
{"device": {"address": "$address"},
 "items": [{"name": "bad", "settings": {"endpoint": "/write", "encoding": "0"},
            "value": "broken,site=north level= 1798700000000000000", "mapping": true}]}
JSON
bad=$(item_line "$(runner "$scratch/bad.json" --format json)" bad)
expect "a malformed line" "$(json status "$bad") $(json mapping_error "$bad")" "204 null"
curl -sf "${address}internal/force_flush" >/dev/null
expect "nothing stored of it" "$(curl -sf "${address}api/v1/export" -d 'match[]={__name__=~"broken.*"}')" ""
echo "1 passed, 0 failed"
