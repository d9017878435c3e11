#!/usr/bin/env bash
# The Debian packages the test suite needs besides the build's: installed when missing (as root),
# otherwise named together with the command that installs them.
set -euo pipefail
exec "$(dirname "$0")/build-deps.sh" pkg-config libgtest-dev libvterm-dev cups-daemon cups-client \
  cups-filters groff-base tmux less
