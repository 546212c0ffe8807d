#!/usr/bin/env bash
# Installs into a scratch prefix and runs the installed runner against the
# installed plugin and a local httpbin; builds the Debian package, holds it
# to lintian (no tag at all, pedantic ones included), and runs the runner from the unpacked
# package.
set -euo pipefail
build=$1
source=$2
scratch=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$scratch"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
package=virel-rest-api-connector
private=usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/$package
doc=usr/share/doc/$package
read -r port pid < <("$source/scripts/httpbin")

# Runs the runner of a tree on an example against httpbin: the outcome
# column shows, and the plugin the runner loaded is the tree's own.
run_example() {
  local root=$1
  "$root/bin/rest_api_runner" "$root/share/doc/$package/examples/json_body.json" \
    --address "http://127.0.0.1:$port/" -v >"$scratch/out" 2>"$scratch/err" ||
    fail "the runner in $root: exit $?: $(cat "$scratch/err")"
  grep -q "^tank_level  *200  *[0-9]* ms  " "$scratch/out" || fail "no outcome column: $(cat "$scratch/out")"
  grep -q "Going to write 2 items" "$scratch/err" || fail "no plugin log: $(cat "$scratch/err")"
  # The runner finds its own stand-in host library, not the build tree's.
  # (Through a file: grep -q leaving a pipe early would fail ldd under pipefail.)
  ldd "$root/bin/rest_api_runner" >"$scratch/ldd"
  grep -q "libvirel.so.1 => $root/bin/../${private#usr/}/" "$scratch/ldd" ||
    fail "the runner in $root does not use its private libvirel.so.1"
}

# What is packaged is built as the package is (Release): a tree of another
# build type (Debug's -O0 has no fortified calls) is built again so here.
if ! grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$build/CMakeCache.txt"; then
  cmake -S "$source" -B "$scratch/release" -DCMAKE_BUILD_TYPE=Release -DREST_API_TESTS=OFF >/dev/null
  cmake --build "$scratch/release" -j"${JOBS:-$(nproc)}" >/dev/null
  build=$scratch/release
fi

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
test -f "$prefix/lib/virel/plugins/librest_api.so" || fail "no plugin installed"
run_example "$prefix"

