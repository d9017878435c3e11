#!/usr/bin/env bash
# Writes CODE-MAP.md: one line per source file, the first sentence of the comment it opens with.
set -euo pipefail
cd "$(dirname "$0")/.."
{
  echo "# Code map"
  echo
  echo "One line per source file, taken from the comment each file opens with"
  echo "(regenerate with \`scripts/code-map.sh\`)."
  echo
  git ls-files '*.cpp' '*.h' '*.js' '*.mjs' | sort | while read -r f; do
    # A file deleted but not yet committed as gone (a move under way) has no line.
    [[ -f $f ]] || continue
    # The opening comment may wrap over several lines: join it, then keep its first sentence.
    sentence=$(awk '/^\/\//{sub(/^\/\/ ?/, ""); printf "%s ", $0; next} {exit}' "$f" |
      sed -E 's/[[:space:]]+$//; s/^(([^.]|\.[^ ])*\.)( .*)?$/\1/')
    echo "- \`$f\`: $sentence"
  done
} > CODE-MAP.md.new
# Replaced whole: a run that stops half way leaves the old map, not a cut one.
mv CODE-MAP.md.new CODE-MAP.md
