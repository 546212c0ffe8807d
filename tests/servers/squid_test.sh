#!/usr/bin/env bash
# Through a forward proxy (squid): the host's http_proxy takes every http
# request through it, as its access log shows; no_proxy names hosts to reach
# directly; the proxy's refusal looks like the server's reply, and a proxy
# that is down cannot be connected to (libcurl's code 7, whose text varies
# with libcurl's release).
source "$(dirname "$0")/lib.sh"
needs squid squid
port=$(free_port) origin=$(free_port)
mkdir -p "$scratch/site" "$scratch/squid"
printf '80.3' >"$scratch/site/level.txt"
printf 'x' >"$scratch/site/secret.txt"
start origin /usr/bin/python3 -m http.server --bind 127.0.0.1 --directory "$scratch/site" "$origin"
# As root, squid runs as the proxy user, which must write its logs.
[ "$(id -u)" -ne 0 ] || { chown proxy "$scratch/squid"; chmod o+x "$scratch"; }
cat >"$scratch/squid.conf" <<CONF
http_port 127.0.0.1:$port
visible_hostname proxy.test
dns_nameservers 127.0.0.1
acl origin dst 127.0.0.1
acl secret urlpath_regex ^/secret
http_access deny secret
http_access allow origin
http_access deny all
cache deny all
access_log stdio:$scratch/squid/access.log
cache_log $scratch/squid/cache.log
pid_filename $scratch/squid/squid.pid
coredump_dir $scratch/squid
shutdown_lifetime 0 seconds
CONF
start squid squid -N -f "$scratch/squid.conf"
wait_for "http://127.0.0.1:$origin/level.txt"
wait_for -x "http://127.0.0.1:$port" "http://127.0.0.1:$origin/level.txt"
proxy="http://127.0.0.1:$port"
unset HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
address="http://127.0.0.1:$origin/"
log() { cat "$scratch/squid/access.log" 2>/dev/null | grep -c "GET http://127.0.0.1:$origin/level.txt" || true; }
before=$(log)
table=$(steps squid 127.0.0.1:3128="127.0.0.1:$port" 127.0.0.1:8080="127.0.0.1:$origin" 2>&1)
expect_outcome "the value through the proxy in the steps" tank_level "$table" 200
expect "squid's log after the steps" "$(($(log) - before))" 1
before=$(log)

through=$(http_proxy=$proxy runner "$recipes/through_proxy.json" --address "$address" --read --format json 2>"$scratch/err")
expect "the value through the proxy" "$(json value "$(item_line "$through" tank_level)")" 80.3
expect "the runner says so" "$(cat "$scratch/err")" "rest_api_runner: via proxy $proxy (http_proxy)"
expect "squid's log" "$(($(log) - before))" 1
expect "the cycle names it" "$(json proxy "$(grep -F '"kind":"read"' <<<"$through")")" "$proxy"

# no_proxy names the host: straight to it, squid sees nothing.
direct=$(http_proxy=$proxy no_proxy=127.0.0.1 runner "$recipes/through_proxy.json" --address "$address" --read --format json 2>&1)
expect "no_proxy" "$(json value "$(item_line "$direct" tank_level)") $(($(log) - before))" "80.3 1"
# Upper-case HTTP_PROXY is not read for http (libcurl's rule).
upper=$(HTTP_PROXY=$proxy runner "$recipes/through_proxy.json" --address "$address" --read --format json 2>&1)
expect "HTTP_PROXY" "$(json value "$(item_line "$upper" tank_level)") $(($(log) - before))" "80.3 1"

# The proxy's refusal: a 403 page that is the proxy's, not the server's.
cat >"$scratch/secret.json" <<JSON
{"device": {"address": "$address"}, "items": [{"name": "secret", "settings": {"endpoint": "/secret.txt", "type": "1"}}]}
JSON
refused=$(http_proxy=$proxy runner "$scratch/secret.json" --read --format json 2>/dev/null || true)
expect_status "the proxy's refusal" "$(item_line "$refused" secret)" 403
[[ $(json item_error "$(item_line "$refused" secret)") == *"squid"* ]] || fail "not squid's page: $refused"
# A proxy that is down.
down=$(http_proxy=http://127.0.0.1:$(free_port) runner "$recipes/through_proxy.json" --address "$address" --read --format json 2>/dev/null || true)
expect "a proxy that is down" "$(json curl_code "$(item_line "$down" tank_level)")" 7
echo "1 passed, 0 failed"
