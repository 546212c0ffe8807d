#!/usr/bin/env bash
# The Pushgateway recipes, from a fresh server whose state lives in the
# scratch folder: PUT replaces a group with the value's metrics, DELETE
# removes it; a value without its final line feed is the server's 400 in
# the mapping, with its reason.
source "$(dirname "$0")/lib.sh"
needs prometheus-pushgateway prometheus-pushgateway
port=$(free_port)
start pushgateway prometheus-pushgateway --web.listen-address="127.0.0.1:$port" \
  --persistence.file="$scratch/pushgateway.data"
wait_for "http://127.0.0.1:$port/-/ready"
address="http://127.0.0.1:$port/"
metrics() { curl -sf "${address}metrics" | grep '^tank_level' || true; }

out=$(steps pushgateway 127.0.0.1:9091="127.0.0.1:$port")
expect_outcome "the PUT" tank_level "$out" 200
# The steps end with the server's own view of the group.
expect "the group on the server" "$(tail -1 <<<"$out")" 'tank_level{instance="north",job="plant"} 80.3'
out=$(steps pushgateway_delete 127.0.0.1:9091="127.0.0.1:$port")
expect_outcome "the DELETE" tank_group "$out" 202
expect "the group gone" "$(metrics)" ""

# The text format ends each line with a line feed; without the last one the
# whole push is refused.
refused "no final line feed" 400 "text format parsing error" \
  '{"endpoint": "/metrics/job/plant", "type": "2", "encoding": "0"}' "tank_level 80.3"
expect "nothing pushed" "$(metrics)" ""
echo "1 passed, 0 failed"
