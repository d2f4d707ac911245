#!/usr/bin/env bash
# A whole headless run from outside: the splash screen at start-up, the title one second later,
# and the header and dialogs closed, as the trace tells it.
set -euo pipefail
source "$(dirname "$0")/lib/e2e.sh"
e2e_setup ui_headless "$@"
TMP=$WORK

"$BIN" --headless --run-for 2 --assets "$SRC/assets" --data-dir "$TMP/d" \
  --trace "$TMP/t.jsonl" >"$TMP/out" 2>&1 || fail "headless run failed: $(tail -5 "$TMP/out")"

python3 - "$TMP/t.jsonl" <<'PY'
import json, sys
frame = 1 / 60 + 1e-3  # one frame, and the trace's 4 decimals
ev = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
layers = [(e["t"], e["name"]) for e in ev if e["ev"] == "layer"]
assert len(layers) >= 2, f"layers entered: {layers}"
(t0, first), (t1, second) = layers[0], layers[1]
assert first == "SplashLayer", layers
assert abs(t0 - 0.0) <= frame, f"SplashLayer entered at {t0}"
assert second == "TopLayer", layers
assert abs(t1 - 1.0) <= frame, f"TopLayer entered at {t1}"
assert abs((t1 - t0) - 1.0) <= 1e-3, f"splash shown for {t1 - t0} s"
assert len(layers) == 2, f"nothing else is entered in 2 s: {layers}"
# Creating the dialogs closes none of them: no dialog event before anything is opened.
assert not [e for e in ev if e["ev"] in ("dialog_show", "dialog_hide")], "unexpected dialog events"
# The music is stopped on the splash screen's entry.
stops = [e["t"] for e in ev if e["ev"] == "bgm_stop"]
assert stops and abs(stops[0] - t0) <= 1e-3, f"music stop at {stops}"
assert ev[-1]["ev"] == "quit", ev[-1]
PY
echo "ok"
