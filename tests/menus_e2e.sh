#!/usr/bin/env bash
# End to end: a first launch of the sample story played headless from the title through its
# first chapter with a timed input script, checked on the trace (screens, music, sound effects)
# and on the resume point left in the preference store.
#
#   bash tests/menus_e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
source "$(dirname "$0")/lib/e2e.sh"
e2e_setup menus_e2e "$@"

# The player: waits out the opening, presses start, then keeps tapping the story forward. On a
# puzzle it taps the middle of the answer region; outcome and answer screens are passed with their
# "next" buttons, and a trap ad there with its close button. Taps on screens that are not up only
# leave input_miss lines in the trace.
python3 - "$WORK/input.jsonl" <<'PY'
import json, sys
out = open(sys.argv[1], "w")
def tap(t, path):
    out.write(json.dumps({"t": round(t, 3), "tap": path}) + "\n")
tap(20.0, "Layers/TopLayer/btn_start")
# Full paths: the story screen has a "QuestionDialog" of its own (the two-choice box).
puzzle = ["Dialogs/QuestionDialog/btn_close",
          "Layers/PlayLayer/ScrollView/Viewport/Content/Wrapper/StageImage/AnswerLayer",
          "Layers/ClearLayer/Trap/btn_close", "Layers/ClearLayer/btn_next", "Layers/NextLayer/btn_next",
          "Layers/GoodClearLayer/Trap/btn_close", "Layers/GoodClearLayer/btn_next"]
t, k = 21.6, 0
while t < 140.0:
    tap(t, "Layers/NovelLayer/NextButton")
    tap(t + 0.15, puzzle[k % len(puzzle)])
    t += 0.3
    k += 1
PY

set +e
"$BIN" --headless --data-dir "$WORK/data" --content-url "file://$SRC/content/nazotoki.json" \
  --input "$WORK/input.jsonl" --trace "$WORK/trace.jsonl" --run-for 145 --seed 8 \
  >"$WORK/run.log" 2>&1
rc=$?
set -e
if [ $rc -ne 0 ]; then
  echo "menus_e2e: the run failed ($rc)"; tail -20 "$WORK/run.log"; exit 1
fi

python3 - "$WORK/trace.jsonl" "$WORK/data/prefs.sqlite" "$WORK/run.log" "$SRC" <<'PY'
import json, os, sqlite3, sys
events = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
log = open(sys.argv[3], encoding="utf-8", errors="replace").read()
failures = []
def check(cond, what):
    if not cond:
        failures.append(what)

def times(ev, **kw):
    return [e["t"] for e in events if e["ev"] == ev and all(e.get(k) == v for k, v in kw.items())]

layers = [e["name"] for e in events if e["ev"] == "layer"]
# Screens in order: splash, title, the story from its first talk.
check(layers[:3] == ["SplashLayer", "TopLayer", "NovelLayer"], "first screens: %s" % layers[:3])
top, novel = times("layer", name="TopLayer")[0], times("layer", name="NovelLayer")[0]
start = times("se", id="top_start")
check(len(start) >= 1 and abs(novel - start[0] - 1.05) < 0.05,
      "story 1.05 s after the start press (press %s, story %.3f)" % (start[:1], novel))
check(any(top + 1.4 < t < top + 1.6 for t in [e["t"] for e in events if e["ev"] == "log"
      and "IsFirstOpen" in e.get("msg", "")]) or "IsFirstOpen : false" in log,
      "the opening on the first title entry")
# Music: the title's, then the story's first three pieces in the order the script names them.
bgm = [e["name"] for e in events if e["ev"] == "bgm"]
def in_order(seq, want):
    it = iter(seq)
    return all(any(x == w for x in it) for w in want)
check(in_order(bgm, ["top", "arashi", "yakata", "kinpaku"]), "music order: %s" % bgm)
se = [e["id"] for e in events if e["ev"] == "se"]
for s in ("se_rain", "se_thunder", "se_knock", "se_surprise", "etoki_question"):
    check(s in se, "sound effect %s played" % s)
check(not any("sound not found" in e.get("msg", "") for e in events if e["ev"] == "log"),
      "every sound of the story resolves")
check(not any("resource not found" in e.get("msg", "") and "illust" in e.get("msg", "")
              for e in events if e["ev"] == "log"), "every picture of the story resolves")

puzzles_built = 'unknown component type "PlayLayer"' not in log
# The outcome screens (clear, answer, good clear) lead back into the story with "btn_next".
def has_next(layer):
    path = os.path.join(sys.argv[4], "assets/scenes/layers/%s.json" % layer)
    return os.path.exists(path) and '"btn_next"' in open(path, encoding="utf-8").read()
outcomes_built = all(has_next(l) for l in ("ClearLayer", "NextLayer", "GoodClearLayer"))
# Every screen of the game is in the tree: one missing is a fault, not a shorter run.
check(puzzles_built, "the puzzle screen is built")
check(outcomes_built, "the outcome screens lead on with btn_next")
check(layers.count("PlayLayer") >= 1, "the first puzzle is reached")
db = sqlite3.connect(sys.argv[2])
row = db.execute("select * from prefs where key = 'LAST_PLAYED_CHAPTER_AND_SECTION'").fetchone()
resume = next((v for v in row[1:] if isinstance(v, str) and "_" in v), None) if row else None
if puzzles_built and outcomes_built:
    # Both puzzles of the chapter solved, its good clear passed: the resume point is chapter 2.
    check(layers.count("ClearLayer") >= 2, "two puzzles cleared: %s" % layers)
    check("GoodClearLayer" in layers, "the chapter's good clear")
    check("suiri" in bgm, "chapter 2 begins (its music)")
    # The good clear's next button moves on to chapter 2 and saves it at once; the player keeps
    # tapping, so the store holds that point or a later one of chapter 2, as the trace last said.
    good = times("layer", name="GoodClearLayer")
    saved = [(e["t"], e["value"]) for e in events if e["ev"] == "pref"
             and e.get("key") == "LAST_PLAYED_CHAPTER_AND_SECTION"]
    check(any(v == "1_0" and good and t > good[0] for t, v in saved),
          "resume point 1_0 saved after the good clear: %s" % saved[-5:])
    check(bool(saved) and resume == saved[-1][1], "store holds the last saved point: %r" % resume)
    check(resume is not None and resume.startswith("1_"), "resume point in chapter 2: %r" % resume)
else:
    # Without the outcome screens the run stops at the first puzzle, in section 1-2: solved when
    # the puzzle screen is there (its cut-in ends on the clear screen), reached otherwise.
    print("menus_e2e: outcome screens not built; checked up to the first puzzle")
    if puzzles_built:
        check("etoki_tap" in se, "the answer region tapped")
        check("ClearLayer" in layers, "the first puzzle solved: %s" % layers)
        clear = times("layer", name="ClearLayer")
        taps = times("se", id="etoki_tap")
        check(bool(clear) and any(abs(clear[0] - t - 4.8) < 0.05 for t in taps),
              "clear screen 4.8 s after an answer tap")
    check(resume == "0_1", "resume point at the first puzzle: %r" % resume)
if failures:
    print("menus_e2e: FAILED")
    for f in failures:
        print("  - " + f)
    print("layers: %s" % layers)
    sys.exit(1)
print("menus_e2e: ok (%d events, screens %s)" % (len(events), " > ".join(layers[:12])))
PY
