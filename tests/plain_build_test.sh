#!/usr/bin/env bash
# A plain configure on a machine without libvterm: it succeeds, keeps the programs and the
# unit tests, leaves out the emulator's tests and the benchmark, and says so once, naming the
# package that brings them.
set -euo pipefail
source_dir=$1
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
# pkg-config that finds no library stands for a machine without libvterm-dev.
if ! PKG_CONFIG_LIBDIR=/nonexistent cmake -S "$source_dir" -B "$build" >"$build/out" 2>&1; then
  cat "$build/out"
  fail "the configure failed"
fi
notices=$(grep -c "^Tests left out:" "$build/out" || true)
[ "$notices" -eq 1 ] || fail "$notices notices of tests left out, want 1"
grep -q "Tests left out:.*libvterm-dev" "$build/out" || fail "the notice does not name libvterm-dev"
targets=$(cmake --build "$build" --target help)
for target in catalog purchase pagekit unit_tests; do
  grep -qx "\.\.\. $target" <<<"$targets" || fail "no target $target"
done
for target in pty_harness e2e_tests output_bench; do
  ! grep -qx "\.\.\. $target" <<<"$targets" || fail "target $target needs libvterm"
done
[ "$failures" -eq 0 ] && echo "plain configure without libvterm: programs and unit tests kept, one notice"
exit "$failures"
