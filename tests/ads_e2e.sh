#!/usr/bin/env bash
# End to end, headless: the sample story's first puzzle answered wrong once, then right, with the
# sample's ad values (a trap every 2nd outcome screen, an interstitial every 2nd retry or answer
# screen). Every ad moment must show in the trace, every lock must be released and the story
# reached again - once with every ad request filling (--ad-fill 1), once with none (--ad-fill 0).
#
#   bash tests/ads_e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
source "$(dirname "$0")/lib/e2e.sh"
e2e_setup ads_e2e "$@"

run() {  # name, input, run-for, extra arguments...
  local name=$1 input=$2 secs=$3; shift 3
  "$BIN" --headless --data-dir "$WORK/data_$name" --content-url "file://$SRC/content/nazotoki.json" \
    --input "$input" --trace "$WORK/trace_$name.jsonl" --run-for "$secs" --seed 5 "$@" \
    >"$WORK/run_$name.log" 2>&1 || { echo "ads_e2e: run $name failed"; tail -20 "$WORK/run_$name.log"; exit 1; }
}

# Pass 1: the story tapped forward until the first puzzle comes up.
e2e_story_taps "$WORK/story.jsonl" 120 Layers/
run story "$WORK/story.jsonl" 120
PLAY_AT=$(e2e_first_layer "$WORK/trace_story.jsonl" PlayLayer)
[ -n "$PLAY_AT" ] || { echo "ads_e2e: the story never reached the first puzzle"; exit 1; }

# Pass 2: the same story; at the puzzle a wrong tap first, then every button the outcome screens
# and their ads offer, in turn, the right answer among them.
python3 - "$WORK/play.jsonl" "$PLAY_AT" <<'PY'
import json, sys
out = open(sys.argv[1], "w")
play = float(sys.argv[2])
def put(t, **a):
    a["t"] = round(t, 3)
    out.write(json.dumps(a) + "\n")
put(20.0, tap="Layers/TopLayer/btn_start")
t = 21.6
while t < play - 0.5:
    put(t, tap="Layers/NovelLayer/NextButton")
    t += 0.3
put(play + 3.0, tap="Dialogs/QuestionDialog/btn_close")
put(play + 4.5, tap_xy=[100, 1018])  # far from the footprints
rotation = ["Layers/MissLayer/Trap/btn_close", "Layers/MissLayer/btn_next",
            "Layers/RetryLayer/btn_retry", "Dialogs/QuestionDialog/btn_close",
            "Layers/PlayLayer/ScrollView/Viewport/Content/Wrapper/StageImage/AnswerLayer",
            "Layers/ClearLayer/Trap/btn_close", "Layers/ClearLayer/btn_next",
            "Layers/NextLayer/btn_next"]
t, k = play + 10.0, 0
while t < play + 60.0:
    put(t, tap=rotation[k % len(rotation)])
    t += 0.4
    k += 1
PY
END=$(python3 -c "print(float('$PLAY_AT') + 62)")
run fill1 "$WORK/play.jsonl" "$END" --ad-fill 1
run fill0 "$WORK/play.jsonl" "$END" --ad-fill 0

python3 - "$WORK" "$PLAY_AT" <<'PY'
import json, sys
work, play = sys.argv[1], float(sys.argv[2])
failures = []
def check(cond, what):
    if not cond:
        failures.append(what)
