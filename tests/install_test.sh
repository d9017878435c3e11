#!/usr/bin/env bash
# The installation as `make install` does it, under DESTDIR and a prefix: the programs and their
# manual pages where users look, the installed programs answering --version, the pages clean and
# compressed without a name or a time, the programs without the compiler's .comment notes, and
# the copyright and changelog beside the guide.
set -euo pipefail
build=$1  # then the programs that must be installed
shift
programs=("$@")
stage=$(mktemp -d)
pages=$(mktemp -d)  # the pages uncompressed, for groff
trap 'rm -rf "$stage" "$pages"' EXIT
DESTDIR="$stage" cmake --install "$build" --prefix /opt/viewer >/dev/null
root=$stage/opt/viewer
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
# gzip -9n: flags 0 (no name stored) and a zero time in the header (bytes 3 to 7).
stamped() { [ "$(od -An -tx1 -j3 -N5 "$1" | tr -d ' \n')" != "0000000000" ]; }
for program in "${programs[@]}"; do
  [ -x "$root/bin/$program" ] || fail "bin/$program is not installed"
  readelf -S "$root/bin/$program" | grep -q '\.comment' && fail "bin/$program has a .comment section"
  compressed=$root/share/man/man1/$program.1.gz
  [ -f "$compressed" ] || { fail "share/man/man1/$program.1.gz is not installed"; continue; }
  stamped "$compressed" && fail "$program.1.gz holds a name or a time"
  page=$pages/$program.1
  gzip -dc "$compressed" >"$page"
  version=$("$root/bin/$program" --version </dev/null) || fail "$program --version: status $?"
  grep -q "^\.TH ${program^^} 1 .* ${version##* }\"" "$page" || fail "$program.1 does not carry version '${version##* }'"
  warnings=$(groff -t -man -ww -z -Tutf8 "$page" 2>&1) || fail "groff failed on $program.1"
  [ -z "$warnings" ] || fail "$program.1: $warnings"
done
# The author's guide that pagekit(1) names.
guide=$(gzip -dc "$root/share/man/man1/pagekit.1.gz" | sed -n 's/^\.I \(.*authoring\.md\)$/\1/p' | head -1)
[ -n "$guide" ] && [ -f "$root/$guide" ] || fail "the guide pagekit(1) names ('$guide') is not installed"
docs=$root/share/doc/lanternfish-page-reader
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$docs/copyright" || fail "no machine-readable copyright file in share/doc"
[ -f "$docs/changelog.gz" ] && ! stamped "$docs/changelog.gz" &&
  gzip -dc "$docs/changelog.gz" | head -1 | grep -q "(${version##* })" ||
  fail "share/doc's changelog.gz is missing, stamped, or not of this version"
# Nothing lands outside the prefix.
outside=$(find "$stage" -mindepth 1 -maxdepth 1 ! -name opt)
[ -z "$outside" ] || fail "installed outside the prefix: $outside"
[ "$failures" -eq 0 ] && echo "install: ${programs[*]} and their pages in place"
exit "$failures"
