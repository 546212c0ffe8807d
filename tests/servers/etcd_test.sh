#!/usr/bin/env bash
# The etcd recipe: the v2 keys API with URL encode (the value must hold
# "value=..."), and the v3 JSON gateway, whose key and value must arrive
# base64-encoded (etcd 3.5 also takes unpadded base64); a bare value sets
# the key to "" with 201.
source "$(dirname "$0")/lib.sh"
needs etcd etcd-server
port=$(free_port) peer=$(free_port)
start etcd etcd --data-dir "$scratch/data" --enable-v2=true \
  --listen-client-urls "http://127.0.0.1:$port" --advertise-client-urls "http://127.0.0.1:$port" \
  --listen-peer-urls "http://127.0.0.1:$peer" --initial-advertise-peer-urls "http://127.0.0.1:$peer" \
  --initial-cluster "default=http://127.0.0.1:$peer"
wait_for -f "http://127.0.0.1:$port/health"
address="http://127.0.0.1:$port/"

table=$(steps etcd 127.0.0.1:2379="127.0.0.1:$port")
expect_outcome "the v2 PUT in the steps" tank_level "$table" 201
[[ $(tail -1 <<<"$table") == '{"action":"get","node":{"key":"/plant/tank_level","value":"80.3",'* ]] ||
  fail "the steps' own look at the key: $table"
out=$(runner "$recipes/etcd.json" --address "$address" --format json)
expect_status "the v2 PUT again" "$(item_line "$out" tank_level)" 200
expect "the v2 key on the server" "$(curl -sf "${address}v2/keys/plant/tank_level" | /usr/bin/python3 -c \
  'import json, sys; print(json.load(sys.stdin)["node"]["value"])')" 80.3
[[ $(json value "$(item_line "$out" tank_level_now)") == '{"action":"get","node":{"key":"/plant/tank_level","value":"80.3",'* ]] ||
  fail "the read back: $(item_line "$out" tank_level_now)"
expect_status "the v3 put" "$(item_line "$out" pump_speed)" 200
expect "the v3 key on the server" "$(curl -sf "${address}v3/kv/range" -d '{"key": "cGxhbnQvcHVtcF9zcGVlZA=="}' |
  /usr/bin/python3 -c 'import base64, json, sys; print(base64.b64decode(json.load(sys.stdin)["kvs"][0]["value"]).decode())')" 1200

# A bare value under URL encode is no form piece: the key is set to "".
cat >"$scratch/bare.json" <<JSON
{"device": {"address": "$address"},
 "items": [{"name": "bare", "settings": {"endpoint": "/v2/keys/plant/bare", "type": "2", "encoding": "1"},
            "value": "80.3"}]}
JSON
bare=$(runner "$scratch/bare.json" --format json 2>&1)
expect_status "a bare value" "$(item_line "$bare" bare)" 201
expect "the bare key on the server" "$(curl -sf "${address}v2/keys/plant/bare" | /usr/bin/python3 -c \
  'import json, sys; print("[" + json.load(sys.stdin)["node"]["value"] + "]")')" "[]"
# A v3 key with characters outside base64: the gateway's 400 in the mapping.
refused "a key outside base64" 400 "" '{"endpoint": "/v3/kv/put"}' '{"key": "plant pump!", "value": "1200"}'
# One of base64's characters but not padded: etcd 3.4 refuses it, 3.5
# decodes it unpadded and stores what it gives.
unpadded='{"key": "plant/pump", "value": "1200"}'
if version_below etcd-server 3.5; then
  refused "an unpadded key" 400 "" '{"endpoint": "/v3/kv/put"}' "$unpadded"
else
  printf '{"device": {"address": "%s"}, "items": [{"name": "unpadded", "settings": {"endpoint": "/v3/kv/put"}, "value": %s, "mapping": true}]}' \
    "$address" "$(/usr/bin/python3 -c 'import json, sys; print(json.dumps(sys.argv[1]))' "$unpadded")" >"$scratch/unpadded.json"
  expect_status "an unpadded key" "$(item_line "$(runner "$scratch/unpadded.json" --format json)" unpadded)" 200
  # Both decoded unpadded: the gateway shows them encoded again.
  expect "the unpadded key's value" "$(curl -sf "${address}v3/kv/range" -d '{"key": "plant/pumg=="}' |
    /usr/bin/python3 -c 'import json, sys; print(json.load(sys.stdin)["kvs"][0]["value"])')" 1200
fi
echo "1 passed, 0 failed"
