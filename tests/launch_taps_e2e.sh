#!/usr/bin/env bash
# End to end: a launch answers every tap after the splash's own second. A tap while the cast and
# logo come in finishes the title at once (its flash and music in that very frame) and its start
# button takes the next tap; a tap on the launch's opening ends it in that frame, early or late
# in it, with the title under it finished, so the next tap starts. Checked on the traces, to the frame, and
# on a screenshot of the title finished by a tap.
#
#   bash tests/launch_taps_e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
source "$(dirname "$0")/lib/e2e.sh"
e2e_setup launch_taps_e2e "$@"

START='[375,167]'  # the start button's centre
run() {  # name, run-for, then the taps' times (each a press there and its release a frame on)
  local name=$1 secs=$2; shift 2
  : >"$WORK/$name.jsonl"
  for t in "$@"; do echo "{\"t\":$t,\"tap_xy\":$START}" >>"$WORK/$name.jsonl"; done
  "$BIN" --headless --data-dir "$WORK/data_$name" --content-url "file://$SRC/content/nazotoki.json" \
    --input "$WORK/$name.jsonl" --trace "$WORK/trace_$name.jsonl" --run-for "$secs" --seed 1 \
    --verbose --screenshot "2.3:$WORK/$name.png" >"$WORK/run_$name.log" 2>&1 ||
    { tail -20 "$WORK/run_$name.log"; fail "run $name failed"; }
}
run still 6
run entrance 4 2.0 2.2           # the title coming in: finished, then started
run opening 6 3.0 3.3            # the opening just up: gone with the title finished, started
run late 20 17.0 17.2            # the opening's last fade: gone, started

python3 - "$WORK" <<'PY' || fail "a tap of the launch went unanswered"
import json, sys
work, frame = sys.argv[1], 1 / 60
def load(name):
    return [json.loads(l) for l in open(f"{work}/trace_{name}.jsonl")]
def at(ev, kind, **kw):
    return [e["t"] for e in ev if e["ev"] == kind and all(e.get(k) == v for k, v in kw.items())]
def skipped(ev):
    return [e["t"] for e in ev if e["ev"] == "log" and "skipped by a tap" in e.get("msg", "")]
def near(got, want, what):
    assert got and abs(got[0] - want) < frame / 2, f"{what}: {got} (wanted {want:.4f})"

still = load("still")
title = at(still, "layer", name="TopLayer")[0]
# Untouched, the title's flash comes 2 s in and its music 3 s in: the taps below come before.
near(at(still, "se", id="top_anime"), title + 2.0, "untouched flash")
near(at(still, "bgm", name="top"), title + 3.0, "untouched music")

ev = load("entrance")
near(at(ev, "se", id="top_anime"), 2.0 + frame, "flash of the title finished by the tap")
near(at(ev, "bgm", name="top"), 2.0 + frame, "music of the title finished by the tap")
near(at(ev, "se", id="top_start"), 2.2 + frame, "start pressed on the finished title")
near(at(ev, "layer", name="NovelLayer"), 2.2 + frame + 1.05, "story after the start")

ev = load("opening")
near(skipped(ev), 3.0 + frame, "opening ended by the tap")
near(at(ev, "bgm", name="top"), 3.0 + frame, "the title under it finished by the same tap")
near(at(ev, "se", id="top_start"), 3.3 + frame, "start after the opening")
near(at(ev, "layer", name="NovelLayer"), 3.3 + frame + 1.05, "story after the start")

ev = load("late")
near(skipped(ev), 17.0 + frame, "opening ended in its last fade")
near(at(ev, "se", id="top_start"), 17.2 + frame, "start after the late opening")
near(at(ev, "layer", name="NovelLayer"), 17.2 + frame + 1.05, "story after the start")
print("launch_taps_e2e: every tap answered in its frame")
PY
cmp -s "$WORK/entrance.png" "$WORK/still.png" && fail "the tap did not change the title on screen"
echo "launch_taps_e2e: ok"
