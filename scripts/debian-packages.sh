#!/usr/bin/env bash
# Makes sure the named Debian packages are installed. As root it installs the missing ones;
# as anyone else it names them and the command that installs them, and exits with status 1.
set -euo pipefail
if [ $# -eq 0 ]; then
  echo "usage: $0 PACKAGE..." >&2
  exit 2
fi
if ! command -v dpkg-query >/dev/null; then
  echo "$0: not a Debian system: install the equivalents of these Debian packages: $*" >&2
  exit 1
fi
missing=()
for pkg in "$@"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  {
    echo "Missing Debian packages: ${missing[*]}"
    echo "Install them as root, for example with:"
    echo "  sudo apt-get install ${missing[*]}"
    echo "then run this command again."
  } >&2
  exit 1
fi
echo "Installing Debian packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Services must not start at install time; the tests start their own.
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
