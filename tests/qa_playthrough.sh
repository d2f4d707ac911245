#!/usr/bin/env bash
# End to end: the sample story played headless as a player would, checked on the traces and on
# the preference store.
#   1. First launch: title, story, the backlog opened and closed, the back button to the chapter
#      list and its back button into the same talk (music resumed), the first puzzle answered by
#      tapping the footprints on screen: clear screen 4.8 s after the tap, resume point 0_1.
#   2. The same, tapping the drops of water beside the footprints: the miss screen instead; and
#      once more, leaving the puzzle for the chapter list and back first: the music resumes.
#   3-5. From later sections (the store seeded with a last played point; a copy of the story
#      with its puzzles turned into plain talks, so play goes on past them): the accusation
#      choice of 2-2 to its bad end (its shake sound played once), the other choice to the
#      chapter's good clear, and the climax choice of 3-2 answered wrongly, offered again,
#      then rightly.
#   6. The last section: the "end" talk, the end card 23 s later, the title at the first tap
#      it takes (not before: the taps on the film are ignored), the position reset and
#      "all_cleared" stored.
# Every run: no error in the log, no picture or sound missing.
#
#   bash tests/qa_playthrough.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
BUILD=${1:?build dir}
SRC=$(cd "${2:?source dir}" && pwd)
BIN="$BUILD/nazotoki"
[ -x "$BIN" ] || { echo "qa_playthrough: $BIN not built"; exit 1; }
WORK=$(mktemp -d)
[ -n "${KEEP_E2E:-}" ] && echo "work: $WORK" || trap 'rm -rf "$WORK"' EXIT

python3 - "$WORK" "$SRC" <<'PY'
import json, os, sqlite3, sys
work, src = sys.argv[1], sys.argv[2]
d = json.load(open(os.path.join(src, "content/nazotoki.json"), encoding="utf-8"))
for key in ("data", "data_android"):
    for c in d[key]:
        for s in c["section"]:
            for t in s["talk"]:
                if t.get("type") == "etoki":
                    t["type"] = ""
json.dump(d, open(os.path.join(work, "no_puzzles.json"), "w", encoding="utf-8"), ensure_ascii=False)

def script(name, events):
    with open(os.path.join(work, name + ".jsonl"), "w") as out:
        for e in sorted(events, key=lambda e: e["t"]):
            out.write(json.dumps(e) + "\n")

def taps(t0, t1, *paths, step=0.3):
    out, t = [], t0
    while t < t1:
        for k, p in enumerate(paths):
            out.append({"t": round(t + 0.1 * k, 3), "tap": p})
        t += step
    return out

NEXT = "Layers/NovelLayer/NextButton"
start = [{"t": 20.0, "tap": "TopLayer/btn_start"}]
# Runs 1 and 2: the first chapter up to its first puzzle, with the backlog and the list on the way.
first = start + taps(21.6, 34.0, NEXT) + [
    {"t": 34.5, "tap": "Layers/NovelLayer/btn_log"},
    {"t": 36.5, "tap": "Dialogs/LogDialog/btn_close"},
    {"t": 38.0, "tap": "Layers/NovelLayer/btn_back"},
    {"t": 40.0, "tap": "Layers/StageSelectLayer/btn_back"},
] + taps(41.5, 75.0, NEXT)
script("first", first)
CHOICE = "Layers/NovelLayer/DialogBox/QuestionDialog/btn_choice_"
script("accuse", start + taps(21.6, 80, NEXT, CHOICE + "A"))
script("wait", start + taps(21.6, 80, NEXT, CHOICE + "B"))
# A choice takes taps half a second after it appears: the wrong answer is tapped before the
# next tap meant for the story can land on the dialog.
script("climax", start + taps(21.6, 31, "Dialogs/ChoiceDialog/btn_1st", NEXT)
       + taps(31, 80, NEXT, "Dialogs/ChoiceDialog/btn_3rd"))
script("ending", start + taps(21.6, 60, NEXT))

def seed(name, point):
    os.makedirs(os.path.join(work, "data_" + name), exist_ok=True)
    db = sqlite3.connect(os.path.join(work, "data_" + name, "prefs.sqlite"))
    db.execute("CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, "
               "int_value INTEGER, text_value TEXT)")
    db.execute("INSERT INTO prefs VALUES ('LAST_PLAYED_CHAPTER_AND_SECTION', 1, NULL, ?)", (point,))
    db.execute("INSERT INTO prefs VALUES ('LAST_PLAYED_TALK', 0, 0, NULL)")
    db.commit()
for name, point in (("accuse", "1_1"), ("wait", "1_1"), ("climax", "2_1"), ("ending", "2_2")):
    seed(name, point)
PY

