#!/usr/bin/env bash
# The benchmark's peers beside less (most, vim, nano, w3m, mc's viewer) and valgrind for the
# footprint of each key: installed when missing (as root), otherwise named together with the
# command that installs them.
set -euo pipefail
exec "$(dirname "$0")/../scripts/build-deps.sh" less most vim nano w3m mc valgrind
