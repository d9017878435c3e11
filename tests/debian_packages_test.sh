#!/usr/bin/env bash
# The package check as a user who cannot install: it names exactly the missing packages and the
# command that installs them, and stops with status 1; nothing missing is silent success.
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cp "$script" "$work/debian-packages.sh"
chmod 755 "$work/debian-packages.sh"
as_user=()
# As root, drop to an unprivileged user, so the install path is never taken here.
[ "$(id -u)" -ne 0 ] || as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
failures=0
check() {  # name, expected status, expected stderr (a grep pattern, or empty for none), command...
  local name=$1 want_status=$2 want_err=$3
  shift 3
  local status=0
  (cd "$work" && "${as_user[@]}" "$@" >"$work/out" 2>"$work/err") || status=$?
  if [ "$status" -ne "$want_status" ]; then
    echo "FAIL $name: status $status, want $want_status"; cat "$work/err"; failures=$((failures + 1))
  elif [ -z "$want_err" ] && [ -s "$work/err" -o -s "$work/out" ]; then
    echo "FAIL $name: unexpected output"; cat "$work/out" "$work/err"; failures=$((failures + 1))
  elif [ -n "$want_err" ] && ! grep -qx -- "$want_err" "$work/err"; then
    echo "FAIL $name: stderr lacks '$want_err'"; cat "$work/err"; failures=$((failures + 1))
  fi
}
missing=docviewer-no-such-package
check "all present" 0 "" ./debian-packages.sh bash coreutils
check "missing named" 1 "Missing Debian packages: $missing" ./debian-packages.sh bash "$missing"
check "install advice" 1 "  sudo apt-get install $missing" ./debian-packages.sh bash "$missing"
check "no packages given" 2 "usage: .*" ./debian-packages.sh
check "not Debian" 1 ".*not a Debian system.*: bash $missing" env PATH=/nonexistent /bin/bash ./debian-packages.sh bash "$missing"
[ "$failures" -eq 0 ] && echo "debian-packages: all checks passed"
exit "$failures"
