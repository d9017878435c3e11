#!/usr/bin/env bash
# The installation as `make install` does it, under DESTDIR and a prefix: the programs and their
# manual pages where users look, the installed programs answering --version, the pages clean.
set -euo pipefail
build=$1  # then the programs that must be installed
shift
programs=("$@")
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build" --prefix /opt/viewer >/dev/null
root=$stage/opt/viewer
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
for program in "${programs[@]}"; do
  [ -x "$root/bin/$program" ] || fail "bin/$program is not installed"
  page=$root/share/man/man1/$program.1
  [ -f "$page" ] || { fail "share/man/man1/$program.1 is not installed"; continue; }
  version=$("$root/bin/$program" --version </dev/null) || fail "$program --version: status $?"
  grep -q "^\.TH ${program^^} 1 .* ${version##* }\"" "$page" || fail "$program.1 does not carry version '${version##* }'"
  warnings=$(groff -t -man -ww -z -Tutf8 "$page" 2>&1) || fail "groff failed on $program.1"
  [ -z "$warnings" ] || fail "$program.1: $warnings"
done
# The author's guide that pagekit(1) names.
guide=$(sed -n 's/^\.I \(.*authoring\.md\)$/\1/p' "$root/share/man/man1/pagekit.1" 2>/dev/null | head -1)
[ -n "$guide" ] && [ -f "$root/$guide" ] || fail "the guide pagekit(1) names ('$guide') is not installed"
# Nothing lands outside the prefix.
outside=$(find "$stage" -mindepth 1 -maxdepth 1 ! -name opt)
[ -z "$outside" ] || fail "installed outside the prefix: $outside"
[ "$failures" -eq 0 ] && echo "install: ${programs[*]} and their pages in place"
exit "$failures"
