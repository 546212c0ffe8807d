#!/usr/bin/env bash
# HTTPS to a server that offers HTTP/2 beside HTTP/1.1 (nginx with http2, a
# session cache and TLS 1.3): a write cycle whose default headers hold
# "{ X-Auth-Token : t }" stores every reply, one HTTP/1.1 request per data
# item, the header sent as "X-Auth-Token: t", and every request after the
# first on a resumed TLS session. The CA is trusted only in a private mount
# namespace (bench/with_test_ca), never in the machine's store.
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${REST_API_BENCH_TLS:-}${REST_API_BENCH_TLS_SKIPPED:-}" ]; then
  exec "$source_dir/bench/with_test_ca" bash "$0" "$@"
fi
if [ -n "${REST_API_BENCH_TLS_SKIPPED:-}" ]; then
  echo "SKIPPED: $REST_API_BENCH_TLS_SKIPPED"
  exit 77
fi
source "$(dirname "$0")/lib.sh"
needs nginx nginx-light
tls=$REST_API_BENCH_TLS
port=$(free_port)
mkdir -p "$scratch/nginx"
# Every path nginx would write by default (pid, logs, temporary bodies) is
# the scratch folder's; one process, as the user who runs the test.
cat >"$scratch/nginx/nginx.conf" <<CONF
daemon off;
master_process off;
pid $scratch/nginx/nginx.pid;
error_log $scratch/nginx/error.log;
events {}
http {
  client_body_temp_path $scratch/nginx/body;
  proxy_temp_path $scratch/nginx/proxy;
  fastcgi_temp_path $scratch/nginx/fastcgi;
  uwsgi_temp_path $scratch/nginx/uwsgi;
  scgi_temp_path $scratch/nginx/scgi;
  log_format wire '\$server_protocol \$ssl_protocol \$ssl_session_reused [\$http_x_auth_token] \$request_uri';
  access_log $scratch/nginx/access.log wire;
  server {
    listen 127.0.0.1:$port ssl http2;
    ssl_certificate $tls/server.pem;
    ssl_certificate_key $tls/server.key;
    ssl_protocols TLSv1.3;
    ssl_session_cache shared:rest_api_test:1m;
    location / { return 200 "stored \$request_uri"; }
  }
}
CONF
start nginx nginx -p "$scratch/nginx" -e "$scratch/nginx/error.log" -c "$scratch/nginx/nginx.conf"
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY
wait_for -k "https://127.0.0.1:$port/"
# The server does offer HTTP/2.
expect "HTTP/2 on offer" "$(curl -s -o /dev/null -w '%{http_version}' --http2 -k "https://127.0.0.1:$port/")" 2
: >"$scratch/nginx/access.log"

items=5
{
  printf '{"device": {"address": "https://127.0.0.1:%s/", "settings": {"default_headers": "{ X-Auth-Token : t }"}}, "items": [' "$port"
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
expect "the requests in nginx's log" "$(cat "$scratch/nginx/access.log")" "$wanted"
echo "1 passed, 0 failed"
