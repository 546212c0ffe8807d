#!/usr/bin/env bash
# The InfluxDB recipes against InfluxDB 1.x, from a fresh server: before the
# database exists a write is a 404 and a query's error arrives inside a
# 200 as the value; the recipe's steps store the host's line as a point and
# read it back; a malformed line is the server's 400 in the mapping; with
# authentication on, the device's user name and password are taken.
source "$(dirname "$0")/lib.sh"
needs influxd influxdb

# influx NAME AUTH: a server of its own with every folder in the scratch
# one, authentication on or off; sets $port and $address.
influx() {
  port=$(free_port)
  address="http://127.0.0.1:$port/"
  cat >"$scratch/$1.conf" <<CONF
reporting-disabled = true
bind-address = "127.0.0.1:$(free_port)"
[meta]
  dir = "$scratch/$1/meta"
[data]
  dir = "$scratch/$1/data"
  wal-dir = "$scratch/$1/wal"
[http]
  bind-address = "127.0.0.1:$port"
  log-enabled = false
  auth-enabled = $2
CONF
  start "$1" influxd run -config "$scratch/$1.conf"
  wait_for "${address}ping"
}

influx fresh false
# Before the database exists: the write's 404 and the server's reason in
# the mapping; the query's 200 whose body holds the error.
out=$(runner "$recipes/influxdb.json" --address "$address" --format json)
expect_status "a write before the database" "$(item_line "$out" tank_level)" 404
expect "its reason" "$(json mapping_error "$(item_line "$out" tank_level)")" 'Code: 404 {"error":"database not found: \"plant\""}'
expect "a query before the database" "$(json value "$(item_line "$out" last_level)")" \
  '{"results":[{"statement_id":0,"error":"database not found: plant"}]}'

table=$(steps influxdb 127.0.0.1:8086="127.0.0.1:$port")
expect_outcome "the write" tank_level "$table" 204
expect_outcome "the read back" last_level "$table" 200
# On the server: the point, exactly as the value wrote it.
stored=$(curl -sf -G "${address}query" --data-urlencode db=plant \
  --data-urlencode 'q=SELECT level FROM tank WHERE site = '"'"'north'"'"'' --data-urlencode epoch=s)
expect "the stored point" "$stored" '{"results":[{"statement_id":0,"series":[{"name":"tank","columns":["time","level"],"values":[[1798700000,80.3]]}]}]}'
# Read back whole by the recipe's second data item.
out=$(runner "$recipes/influxdb.json" --address "$address" --format json)
expect "the read back" "$(json value "$(item_line "$out" last_level)")" \
  '{"results":[{"statement_id":0,"series":[{"name":"tank","columns":["time","last"],"values":[["2026-12-31T06:53:20Z",80.3]]}]}]}'

# A malformed line: the server's 400 lands in the mapping, nothing is stored.
refused "a malformed line" 400 '{"error":"unable to parse' \
  '{"endpoint": "/write?db=plant", "encoding": "0"}' "tank level="
# A database that is not there: 404, the same way.
refused "a missing database" 404 '{"error":"database not found' \
  '{"endpoint": "/write?db=nowhere", "encoding": "0"}' "tank level=1"

# Authentication on: the steps make the user, then the recipe's Basic Auth
# is taken; a wrong password is a 401 in the mapping.
influx auth true
table=$(steps influxdb_auth 127.0.0.1:8086="127.0.0.1:$port")
expect_outcome "the write with credentials" tank_level "$table" 204
expect_outcome "the read with credentials" last_level "$table" 200
sed 's/"change-me"/"wrong"/' "$recipes/influxdb_auth.json" >"$scratch/wrong.json"
out=$(runner "$scratch/wrong.json" --address "$address" --format json)
expect_status "a wrong password" "$(item_line "$out" tank_level)" 401
[[ $(json mapping_error "$(item_line "$out" tank_level)") == 'Code: 401 {"error":"authorization failed"}'* ]] ||
  fail "no reason for the 401: $out"
echo "1 passed, 0 failed"
