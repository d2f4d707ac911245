#!/usr/bin/env bash
# End to end: the sample story played headless as a player gathering clues. Run 1 taps the story
# to its first puzzle, writing one more line into the notebook from the backlog on the way; at
# the puzzle the notebook opens over it, one clue is shown in the backlog, whose close goes back
# to the notebook, and the puzzle, back as it was, is answered: the clear screen 4.8 s after the
# tap. Run 2 relaunches on the same data directory: the notebook opened from the story holds the
# same clues. Checked on the traces, the preference store and two screenshots.
#
#   bash tests/clue_e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
source "$(dirname "$0")/lib/e2e.sh"
e2e_setup clue_e2e "$@"

run() {  # name, input file, run-for, extra arguments...
  local name=$1 input=$2 secs=$3; shift 3
  "$BIN" --headless --data-dir "$WORK/data" --content-url "file://$SRC/content/nazotoki.json" \
    --input "$input" --trace "$WORK/trace_$name.jsonl" --run-for "$secs" --seed 5 "$@" \
    >"$WORK/run_$name.log" 2>&1 || { echo "clue_e2e: run $name failed"; tail -20 "$WORK/run_$name.log"; exit 1; }
}

# Pass 0 (its own data directory): the story taps with a visit to the backlog on the way, where
# the player writes the Genzo line (row 14 of 1-1's backlog, talk 15 after the opening
# enlargement, which leaves no row; on screen as the backlog opens scrolled to its newest line)
# into the notebook; the trace says when the puzzle comes up with these taps.
e2e_story_taps "$WORK/taps.jsonl" 150
python3 - "$WORK/taps.jsonl" "$WORK/story.jsonl" <<'PY'
import json, sys
events = [json.loads(l) for l in open(sys.argv[1])]
events = [e for e in events if not (40.9 < e["t"] < 44.9)]
for t, path in ((41.0, "Layers/NovelLayer/btn_log"),
                (42.5, "Dialogs/LogDialog/explane/Text/row14/mark"),
                (43.5, "Dialogs/LogDialog/btn_close")):
    events.append({"t": t, "tap": path})
with open(sys.argv[2], "w") as out:
    for e in sorted(events, key=lambda e: e["t"]):
        out.write(json.dumps(e) + "\n")
PY
"$BIN" --headless --data-dir "$WORK/data0" --content-url "file://$SRC/content/nazotoki.json" \
  --input "$WORK/story.jsonl" --trace "$WORK/trace0.jsonl" --run-for 150 --seed 5 >/dev/null 2>&1
PLAY1=$(e2e_first_layer "$WORK/trace0.jsonl" PlayLayer)
[ -n "$PLAY1" ] || { echo "clue_e2e: the story never reached a puzzle"; exit 1; }

# Run 1: the same taps up to the puzzle, then the notebook over it, one clue shown in the
# backlog, back to the notebook, back to the puzzle, and the answer.
python3 - "$WORK/story.jsonl" "$WORK/one.jsonl" "$PLAY1" <<'PY'
import json, sys
t0 = float(sys.argv[3])
events = [json.loads(l) for l in open(sys.argv[1])]
events = [e for e in events if e["t"] < t0 - 0.2]
def put(dt, **kw):
    kw["t"] = round(t0 + dt, 3)
    events.append(kw)
put(1.0, tap="Dialogs/QuestionDialog/btn_close")
put(2.5, tap="Layers/PlayLayer/btn_clue")
put(4.0, tap="Dialogs/ClueDialog/list/Content/clue0")
put(5.5, tap="Dialogs/LogDialog/btn_close")  # back to the notebook
put(7.0, tap="Dialogs/ClueDialog/btn_close")  # back to the puzzle
put(8.5, tap_xy=[585, 483])  # the footprints (picture pixel 585, 735) at zoom 1
with open(sys.argv[2], "w") as out:
    for e in sorted(events, key=lambda e: e["t"]):
        out.write(json.dumps(e) + "\n")
PY
END1=$(python3 -c "print(round($PLAY1 + 16, 2))")
SHOT=$(python3 -c "print(round($PLAY1 + 3.6, 2))")
run one "$WORK/one.jsonl" "$END1" --screenshot "$SHOT:$WORK/notebook_puzzle.png"

