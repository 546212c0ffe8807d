#!/usr/bin/env bash
# The README's recipe for the Debian package, as it stands there (but for
# its sudo lines), builds the package it names; and the same sources build
# the same package, byte for byte, in two directories of different names
# and depths (the tree as it is, committed or not; the time is the last
# commit's, as a build in the git checkout takes it).
set -euo pipefail
source=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
{
  echo "set -euo pipefail"
  echo "nproc() { echo ${JOBS:-$(nproc)}; }"
  awk '/^Building the Debian package, installing/ { on = 1 } on && /^```$/ { exit }
       on && go { print } on && /^```sh$/ { go = 1 }' "$source/README.md" | grep -v '^sudo '
} >"$scratch/recipe.sh"
grep -q "cpack -G DEB" "$scratch/recipe.sh" || fail "no package recipe in the README"
named=$(grep -o 'virel-rest-api-connector_[^ ]*\.deb' "$source/README.md" | sort -u)
[ "$(wc -l <<<"$named")" -eq 1 ] || fail "the README names several package files: $named"
# The apt line's path, relative to the tree the recipe ran in.
path=$(sed -n 's|^sudo apt install \./\(build-package/.*\.deb\)$|\1|p' "$source/README.md")
[ -n "$path" ] || fail "the README's recipe installs no package it built"

export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(git -C "$source" log -1 --format=%ct)
debs=()
for tree in "$scratch/one/src" "$scratch/two/a/longer/path"; do
  mkdir -p "$tree"
  (cd "$source" && git ls-files -z --cached --others --exclude-standard | xargs -0 tar c 2>/dev/null) |
    tar x -C "$tree"
  (cd "$tree" && bash "$scratch/recipe.sh") >"$tree.log" 2>&1 ||
    { cat "$tree.log"; fail "the README's recipe in $tree"; }
  [ -f "$tree/$path" ] || fail "the recipe did not build $path: $(ls "$tree"/build-package/*.deb)"
  debs+=("$tree/$path")
done
if ! cmp "${debs[@]}"; then
  for deb in "${debs[@]}"; do dpkg-deb -R "$deb" "$deb.tree"; done
  diff -r "${debs[0]}.tree" "${debs[1]}.tree" || true
  fail "two builds of the same sources differ"
fi
echo "$path: the README's recipe builds it, the same bytes in both directories"
echo "1 passed, 0 failed"
