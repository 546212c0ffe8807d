#!/usr/bin/env bash
# The InfluxDB recipe against InfluxDB 1.x: the host's value in line
# protocol lands as a point and reads back through /query; a malformed line
# is the server's 400 in the data item's mapping.
source "$(dirname "$0")/lib.sh"
needs influxd influxdb
port=$(free_port)
cat >"$scratch/influxdb.conf" <<CONF
reporting-disabled = true
bind-address = "127.0.0.1:$(free_port)"
[meta]
  dir = "$scratch/meta"
[data]
  dir = "$scratch/data"
  wal-dir = "$scratch/wal"
[http]
  bind-address = "127.0.0.1:$port"
  log-enabled = false
CONF
start influxd influxd run -config "$scratch/influxdb.conf"
wait_for "http://127.0.0.1:$port/ping"
curl -sf -XPOST "http://127.0.0.1:$port/query" --data-urlencode 'q=CREATE DATABASE plant' >/dev/null

out=$(runner "$recipes/influxdb.json" --address "http://127.0.0.1:$port/" --format json)
expect "the write" "$(json outcome "$(item_line "$out" tank_level)") $(json status "$(item_line "$out" tank_level)")" "reply 204"
# On the server: the point, exactly as the value wrote it.
stored=$(curl -sf -G "http://127.0.0.1:$port/query" --data-urlencode db=plant \
  --data-urlencode 'q=SELECT level FROM tank WHERE site = '"'"'north'"'"'' --data-urlencode epoch=s)
expect "the stored point" "$stored" '{"results":[{"statement_id":0,"series":[{"name":"tank","columns":["time","level"],"values":[[1798700000,80.3]]}]}]}'
# Read back by the recipe's second data item, in the same cycle.
expect "the read back" "$(json value "$(item_line "$out" last_level)")" \
  '{"results":[{"statement_id":0,"series":[{"name":"tank","columns":["time","last"],"values":[["2026-12-31T06:53:20Z",80.3]]}]}]}'

# A malformed line: the server's 400 lands in the mapping, nothing is stored.
address="http://127.0.0.1:$port/"
refused "a malformed line" 400 '{"error":"unable to parse' \
  '{"endpoint": "/write?db=plant", "encoding": "0"}' "tank level="
# A database that is not there: 404, the same way.
refused "a missing database" 404 '{"error":"database not found' \
  '{"endpoint": "/write?db=nowhere", "encoding": "0"}' "tank level=1"
echo "1 passed, 0 failed"
