#!/usr/bin/env bash
# Installs the Debian packages the test suite needs when the machine lacks them.
set -euo pipefail
needed=()
for pkg in cmake g++ make pkg-config libgtest-dev libvterm-dev \
           cups-daemon cups-client cups-filters; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || needed+=("$pkg")
done
[ ${#needed[@]} -eq 0 ] && exit 0
echo "Installing test dependencies: ${needed[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
# Services must not start at install time; the tests start their own.
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${needed[@]}" >/dev/null