run() {  # name, content file, run-for
  "$BIN" --headless --data-dir "$WORK/data_$1" --content-url "file://$2" \
    --input "$WORK/$1.jsonl" --trace "$WORK/trace_$1.jsonl" --run-for "$3" --seed 5 \
    >"$WORK/run_$1.log" 2>&1 || { echo "qa_playthrough: run $1 failed"; tail -20 "$WORK/run_$1.log"; exit 1; }
}
# The story as far as the first puzzle, to learn when the puzzle screen comes up; then the same
# run with the question closed and the picture tapped: the footprints, in screen coordinates
# (origin bottom-left), or the drops of water above them.
run first "$SRC/content/nazotoki.json" 75
python3 - "$WORK" <<'PY'
import json, os, sys
work = sys.argv[1]
play = next((e["t"] for e in map(json.loads, open(os.path.join(work, "trace_first.jsonl")))
             if e["ev"] == "layer" and e["name"] == "PlayLayer"), None)
if play is None:
    sys.exit("qa_playthrough: the story never reached its first puzzle")
story = [json.loads(l) for l in open(os.path.join(work, "first.jsonl"))]
away = [(2.5, {"tap": "Layers/PlayLayer/btn_back"}),
        (4.5, {"tap": "Layers/StageSelectLayer/btn_back"})]
for name, xy, extra in (("right", [585, 479], []), ("wrong", [590, 654], []),
                        ("away", [585, 479], away)):
    with open(os.path.join(work, name + ".jsonl"), "w") as out:
        for e in story:
            if e["t"] < play:
                out.write(json.dumps(e) + "\n")
        extra = [(1.0, {"tap": "Dialogs/QuestionDialog/btn_close"})] + extra
        extra.append((extra[-1][0] + 1.5, {"tap_xy": xy}))
        for dt, e in extra:
            out.write(json.dumps(dict(e, t=round(play + dt, 3))) + "\n")
PY
run right "$SRC/content/nazotoki.json" 85
run wrong "$SRC/content/nazotoki.json" 85
run away "$SRC/content/nazotoki.json" 90
run accuse "$WORK/no_puzzles.json" 60
run wait "$WORK/no_puzzles.json" 70
run climax "$WORK/no_puzzles.json" 70
run ending "$SRC/content/nazotoki.json" 66

python3 - "$WORK" <<'PY'
import json, os, sqlite3, sys
work = sys.argv[1]
failures = []
def check(cond, what):
    if not cond:
        failures.append(what)

def load(name):
    events = [json.loads(l) for l in open(os.path.join(work, "trace_%s.jsonl" % name)) if l.strip()]
    log = open(os.path.join(work, "run_%s.log" % name), encoding="utf-8", errors="replace").read()
    errors = [e["msg"] for e in events if e["ev"] == "log" and e.get("level") in ("error", "critical")]
    check(not errors, "%s: error lines in the log: %s" % (name, errors[:3]))
    check("runtime error" not in log and "Sanitizer" not in log, "%s: sanitizer report" % name)
    missing = [e["msg"] for e in events if e["ev"] == "log"
               and ("resource not found" in e["msg"] or "sound not found" in e["msg"])
               and "questionnaire" not in e["msg"]]
    check(not missing, "%s: missing resources: %s" % (name, missing[:3]))
    return events

def layers(ev):
    return [e["name"] for e in ev if e["ev"] == "layer"]
def times(ev, kind, **kw):
    return [e["t"] for e in ev if e["ev"] == kind and all(e.get(k) == v for k, v in kw.items())]
def pref(name, key):
    db = sqlite3.connect(os.path.join(work, "data_" + name, "prefs.sqlite"))
    row = db.execute("select int_value, text_value from prefs where key = ?", (key,)).fetchone()
    return None if row is None else (row[1] if row[1] is not None else row[0])
def in_order(seq, want):
    it = iter(seq)
    return all(any(x == w for x in it) for w in want)

# 1. The first chapter to the first puzzle, solved.
ev = load("right")
check(layers(ev) == ["SplashLayer", "TopLayer", "NovelLayer", "StageSelectLayer", "NovelLayer",
                     "PlayLayer", "ClearLayer"], "right: screens %s" % layers(ev))
check(len(times(ev, "dialog_show", name="LogDialog")) == 1
      and len(times(ev, "dialog_hide", name="LogDialog")) == 1, "right: backlog opened and closed")
bgm = [e["name"] for e in ev if e["ev"] == "bgm"]
check(in_order(bgm, ["top", "arashi", "yakata", "kinpaku"]), "right: music %s" % bgm)
listed = times(ev, "layer", name="StageSelectLayer")
check(times(ev, "bgm_pause", name="yakata") == listed, "right: the list pauses the story's music")
check(len(times(ev, "bgm_resume", name="yakata")) == 1, "right: the story's music resumed")
check(times(ev, "bgm").count(times(ev, "bgm", name="yakata")[0]) == 1
      and len(times(ev, "bgm", name="yakata")) == 1, "right: music not restarted on resume")
