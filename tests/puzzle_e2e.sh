#!/usr/bin/env bash
# End to end: the sample story played headless up to its first puzzle, where the player closes
# the question, pinches the picture larger and taps a wrong spot; checked on the trace (question
# dialog, tap sound, haptics, the miss screen 4.8 s after the tap) and on two screenshots.
#
#   bash tests/puzzle_e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
source "$(dirname "$0")/lib/e2e.sh"
e2e_setup puzzle_e2e "$@"

run() {  # input file, run-for, extra arguments...
  local input=$1 secs=$2; shift 2
  "$BIN" --headless --data-dir "$WORK/data_$secs" --content-url "file://$SRC/content/nazotoki.json" \
    --input "$input" --trace "$WORK/trace_$secs.jsonl" --run-for "$secs" --seed 3 "$@" \
    >"$WORK/run_$secs.log" 2>&1 || { echo "puzzle_e2e: run failed"; tail -20 "$WORK/run_$secs.log"; exit 1; }
}

# Pass 1: the story, tapped forward, until the puzzle screen comes up.
e2e_story_taps "$WORK/story.jsonl" 150
run "$WORK/story.jsonl" 150
PLAY_AT=$(e2e_first_layer "$WORK/trace_150.jsonl" PlayLayer)
[ -n "$PLAY_AT" ] || { echo "puzzle_e2e: the story never reached a puzzle"; exit 1; }

# Pass 2: the same run (same seed, same taps), then the puzzle is played.
python3 - "$WORK/story.jsonl" "$WORK/play.jsonl" "$PLAY_AT" <<'PY'
import json, sys
t0 = float(sys.argv[3])
out = open(sys.argv[2], "w")
for l in open(sys.argv[1]):
    if json.loads(l)["t"] < t0 - 0.2:
        out.write(l)
def put(dt, **kw):
    kw["t"] = round(t0 + dt, 3)
    out.write(json.dumps(kw) + "\n")
put(2.2, tap="Dialogs/QuestionDialog/btn_close")
put(3.5, touches=[[275, 800], [475, 800]])
put(3.6, touches=[[225, 800], [525, 800]])
put(3.7, touches=[])
put(4.5, tap_xy=[600, 518])
PY
END=$(python3 -c "print(round($PLAY_AT + 12, 2))")
SHOT1=$(python3 -c "print(round($PLAY_AT + 4.0, 2))")
SHOT2=$(python3 -c "print(round($PLAY_AT + 7.3, 2))")
run "$WORK/play.jsonl" "$END" --screenshot "$SHOT1:$WORK/zoomed.png" --screenshot "$SHOT2:$WORK/marker.png"

python3 - "$WORK/trace_$END.jsonl" "$PLAY_AT" "$WORK/zoomed.png" "$WORK/marker.png" <<'PY'
import json, os, sys
events = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
t0 = float(sys.argv[2])
failures = []
def check(cond, what):
    if not cond:
        failures.append(what)
def after(ev, **kw):
    return [e["t"] for e in events
            if e["ev"] == ev and e["t"] >= t0 - 1e-6 and all(e.get(k) == v for k, v in kw.items())]
check(after("dialog_show", name="QuestionDialog"), "no question dialog")
check(after("dialog_hide", name="QuestionDialog"), "the question dialog was not closed")
taps = after("se", id="etoki_tap")
check(len(taps) == 1, "tap sounds: %s" % taps)
check(len(after("haptic")) == 1, "haptics: %s" % after("haptic"))
miss = after("layer", name="MissLayer")
check(len(miss) == 1, "miss screen entries: %s" % miss)
check(not after("layer", name="ClearLayer"), "a wrong tap cleared")
if taps and miss:
    check(abs(miss[0] - taps[0] - 4.8) < 0.002, "miss %.4f s after the tap" % (miss[0] - taps[0]))
for shot in sys.argv[3:]:
    check(os.path.exists(shot) and os.path.getsize(shot) > 10000, "no screenshot %s" % shot)
if failures:
    print("puzzle_e2e: FAILED\n  " + "\n  ".join(failures))
    sys.exit(1)
print("puzzle_e2e: ok (puzzle at %.2f s, miss %.3f s after the tap)" % (t0, miss[0] - taps[0]))
PY
