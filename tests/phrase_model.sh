#!/bin/bash
# The phrase table the game is built with is the one its model file gives.
set -euo pipefail
SRC=${2:-$(cd "$(dirname "$0")/.." && pwd)}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
python3 "$SRC/tools/phrase_model.py" "$SRC/third_party/budoux/ja.json" "$out"
if ! cmp -s "$out" "$SRC/src/engine/phrase_model.inc"; then
  echo "src/engine/phrase_model.inc is not what tools/phrase_model.py makes of the model"
  exit 1
fi
echo "1 passed, 0 failed"