for d in ("CushionDialog", "QuestionDialog"):
    check(len(times(ev, "dialog_show", name=d)) == 1, "right: %s shown" % d)
tap, clear = times(ev, "se", id="etoki_tap"), times(ev, "layer", name="ClearLayer")
check(len(tap) == 1 and clear and abs(clear[0] - tap[0] - 4.8) < 0.05,
      "right: clear screen 4.8 s after the tap (%s, %s)" % (tap, clear))
check(pref("right", "LAST_PLAYED_CHAPTER_AND_SECTION") == "0_1", "right: resume point 0_1")

# 2. The wrong spot.
ev = load("wrong")
tap, miss = times(ev, "se", id="etoki_tap"), times(ev, "layer", name="MissLayer")
check("ClearLayer" not in layers(ev), "wrong: no clear screen")
check(len(tap) == 1 and miss and abs(miss[0] - tap[0] - 4.8) < 0.05,
      "wrong: miss screen 4.8 s after the tap (%s, %s)" % (tap, miss))

# 2b. Leaving the puzzle for the chapter list and coming back: its music plays again.
ev = load("away")
check(layers(ev)[-3:] == ["StageSelectLayer", "PlayLayer", "ClearLayer"],
      "away: list, puzzle again, clear: %s" % layers(ev))
paused = times(ev, "bgm_pause", name="kinpaku")
resumed = times(ev, "bgm_resume", name="kinpaku")
check(len(paused) == 1 and len(resumed) == 1 and resumed[0] > paused[0],
      "away: the puzzle's music resumed (%s, %s)" % (paused, resumed))

# 3. 2-2, accusing the maid: the bad end; the shake talk's sound once; the music stopped.
ev = load("accuse")
check(layers(ev)[-1] == "BadEndLayer", "accuse: ends on the bad end: %s" % layers(ev))
check(len(times(ev, "se", id="se_surprise")) == 1,
      "accuse: the shake's sound once: %s" % times(ev, "se", id="se_surprise"))
check(len(times(ev, "bgm_stop")) >= 1 and "suiri" in [e["name"] for e in ev if e["ev"] == "bgm"],
      "accuse: music")
check(pref("accuse", "LAST_PLAYED_CHAPTER_AND_SECTION") == "1_1", "accuse: resume point 1_1")

# 4. 2-2, waiting: on through 2-3 to the chapter's good clear.
ev = load("wait")
check(layers(ev)[-1] == "GoodClearLayer" and "BadEndLayer" not in layers(ev),
      "wait: ends on the good clear: %s" % layers(ev))
check(in_order([e["name"] for e in ev if e["ev"] == "bgm"], ["suiri", "kinpaku"]), "wait: music")
check(pref("wait", "LAST_PLAYED_CHAPTER_AND_SECTION") == "1_2", "wait: resume point 1_2")

# 5. 3-2: the climax choice, wrong first (offered again), then right.
ev = load("climax")
shown = times(ev, "dialog_show", name="ChoiceDialog")
check(len(shown) == 2, "climax: the choice offered twice: %s" % shown)
check(len(times(ev, "dialog_hide", name="ChoiceDialog")) == 2, "climax: the choice closed")
check("yoake" in [e["name"] for e in ev if e["ev"] == "bgm"], "climax: the dawn music")
check(layers(ev)[-1] == "GoodClearLayer", "climax: ends on the good clear: %s" % layers(ev))

# 6. The last section: the ending film, the end card 23 s after the "end" talk, and the title
# at the first of the script's taps (every 0.3 s) the card takes, half a second after it came.
ev = load("ending")
end = [e["t"] for e in ev if e["ev"] == "pref" and e.get("key") == "all_cleared"]
card = times(ev, "end_card", action="show")
top = times(ev, "layer", name="TopLayer")
check(len(end) == 1 and len(card) == 1 and abs(card[0] - end[0] - 23) < 0.05,
      "ending: end card 23 s after the end talk (%s, %s)" % (end, card))
check(len(top) == 2 and card and 0.5 - 0.02 <= top[1] - card[0] <= 0.8 + 0.02
      and times(ev, "end_card", action="close") == [top[1]],
      "ending: title at a tap on the end card (%s, %s)" % (card, top))
check(pref("ending", "all_cleared") == 1, "ending: all_cleared stored")
check(pref("ending", "LAST_PLAYED_CHAPTER_AND_SECTION") == "0_0", "ending: position reset")
check(times(ev, "bgm", name="top")[-1] > top[-1], "ending: the title's music again")

if failures:
    print("qa_playthrough: FAILED")
    for f in failures:
        print("  - " + f)
    sys.exit(1)
print("qa_playthrough: ok")
PY