(cd "$build" && cpack -G DEB -B "$scratch/package" >/dev/null)
deb=$(ls "$scratch"/package/*.deb)
# The package names the release it was built on, in its version and its file.
version=$(sed -n 's/^project(rest_api_connector VERSION \([0-9.]*\) .*/\1/p' "$source/CMakeLists.txt")
release=$(. /etc/os-release && echo "$VERSION_ID")
[ "$(basename "$deb")" = "${package}_${version}+deb${release}_amd64.deb" ] ||
  fail "the package $(basename "$deb") is not named for $version on Debian $release"
[ "$(dpkg-deb -f "$deb" Version)" = "$version+deb$release" ] ||
  fail "the package's version $(dpkg-deb -f "$deb" Version) is not $version+deb$release"
dpkg-deb -c "$deb" >"$scratch/contents"
for file in usr/lib/virel/plugins/librest_api.so usr/bin/rest_api_runner \
            "$private/libvirel.so.1" usr/share/man/man1/rest_api_runner.1.gz \
            "$doc/README.md.gz" "$doc/copyright" "$doc/changelog.gz" "$doc/config.schema.json" \
            "$doc/output.schema.json" "$doc/examples/json_body.json"; do
  grep -q " ./$file\( ->.*\)\?$" "$scratch/contents" || fail "missing from the package: $file"
done
# The demonstration program writes to a public service for ever: not packaged.
! grep -q "rest_api_demo" "$scratch/contents" || fail "rest_api_demo is in the package"
# The installed README names installed paths, not the source tree's.
zcat "$prefix/share/doc/$package/README.md.gz" >"$scratch/readme"
! grep -nE "(^|[ (\`])(scripts|build)/" "$scratch/readme" || fail "the installed README names the source tree"
grep -q "=/usr/share/doc/$package/examples$" "$scratch/readme" || fail "the installed README names no installed example"
# Every file carries the date of the changelog's top entry (or
# SOURCE_DATE_EPOCH's), not the build's own.
epoch=$(sed -n 's/^set(CPACK_REST_API_SOURCE_DATE_EPOCH "\([0-9]*\)")$/\1/p' "$build/CPackConfig.cmake")
released=$(date -u -d "$(sed -n 's/^ -- .*>  //p' "$source/packaging/changelog.in" | head -1)" +%s)
[ "$epoch" = "${SOURCE_DATE_EPOCH:-$released}" ] || fail "the package's time $epoch is not the changelog's $released"
when=$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M')
times=$(TZ=UTC dpkg-deb -c "$deb" | awk '{ print $4 " " $5 }' | sort -u)
[ "$times" = "$when" ] || fail "the package's files are not dated $when: $times"
depends=$(dpkg-deb -f "$deb" Depends)
# Debian 13 names Qt's and libcurl's packages for their 64-bit time_t build.
for names in libc6 libstdc++6 libgcc-s1 "libqt5core5a libqt5core5t64" "libcurl4 libcurl4t64"; do
  found=""
  for name in $names; do [[ ", $depends" != *", $name "* ]] || found=$name; done
  [ -n "$found" ] || fail "Depends lacks ${names// / or }: $depends"
done

# Without the tools for its Depends or its manual page, no package at all.
printf 'include("%s/CPackConfig.cmake")\nset(CPACK_REST_API_MISSING " help2man (the manual page)")\n' \
  "$build" >"$scratch/refused.cmake"
if (cd "$build" && cpack --config "$scratch/refused.cmake" -G DEB -B "$scratch/refused") \
    >"$scratch/refused.log" 2>&1; then
  fail "a package was built without its manual page"
fi
for part in "Cannot build the Debian package without: help2man (the manual page)." \
            "Install them with scripts/install-deps package"; do
  grep -q "$part" "$scratch/refused.log" || fail "no reason given: $(cat "$scratch/refused.log")"
done

# Pedantic and informational tags too: lintian may print nothing at all.
# (True when it printed no tag; its output in $scratch/lintian.)
lintian_clean() {
  lintian --pedantic --display-info --fail-on error,warning,info,pedantic --tag-display-limit 0 \
    "$1" >"$scratch/lintian" 2>&1 && ! grep -qE '^[A-Z]: ' "$scratch/lintian"
}
lintian_clean "$deb" || fail "lintian has tags: $(cat "$scratch/lintian")"
# The check sees an informational tag: the runner with a .comment section
# put back (which the build strips) must fail it.
dpkg-deb -R "$deb" "$scratch/commented"
echo "GCC: (Debian) 12" >"$scratch/comment"
objcopy --add-section .comment="$scratch/comment" "$scratch/commented/usr/bin/rest_api_runner"
(cd "$scratch/commented" && find usr -type f | sort | xargs md5sum) >"$scratch/commented/DEBIAN/md5sums"
dpkg-deb --root-owner-group -b "$scratch/commented" "$scratch/commented.deb" >/dev/null
! lintian_clean "$scratch/commented.deb" || fail "lintian passed a runner with a .comment section"
grep -q "^I: .*binary-has-unneeded-section" "$scratch/lintian" ||
  fail "lintian did not name the .comment section: $(cat "$scratch/lintian")"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
# Hardened as Debian builds, and more. Two findings of hardening-check are
# not ours: where the compiler proved every copy's size, fortify finds only
# unprotected calls; and its control-flow check reads a note that the linker
# keeps only when every object carries it, which Debian 12's own crti.o and
# crtn.o do not (no binary of Debian 12 has it), so every object of ours is
# checked for the note instead.
# Branch protection (hardening-check in Debian 13) is arm64's.
skipped=(--nocfprotection)
help=$(hardening-check --help 2>&1 || true)
[[ $help != *--nobranchprotection* ]] || skipped+=(--nobranchprotection)
for binary in usr/bin/rest_api_runner usr/lib/virel/plugins/librest_api.so "$private/libvirel.so.1"; do
  if ! hardening-check "${skipped[@]}" --quiet "$root/$binary" >"$scratch/hardening" 2>&1; then
    grep -v -e "^$root/$binary:" -e "only unprotected functions found" -e "(ignored)" \
      "$scratch/hardening" >"$scratch/findings" || true
    [ ! -s "$scratch/findings" ] || fail "hardening-check $binary: $(cat "$scratch/hardening")"
  fi
done
mapfile -t objects < <(find "$build"/{rest_api,runner,host}/CMakeFiles -name '*.o')
((${#objects[@]} > 30)) || fail "the packaged binaries' objects are not in $build"
for object in "${objects[@]}"; do
  readelf -n "$object" | grep -q "x86 feature: IBT, SHSTK" || fail "$object: built without -fcf-protection"
done
run_example "$root/usr"
# With LD_LIBRARY_PATH naming another libvirel.so.1 (as a closed host's
# wrapper leaves it) and a libQt5Core.so.5 in the working directory, the
# packaged runner still loads its own stand-in and the system's Qt.
foreign=$1/foreign
[ -f "$foreign/host/libvirel.so.1" ] || fail "no foreign libvirel.so.1 in $foreign"
outside() { (cd "$foreign/working_directory" && LD_LIBRARY_PATH=$foreign/host "$root/usr/bin/rest_api_runner" "$@"); }
outside --version >"$scratch/out" 2>&1 || fail "--version under LD_LIBRARY_PATH: $(cat "$scratch/out")"
outside --check-host "$root/$private/libvirel.so.1" --plugin "$root/usr/lib/virel/plugins/librest_api.so" \
  >"$scratch/out" 2>&1 || fail "--check-host under LD_LIBRARY_PATH: $(cat "$scratch/out")"
outside "$root/$doc/examples/json_body.json" --dry-run --plugin "$root/usr/lib/virel/plugins/librest_api.so" \
  >"$scratch/out" 2>&1 || fail "a dry run under LD_LIBRARY_PATH: $(cat "$scratch/out")"
grep -q "^=== " "$scratch/out" || fail "the dry run under LD_LIBRARY_PATH showed no request: $(cat "$scratch/out")"
# The README's try-it recipe as it is pasted (without its apt line), on the
# unpacked package, with a free port in place of 8080 (the runner's own
# --address follows it there).
free=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
{
  echo "set -e"
  echo "rest_api_runner() { \"$root/usr/bin/rest_api_runner\" --address http://127.0.0.1:$free/ \"\$@\"; }"
  awk '/^## Trying a configuration/ { on = 1 } on && /^```$/ { exit } on && go { print } on && /^```sh$/ { go = 1 }' \
    "$source/README.md" | grep -v '^sudo ' | sed "s|/usr/share/doc/$package|$root/$doc|g; s|8080|$free|g"
} >"$scratch/recipe.sh"
grep -q "rest_api_runner --read" "$scratch/recipe.sh" || fail "no recipe in the README: $(cat "$scratch/recipe.sh")"
bash "$scratch/recipe.sh" >"$scratch/recipe.out" 2>&1 || fail "the README's recipe: $(cat "$scratch/recipe.out")"
grep -q "^fetch_get  *200 " "$scratch/recipe.out" || fail "the recipe read nothing: $(cat "$scratch/recipe.out")"

# The manual page is the runner's own help.
zcat "$root/usr/share/man/man1/rest_api_runner.1.gz" >"$scratch/man"
for part in "Exit status" "dry\\\\-run" "Configuration file" "$package [0-9]" "^.SH EXAMPLES" \
            "^.SH FILES" "librest_api.so" "output.schema.json" '^.SH "SEE ALSO"' \
            "the runner loads /usr/lib/virel/plugins/librest_api.so[.]$"; do
  grep -q "$part" "$scratch/man" || fail "the manual page lacks $part"
done
! grep -q "help\\\\-all" "$scratch/man" || fail "the manual page offers Qt's --help-all"
! grep -q "build tree" "$scratch/man" || fail "the manual page names a build tree"
# The file's shape is one block, line by line.
grep -A4 '^\.nf$' "$scratch/man" | grep -q '^ *"items": \[' || fail "the file's shape is broken up"
echo "1 passed, 0 failed"