for fill in ("1", "0"):
    ev = [json.loads(l) for l in open("%s/trace_fill%s.jsonl" % (work, fill)) if l.strip()]
    tag = "--ad-fill %s: " % fill
    layers = [(e["t"], e["name"]) for e in ev if e["ev"] == "layer" and e["t"] >= play - 0.1]
    names = [n for _, n in layers]
    want = ["PlayLayer", "MissLayer", "RetryLayer", "PlayLayer", "ClearLayer", "NextLayer",
            "NovelLayer"]
    check(names[:7] == want, tag + "the puzzle's road: %s" % names[:8])
    if names[:7] != want:
        continue
    at = {}
    for t, n in layers:
        at.setdefault(n, []).append(t)
    miss, retry, clear, nxt = at["MissLayer"][0], at["RetryLayer"][0], at["ClearLayer"][0], at["NextLayer"][0]
    back = [t for t, n in layers if n == "NovelLayer"][0]
    ads = [e for e in ev if e["ev"] == "ad"]
    def n(kind, action, lo, hi, slot=None):
        return sum(1 for e in ads if e["kind"] == kind and e["action"] == action
                   and lo <= e["t"] < hi and (slot is None or e["slot"] == slot))
    rect_moment = lambda lo, hi: n("rect", "show", lo, hi) + n("rect", "not_ready", lo, hi)
    # Miss screen: 1st outcome screen, below the trap threshold: a rectangle drawn.
    check(rect_moment(miss, retry) == 1, tag + "the miss screen's rectangle")
    check(n("banner", "hide", miss, miss + 0.01) == 1, tag + "the miss screen hides the banner")
    # Retry screen: 1st interstitial moment: a rectangle 0.5 s after the entry.
    check(rect_moment(retry + 0.49, retry + 0.52) == 1, tag + "the retry screen's rectangle at 0.5 s")
    # Clear screen: 2nd outcome screen: the trap, 1.5 s later, no rectangle; closed, then the banner.
    check(rect_moment(clear, nxt) == 0, tag + "no rectangle when the trap is due")
    shows = [e["t"] for e in ads if e["kind"] == "trap_panel" and e["action"] == "show"]
    hides = [e["t"] for e in ads if e["kind"] == "trap_panel" and e["action"] == "hide"]
    if fill == "1":
        check(len(shows) == 1 and abs(shows[0] - clear - 1.5) < 0.02,
              tag + "the trap 1.5 s after the clear screen: %s" % shows)
        check(len(hides) == 1 and shows and hides[0] - shows[0] >= 0.5 and hides[0] < nxt,
              tag + "the trap closed (not before 0.5 s), before the answer: %s" % hides)
        check(n("trap", "show", clear, nxt) == 1, tag + "one trap source drawn")
        check(n("banner", "show", hides[0] if hides else 0, nxt + 0.01) >= 1, tag + "the banner back")
    else:
        # A trap with nothing loaded is not put up: no panel to close, the banner back at once.
        check(not shows and not hides, tag + "no trap panel when nothing filled: %s %s" % (shows, hides))
        check(n("trap", "show", clear, nxt) == 0, tag + "no trap source drawn")
        check(n("banner", "show", clear + 1.49, clear + 1.52) == 1,
              tag + "the banner back at the trap's moment")
    # Answer screen: 2nd interstitial moment: the interstitial.
    if fill == "1":
        check(n("interstitial", "show", nxt, nxt + 0.01) == 1, tag + "the interstitial shown")
        dis = [e["t"] for e in ads if e["kind"] == "interstitial" and e["action"] == "dismissed"]
        check(bool(dis) and abs(dis[0] - nxt - 5.0) < 0.02 and dis[0] < back,
              tag + "dismissed 5 s later, before the story: %s" % dis)
        pauses = [e["t"] for e in ev if e["ev"] == "bgm_pause" and nxt <= e["t"] < nxt + 0.01]
        resumes = [e["t"] for e in ev if e["ev"] == "bgm_resume" and dis and abs(e["t"] - dis[0]) < 0.01]
        check(pauses and resumes, tag + "the music paused for the interstitial and resumed")
        check(n("rect", "show", miss, retry + 1) == 2, tag + "both rectangles filled")
    else:
        check(n("interstitial", "not_ready", nxt, nxt + 0.01) == 1, tag + "no interstitial to be had")
        check(n("interstitial", "show", 0, 1e9) == 0 and n("rect", "show", 0, 1e9) == 0,
              tag + "nothing is shown when nothing fills")
        check(n("interstitial", "failed", 0, 1e9) >= 2, tag + "failed loads retried")
    check(back > nxt, tag + "the story reached again")
if failures:
    print("ads_e2e: FAILED")
    for f in failures:
        print("  - " + f)
    sys.exit(1)
print("ads_e2e: ok")
PY
