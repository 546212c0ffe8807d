#!/usr/bin/env bash
# HTTPS to a server that offers HTTP/2 beside HTTP/1.1 (nginx with http2, a
# session cache and TLS 1.3): a write cycle whose default headers hold
# "{ X-Auth-Token : t }" stores every reply, one HTTP/1.1 request per data
# item, the header sent as "X-Auth-Token: t", and every request after the
# first on a resumed TLS session. The server is bench/with_h2_server's; its
# CA is trusted only in a private mount namespace (bench/with_test_ca),
# never in the machine's store.
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${REST_API_BENCH_H2:-}${REST_API_BENCH_H2_SKIPPED:-}" ]; then
  exec "$source_dir/bench/with_test_ca" "$source_dir/bench/with_h2_server" bash "$0" "$@"
fi
if [ -n "${REST_API_BENCH_H2_SKIPPED:-}" ]; then
  echo "SKIPPED: $REST_API_BENCH_H2_SKIPPED"
  exit 77
fi
source "$(dirname "$0")/lib.sh"
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY
address=$REST_API_BENCH_H2
log=$REST_API_BENCH_H2_LOG
# The server does offer HTTP/2.
expect "HTTP/2 on offer" "$(curl -s -o /dev/null -w '%{http_version}' --http2 -k "$address")" 2
# Emptied once the probe's own line is there: nginx may log it after curl ends.
for _ in $(seq 100); do grep -q '^HTTP/2.0 ' "$log" && break; sleep 0.1; done
: >"$log"

items=5
{
  printf '{"device": {"address": "%s", "settings": {"default_headers": "{ X-Auth-Token : t }"}}, "items": [' "$address"
  for i in $(seq $items); do
    printf '%s{"name": "item%s", "settings": {"endpoint": "/item%s"}, "value": "v%s"}' "$([ "$i" -eq 1 ] || echo ,)" "$i" "$i" "$i"
  done
  printf ']}'
} >"$scratch/h2.json"
out=$(runner "$scratch/h2.json" --format json)
for i in $(seq $items); do
  expect "item$i's reply" "$(json value "$(item_line "$out" "item$i")")" "stored /item$i"
done
expect "the cycle's result" "$(json result "$(cycle_line "$out")")" True
# nginx logs "r" where a session was resumed, "." where it was not.
wanted="HTTP/1.1 TLSv1.3 . [t] /item1"
for i in $(seq 2 $items); do wanted+=$'\n'"HTTP/1.1 TLSv1.3 r [t] /item$i"; done
expect "the requests in nginx's log" "$(cat "$log")" "$wanted"
echo "1 passed, 0 failed"
