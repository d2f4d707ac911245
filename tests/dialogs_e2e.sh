#!/usr/bin/env bash
# End to end: the sample story played headless to its first puzzle, where the player opens the
# hint for free; then, with four hints already spent, the same puzzle's hint paid for by the
# questionnaire, answered to its end (with the trap that falls due on the second answer).
# Checked on the trace, the stored preferences and screenshots.
#
#   bash tests/dialogs_e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
source "$(dirname "$0")/lib/e2e.sh"
e2e_setup dialogs_e2e "$@"
PY=python3
[ -x /usr/bin/python3 ] && PY=/usr/bin/python3  # its sqlite3 module

run() {  # name, input file, run-for, data dir, extra arguments...
  local name=$1 input=$2 secs=$3 data=$4; shift 4
  "$BIN" --headless --data-dir "$data" --content-url "file://$SRC/content/nazotoki.json" \
    --input "$input" --trace "$WORK/trace_$name.jsonl" --run-for "$secs" --seed 3 "$@" \
    >"$WORK/run_$name.log" 2>&1 || { echo "dialogs_e2e: run $name failed"; tail -20 "$WORK/run_$name.log"; exit 1; }
}

# Pass 1: the story, tapped forward, until the puzzle screen comes up.
$PY - "$WORK/story.jsonl" <<'PYEOF'
import json, sys
out = open(sys.argv[1], "w")
out.write(json.dumps({"t": 20.0, "tap": "TopLayer/btn_start"}) + "\n")
t = 21.6
while t < 150:
    out.write(json.dumps({"t": round(t, 3), "tap": "NovelLayer/NextButton"}) + "\n")
    t += 0.3
