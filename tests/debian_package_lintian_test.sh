#!/usr/bin/env bash
# The Debian package as `make package` makes it, from a release build of its own: lintian
# --pedantic reports no error and no warning, and none of the hardening or stripping notes
# that the build now takes care of.
set -euo pipefail
source=$1
jobs=${2:-4}
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVIEWER_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(echo "$build"/*.deb)
# lintian warns on stderr that it runs as root; its tags come on stdout.
report=$(lintian --pedantic --display-info --no-tag-display-limit "$deb" 2>/dev/null) || true
failures=0
while IFS= read -r line; do
  case $line in
    E:* | W:*) echo "FAIL $line"; failures=$((failures + 1)) ;;
    *hardening-* | *binary-has-unneeded-section* | *uncompressed-manual-page* | *no-changelog* | \
      *no-copyright-file* | *extended-description-line-too-long*)
      echo "FAIL $line"; failures=$((failures + 1)) ;;
    ?:*) echo "note $line" ;;
  esac
done <<<"$report"
[ "$failures" -eq 0 ] && echo "lintian --pedantic: no error, no warning in $(basename "$deb")"
exit "$failures"
