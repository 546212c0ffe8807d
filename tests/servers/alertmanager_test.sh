#!/usr/bin/env bash
# The Alertmanager recipe: an alert list POSTed to the v2 API is held by the
# server and read back with a filter; the POST's 200 has an empty body, which
# becomes the data item's value; Go escapes "&" in what is read back.
source "$(dirname "$0")/lib.sh"
needs prometheus-alertmanager prometheus-alertmanager
port=$(free_port)
printf 'route:\n  receiver: "null"\nreceivers:\n  - name: "null"\n' >"$scratch/alertmanager.yml"
start alertmanager prometheus-alertmanager --config.file="$scratch/alertmanager.yml" \
  --web.listen-address="127.0.0.1:$port" --storage.path="$scratch/data" --cluster.listen-address=
wait_for "http://127.0.0.1:$port/-/ready"
address="http://127.0.0.1:$port/"

table=$(steps alertmanager 127.0.0.1:9093="127.0.0.1:$port")
expect_outcome "the POST in the steps" tank_high "$table" 200
expect_outcome "the read in the steps" open_alerts "$table" 200
out=$(runner "$recipes/alertmanager.json" --address "$address" --format json)
posted=$(item_line "$out" tank_high)
expect "the POST" "$(json status "$posted") [$(json value "$posted")]" "200 []"
# On the server: the alert with its labels and annotation.
held=$(curl -sf "${address}api/v2/alerts?filter=alertname%3D%22TankHigh%22" | /usr/bin/python3 -c '
import json, sys
alerts = json.load(sys.stdin)
print(len(alerts), alerts[0]["labels"], alerts[0]["annotations"]["summary"])')
expect "the alert on the server" "$held" "1 {'alertname': 'TankHigh', 'site': 'north'} tank above 80 % & rising"
read=$(json value "$(item_line "$out" open_alerts)")
[[ $read == '[{"annotations":{"summary":"tank above 80 % \u0026 rising"},'* ]] || fail "the read back: $read"

# An alert without labels is refused: the server's 422 in the mapping.
refused "an alert without labels" 422 "" '{"endpoint": "/api/v2/alerts"}' '[{"annotations": {}}]'
echo "1 passed, 0 failed"
