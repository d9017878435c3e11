#!/usr/bin/env bash
# Writes CODE-MAP.md: one line per source file, from the sentence each file opens with.
set -euo pipefail
cd "$(dirname "$0")/.."
{
  echo "# Code map"
  echo
  echo "One line per source file, taken from the comment each file opens with"
  echo "(regenerate with \`scripts/code-map.sh\`)."
  echo
  git ls-files '*.cpp' '*.h' | sort | while read -r f; do
    line=$(grep -m1 -E '^//' "$f" | sed -E 's|^// ?||')
    echo "- \`$f\`: $line"
  done
} > CODE-MAP.md