# Run 2: a relaunch on the same data directory. The player left at the clear screen, so the game
# resumes at 1-2's puzzle; its notebook is opened from the puzzle bar.
e2e_story_taps "$WORK/taps2.jsonl" 21
python3 - "$WORK/taps2.jsonl" "$WORK/two.jsonl" <<'PY'
import json, sys
events = [json.loads(l) for l in open(sys.argv[1])]
events += [{"t": 26.0, "tap": "Dialogs/QuestionDialog/btn_close"},
           {"t": 27.5, "tap": "Layers/PlayLayer/btn_clue"}]
with open(sys.argv[2], "w") as out:
    for e in sorted(events, key=lambda e: e["t"]):
        out.write(json.dumps(e) + "\n")
PY
run two "$WORK/two.jsonl" 29.5 --screenshot "29.0:$WORK/notebook_relaunch.png"

python3 - "$WORK" "$PLAY1" <<'PY'
import json, os, sqlite3, sys
work, t0 = sys.argv[1], float(sys.argv[2])
failures = []
def check(cond, what):
    if not cond:
        failures.append(what)
def load(name):
    return [json.loads(l) for l in open(os.path.join(work, "trace_%s.jsonl" % name)) if l.strip()]
def times(ev, evs, **kw):
    return [e["t"] for e in evs if e["ev"] == ev and all(e.get(k) == v for k, v in kw.items())]

one = load("one")
gathered = [(e["chapter"], e["section"], e["talk"]) for e in one if e["ev"] == "clue" and e["action"] == "gather"]
# 1-1's dry red umbrella; 1-2's crescent lid and camellia petals, read before its puzzle.
check(gathered == [(0, 0, 13), (0, 1, 15), (0, 1, 19)], "gathered: %s" % gathered)
added = [(e["chapter"], e["section"], e["talk"]) for e in one if e["ev"] == "clue" and e["action"] == "add"]
check(added == [(0, 0, 15)], "added from the backlog: %s" % added)
opens = [e for e in one if e["ev"] == "clue" and e["action"] == "open"]
# Opened from the bar, then again as the backlog it showed a clue in closes.
check(len(opens) == 2 and all(o["count"] == 4 for o in opens) and opens[0]["t"] > t0 and
      abs(opens[1]["t"] - (t0 + 5.5)) < 0.05, "the notebook over the puzzle: %s" % opens)
check(times("layer", one, name="PlayLayer") == [min(times("layer", one, name="PlayLayer"))],
      "the puzzle was set up once: %s" % times("layer", one, name="PlayLayer"))
logs = [t for t in times("dialog_show", one, name="LogDialog") if t > t0]
check(len(logs) == 1, "the clue shown in the backlog: %s" % logs)
taps = [t for t in times("se", one, id="etoki_tap") if t > t0]
clear = times("layer", one, name="ClearLayer")
check(len(taps) == 1 and len(clear) == 1, "answer %s, clear %s" % (taps, clear))
if taps and clear:
    check(abs(clear[0] - taps[0] - 4.8) < 0.002, "clear %.4f s after the tap" % (clear[0] - taps[0]))
check(not [e for e in one if e["ev"] == "log" and e.get("level") in ("error", "critical")],
      "errors logged in run 1")

db = sqlite3.connect(os.path.join(work, "data", "prefs.sqlite"))
row = db.execute("SELECT text_value FROM prefs WHERE key = 'clue_notebook'").fetchone()
kept = json.loads(row[0]) if row else []
check(sorted((r["c"], r["s"]) for r in kept if r["on"]) == [(0, 0), (0, 0), (0, 1), (0, 1)],
      "the store holds: %s" % kept)

two = load("two")
opens = [e for e in two if e["ev"] == "clue" and e["action"] == "open"]
check(len(opens) == 1 and opens[0]["count"] == 4 and opens[0]["chapter"] == 0,
      "after the relaunch: %s" % opens)
for shot in ("notebook_puzzle.png", "notebook_relaunch.png"):
    p = os.path.join(work, shot)
    check(os.path.exists(p) and os.path.getsize(p) > 10000, "no screenshot %s" % shot)
if failures:
    print("clue_e2e: FAILED\n  " + "\n  ".join(failures))
    sys.exit(1)
print("clue_e2e: ok (4 clues gathered, read over the puzzle at %.2f s and after a relaunch)" % t0)
PY
