#!/usr/bin/env bash
# HTTPS through a TLS-terminating proxy (HAProxy, Debian's configuration
# with the frontend and backend the recipes ship added) whose certificate a CA of the site's own signed, that CA
# in the system's store: the request arrives over HTTP/1.1 although HTTP/2
# is offered; an unknown CA and a
# certificate for another host name both read "SSL peer certificate or SSH
# remote key was not OK". The CA is trusted only in a private mount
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
needs haproxy haproxy
tls=$REST_API_BENCH_TLS
port=$(free_port) other=$(free_port) unknown=$(free_port) origin=$(free_port)
mkdir -p "$scratch/site"
printf '80.3' >"$scratch/site/level.txt"
start origin /usr/bin/python3 -m http.server --bind 127.0.0.1 --directory "$scratch/site" "$origin"
# The CA's certificate for another host name, and one no CA vouches for.
openssl req -newkey rsa:2048 -nodes -subj "/CN=other.example" -keyout "$scratch/other.key" \
  -out "$scratch/other.csr" >/dev/null 2>&1
printf 'subjectAltName=DNS:other.example\n' >"$scratch/san"
openssl x509 -req -in "$scratch/other.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" -CAcreateserial \
  -days 2 -extfile "$scratch/san" -out "$scratch/other.pem" >/dev/null 2>&1
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=127.0.0.1" \
  -addext "subjectAltName=IP:127.0.0.1" -keyout "$scratch/unknown.key" -out "$scratch/unknown.pem" >/dev/null 2>&1
cat "$tls/server.pem" "$tls/server.key" >"$scratch/site.pem"
cat "$scratch/other.pem" "$scratch/other.key" >"$scratch/other-site.pem"
cat "$scratch/unknown.pem" "$scratch/unknown.key" >"$scratch/unknown-site.pem"
# Debian's own configuration with the shipped frontend and backend added,
# as the recipe says, on this test's ports and files, with two more binds
# for the bad certificates. Of Debian's global, what would reach beyond the
# scratch folder stays out: its log goes to standard output, its admin
# socket into the scratch folder, no chroot, and its user and group only
# for root.
[ -f /etc/haproxy/haproxy.cfg ] || fail "no /etc/haproxy/haproxy.cfg of Debian's haproxy"
grep -q "^frontend virel_rest_site$" "$recipes/haproxy.cfg" && ! grep -q "^global" "$recipes/haproxy.cfg" ||
  fail "the shipped haproxy.cfg is not a frontend and backend to add"
# Only Debian's global and defaults of the machine's file: where the recipe
# was followed, its sections are there already, and so may an operator's be.
# The test takes the machine's file as one where the recipe was followed.
cat /etc/haproxy/haproxy.cfg "$recipes/haproxy.cfg" >"$scratch/machine.cfg"
{
  awk '/^[^ \t#]/ { keep = $1 == "global" || $1 == "defaults" } keep' "$scratch/machine.cfg" |
  sed -e '/^\s*log \/dev\/log/d' -e 's|^\(\s*stats socket \)\S*|\1'"$scratch"'/admin.sock|' \
    -e '/^\s*chroot /d' -e '/^\s*daemon$/d' -e "/^global/a\\  log stdout format raw local0" |
    if [ "$(id -u)" -eq 0 ]; then cat; else sed -e '/^\s*\(user\|group\) /d'; fi
  sed -e "s|127.0.0.1:8443|127.0.0.1:$port|; s|/etc/haproxy/site.pem|$scratch/site.pem|" \
    -e "s|127.0.0.1:8080|127.0.0.1:$origin|" \
    -e "/^  bind /a\\  bind 127.0.0.1:$other ssl crt $scratch/other-site.pem alpn h2,http/1.1" \
    -e "/^  bind /a\\  bind 127.0.0.1:$unknown ssl crt $scratch/unknown-site.pem alpn h2,http/1.1" \
    "$recipes/haproxy.cfg"
} >"$scratch/haproxy.cfg"
grep -q "^\s*user haproxy" "$scratch/haproxy.cfg" || [ "$(id -u)" -ne 0 ] ||
  fail "Debian's global lost its user: $(cat "$scratch/haproxy.cfg")"
start haproxy haproxy -db -f "$scratch/haproxy.cfg"
wait_for "http://127.0.0.1:$origin/level.txt"
wait_for -k "https://127.0.0.1:$port/level.txt"
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY

table=$(steps haproxy 127.0.0.1:8443="127.0.0.1:$port")
expect_outcome "the value over HTTPS in the steps" tank_level "$table" 200
out=$(runner "$recipes/haproxy_https.json" --address "https://127.0.0.1:$port/" --read --format json)
expect "the value over HTTPS" "$(json value "$(item_line "$out" tank_level)")" 80.3
grep -q "GET /level.txt HTTP/1.1\"" "$scratch/haproxy.log" ||
  fail "no HTTP/1.1 request in HAProxy's log: $(cat "$scratch/haproxy.log")"
for bad in "$other" "$unknown"; do
  failed=$(runner "$recipes/haproxy_https.json" --address "https://127.0.0.1:$bad/" --read --format json 2>/dev/null || true)
  expect "port $bad" "$(json error "$(item_line "$failed" tank_level)") $(json curl_code "$(item_line "$failed" tank_level)")" \
    "SSL peer certificate or SSH remote key was not OK 60"
done
echo "1 passed, 0 failed"
