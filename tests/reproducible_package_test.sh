#!/usr/bin/env bash
# The README's recipe for the Debian package, as it stands there (but for
# its sudo lines), builds the package it names; and the same sources build
# the same package, byte for byte, in two directories of different names
# and depths, with SOURCE_DATE_EPOCH unset: one a git checkout whose last
# commit is of another date, the other a tree without git (a release
# tarball, git archive); both take the changelog's date. Both are the tree
# as it is, committed or not.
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
# Every package file the README names is of this version, for a release.
version=$(sed -n 's/^project(rest_api_connector VERSION \([0-9.]*\) .*/\1/p' "$source/CMakeLists.txt")
named=$(grep -o 'virel-rest-api-connector_[^ `]*\.deb' "$source/README.md" | sort -u)
other=$(grep -v -x "virel-rest-api-connector_${version//./\\.}+deb\(1[23]\|\*\)_amd64\.deb" <<<"$named" || true)
[ -z "$other" ] || fail "the README names package files of another version: $other"
# The apt line's path, relative to the tree the recipe ran in: the file of
# the release this runs on.
pattern=$(sed -n 's|^sudo apt install \./\(build-package/.*\.deb\)$|\1|p' "$source/README.md")
[ -n "$pattern" ] || fail "the README's recipe installs no package it built"
release=$(. /etc/os-release && echo "$VERSION_ID")
path=build-package/virel-rest-api-connector_${version}+deb${release}_amd64.deb
# shellcheck disable=SC2053
[[ $path == $pattern ]] || fail "the README's $pattern is not this release's $path"

unset SOURCE_DATE_EPOCH
released=$(sed -n 's/^ -- .*>  //p' "$source/packaging/changelog.in" | head -1)
[ -n "$released" ] || fail "no date in the changelog's top entry"
debs=()
for tree in "$scratch/one/src" "$scratch/two/a/longer/path"; do
  mkdir -p "$tree"
  (cd "$source" && git ls-files -z --cached --others --exclude-standard | xargs -0 tar c 2>/dev/null) |
    tar x -C "$tree"
  if [ "$tree" = "$scratch/one/src" ]; then
    (cd "$tree" && git init -q && git add -A &&
      GIT_AUTHOR_DATE="2001-02-03T04:05:06Z" GIT_COMMITTER_DATE="2001-02-03T04:05:06Z" \
        git -c user.name=test -c user.email=test@invalid commit -qm tree) ||
      fail "no git checkout of the tree"
  fi
  (cd "$tree" && bash "$scratch/recipe.sh") >"$tree.log" 2>&1 ||
    { cat "$tree.log"; fail "the README's recipe in $tree"; }
  [ -f "$tree/$path" ] || fail "the recipe did not build $path: $(ls "$tree"/build-package/*.deb)"
  debs+=("$tree/$path")
done
# Every member carries the changelog's date.
expect=$(date -u -d "$released" '+%Y-%m-%d %H:%M:%S')
for deb in "${debs[@]}"; do
  dated=$(dpkg-deb --fsys-tarfile "$deb" | TZ=UTC tar tv --full-time | awk '{ print $4, $5 }' | sort -u)
  [ "$dated" = "$expect" ] || fail "the package $deb is dated [$dated], not the changelog's [$expect]"
done
if ! cmp "${debs[@]}"; then
  for deb in "${debs[@]}"; do dpkg-deb -R "$deb" "$deb.tree"; done
  diff -r "${debs[0]}.tree" "${debs[1]}.tree" || true
  fail "two builds of the same sources differ"
fi
echo "$path: the README's recipe builds it, the same bytes from git and from a tree without git, dated as the changelog"
echo "1 passed, 0 failed"