PYEOF
run story "$WORK/story.jsonl" 150 "$WORK/data_story"
PLAY_AT=$($PY -c '
import json, sys
for l in open(sys.argv[1]):
    e = json.loads(l)
    if e["ev"] == "layer" and e["name"] == "PlayLayer":
        print(e["t"]); break
' "$WORK/trace_story.jsonl")
[ -n "$PLAY_AT" ] || { echo "dialogs_e2e: the story never reached a puzzle"; exit 1; }

# The same taps up to the puzzle, then the player's own, as offsets from the puzzle's entry.
script() {  # output file, then "offset json" pairs
  local out=$1; shift
  $PY - "$WORK/story.jsonl" "$out" "$PLAY_AT" "$@" <<'PYEOF'
import json, sys
t0 = float(sys.argv[3])
out = open(sys.argv[2], "w")
for l in open(sys.argv[1]):
    if json.loads(l)["t"] < t0 - 0.2:
        out.write(l)
args = sys.argv[4:]
for dt, action in zip(args[::2], args[1::2]):
    a = json.loads(action)
    a["t"] = round(t0 + float(dt), 3)
    out.write(json.dumps(a, ensure_ascii=False) + "\n")
PYEOF
}
at() { $PY -c "print(round($PLAY_AT + $1, 2))"; }

# Pass 2: the hint, free.
script "$WORK/free.jsonl" \
  2.2 '{"tap": "QuestionDialog/btn_close"}' \
  3.5 '{"tap": "PlayLayer/btn_hint"}' \
  4.5 '{"tap": "HintDialog/cover/hint"}' \
  6.0 '{"tap": "HintDialog/btn_close"}' \
  7.5 '{"tap": "PlayLayer/btn_hint"}'
mkdir -p "$WORK/data_free"
run free "$WORK/free.jsonl" "$(at 9)" "$WORK/data_free" \
  --screenshot "$(at 4.0):$WORK/hint_cover.png" --screenshot "$(at 5.0):$WORK/hint_open.png"

# Pass 3: four hints spent already, and this puzzle's hint covered again.
cp -r "$WORK/data_free" "$WORK/data_paid"
$PY - "$WORK/data_paid" <<'PYEOF'
import glob, sqlite3, sys
dbs = [p for p in glob.glob(sys.argv[1] + "/*") if p.endswith((".sqlite", ".db", ".sqlite3"))]
assert dbs, "no preference store in %s" % sys.argv[1]
db = sqlite3.connect(dbs[0])
db.execute("UPDATE prefs SET int_value = 4 WHERE key = 'hint_count'")
db.execute("DELETE FROM prefs WHERE key LIKE 'opened_hint_data%'")
db.commit()
PYEOF
script "$WORK/paid.jsonl" \
  2.2 '{"tap": "QuestionDialog/btn_close"}' \
  3.5 '{"tap": "PlayLayer/btn_hint"}' \
  4.3 '{"dialog": "yes"}' \
  4.5 '{"tap": "HintDialog/cover/hint"}' \
  6.0 '{"tap": "QandADialog/btn_yes"}' \
  7.0 '{"tap": "QandADialog/btn_next"}' \
  8.0 '{"tap": "QandADialog/btn_no"}' \
  11.0 '{"tap": "QandADialog/Trap/btn_close"}' \
  12.0 '{"tap": "QandADialog/btn_next"}' \
  13.0 '{"tap": "QandADialog/btn_yes"}' \
  14.0 '{"tap": "QandADialog/btn_close"}' \
  15.0 '{"tap": "HintDialog/btn_close"}' \
  16.5 '{"tap": "PlayLayer/btn_hint"}'
run paid "$WORK/paid.jsonl" "$(at 18)" "$WORK/data_paid" \
  --screenshot "$(at 4.2):$WORK/hint_questionnaire.png" --screenshot "$(at 6.5):$WORK/qanda_answer.png" \
  --screenshot "$(at 10.0):$WORK/qanda_trap.png" --screenshot "$(at 13.5):$WORK/qanda_thanks.png"

$PY - "$WORK" "$PLAY_AT" <<'PYEOF'
import json, os, sys
work, t0 = sys.argv[1], float(sys.argv[2])
failures = []
def check(cond, what):
    if not cond:
        failures.append(what)
def events(name):
    return [json.loads(l) for l in open(os.path.join(work, "trace_%s.jsonl" % name)) if l.strip()]
def after(evs, ev, **kw):
    return [e for e in evs if e["ev"] == ev and e["t"] >= t0 - 1e-6
            and all(e.get(k) == v for k, v in kw.items())]

free = events("free")
check(not after(free, "input_miss"), "free: taps missed: %s" % after(free, "input_miss"))
check(len(after(free, "dialog_show", name="HintDialog")) == 2,
      "free: the hint could not be opened again after its close (play not given back)")
check([e["value"] for e in after(free, "pref", key="hint_count")] == ["1"],
      "free: hint counter writes %s" % after(free, "pref", key="hint_count"))
opened = [e for e in after(free, "pref") if e["key"].startswith("opened_hint_data")]
check(len(opened) == 1 and opened[0]["value"] == "1", "free: opened hint %s" % opened)
check(not after(free, "native_dialog"), "free: a free hint asked something")

paid = events("paid")
check(not after(paid, "input_miss"), "paid: taps missed: %s" % after(paid, "input_miss"))
asks = after(paid, "native_dialog")
check(len(asks) == 1 and asks[0]["answer"] == "yes" and "アンケート" in asks[0]["message"],
      "paid: the questionnaire was not offered: %s" % asks)
check(len(after(paid, "dialog_show", name="QandADialog")) == 1, "paid: no questionnaire")
check([e["value"] for e in after(paid, "pref", key="hint_count")] == ["5"],
      "paid: hint counter writes %s" % after(paid, "pref", key="hint_count"))
opened = [e for e in after(paid, "pref") if e["key"].startswith("opened_hint_data")]
shown = after(paid, "dialog_show", name="QandADialog")
if opened and shown:
    check(abs(opened[0]["t"] - shown[0]["t"] - 0.5) < 0.002,
          "paid: the hint opened %.3f s after the questionnaire" % (opened[0]["t"] - shown[0]["t"]))
else:
    check(False, "paid: the hint was never opened")
logs = [e.get("msg", "") for e in after(paid, "log")]
check(any("=== Trap ===" in m for m in logs), "paid: no trap after the second answer")
check(len(after(paid, "dialog_hide", name="QandADialog")) == 1, "paid: the questionnaire stayed open")
check(len(after(paid, "dialog_show", name="HintDialog")) == 2, "paid: play not given back")
for name in ("hint_cover", "hint_open", "hint_questionnaire", "qanda_answer", "qanda_trap", "qanda_thanks"):
    p = os.path.join(work, name + ".png")
    check(os.path.exists(p) and os.path.getsize(p) > 10000, "no screenshot " + name)
if failures:
    print("dialogs_e2e: FAILED\n  " + "\n  ".join(failures))
    sys.exit(1)
print("dialogs_e2e: ok (puzzle at %.2f s)" % t0)
PYEOF
