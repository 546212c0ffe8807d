#!/usr/bin/env bash
# Installs into a scratch prefix, runs the installed runner against the
# installed plugin and a local httpbin, and builds the Debian package.
set -euo pipefail
build=$1
source=$2
scratch=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
test -f "$prefix/lib/virel/plugins/librest_api.so"
test -f "$prefix/share/doc/rest_api_connector/README.md"
# The installed runner finds its own stand-in host library, not the build tree's.
ldd "$prefix/bin/rest_api_runner" | grep -q "libvirel.so.1 => $prefix/bin/../lib/rest_api_runner/"

read -r port pid < <("$source/scripts/httpbin")
"$prefix/bin/rest_api_runner" "$prefix/share/doc/rest_api_connector/examples/json_body.json" \
  --address "http://127.0.0.1:$port/" --width 0 >"$scratch/out" 2>"$scratch/err"
grep -q "cycle result: true" "$scratch/out"
grep -q '"User-Agent":"Virel Connect REST API Connector"' "$scratch/out"
grep -q "Going to write 2 items" "$scratch/err"

(cd "$build" && cpack -G DEB -B "$scratch/package" >/dev/null)
deb=$(ls "$scratch"/package/*.deb)
dpkg-deb -c "$deb" >"$scratch/contents"
for file in ./usr/lib/virel/plugins/librest_api.so ./usr/bin/rest_api_runner \
            ./usr/lib/rest_api_runner/libvirel.so.1 ./usr/share/doc/rest_api_connector/README.md; do
  grep -q " $file" "$scratch/contents" || { echo "missing from the package: $file"; exit 1; }
done
echo "1 passed, 0 failed"
