#!/usr/bin/env bash
# The Debian packages a build of the programs needs, and any further ones given: installed when
# missing (as root), otherwise named together with the command that installs them.
set -euo pipefail
exec "$(dirname "$0")/debian-packages.sh" cmake g++ make zlib1g-dev libncurses-dev \
  libutf8proc-dev "$@"
