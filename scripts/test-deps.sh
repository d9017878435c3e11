#!/usr/bin/env bash
# The Debian packages the test suite needs besides the build's: installed when missing (as root),
# otherwise named together with the command that installs them.
set -euo pipefail
# The web page's tests build it with emscripten and drive Chromium from node; npm comes with
# some builds of nodejs and is a package of its own with Debian's.
web=(emscripten chromium nodejs)
command -v npm >/dev/null || web+=(npm)
exec "$(dirname "$0")/build-deps.sh" pkg-config libgtest-dev libvterm-dev cups-daemon cups-client \
  cups-filters groff-base tmux less tidy lintian dpkg-dev "${web[@]}"
