#!/usr/bin/env bash
# End to end: a desktop player's keys and wheel, sent by the input script to the real command.
# In the story, Space moves the story on exactly as a tap on it does (same frame, same pixels),
# the wheel turned up opens the backlog, Esc closes it and Esc again leaves for the chapter list.
# On the six-answer choice the backlog opens over it and Space moves on from the chosen answer.
# Checked on screenshots and the trace.
#
#   bash tests/keys_e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
source "$(dirname "$0")/lib/e2e.sh"
e2e_setup keys_e2e "$@"

run() {  # name, run-for, then the script's lines after the start button
  local name=$1 secs=$2; shift 2
  { echo '{"t":20,"tap":"TopLayer/btn_start"}'; printf '%s\n' "$@"; } >"$WORK/$name.jsonl"
  "$BIN" --headless --data-dir "$WORK/data_$name" --content-url "file://$SRC/content/nazotoki.json" \
    --input "$WORK/$name.jsonl" --trace "$WORK/trace_$name.jsonl" --run-for "$secs" --seed 1 \
    --screenshot "26.8:$WORK/$name.png" >"$WORK/run_$name.log" 2>&1 ||
    { tail -20 "$WORK/run_$name.log"; fail "run $name failed"; }
}
run taps 27 '{"t":25,"tap":"NovelLayer/NextButton"}' '{"t":25.6,"tap":"NovelLayer/NextButton"}' \
  '{"t":26.2,"tap":"NovelLayer/NextButton"}'
run spaces 27 '{"t":25,"key":"space"}' '{"t":25.6,"key":"space"}' '{"t":26.2,"key":"enter"}'
run still 27
cmp -s "$WORK/taps.png" "$WORK/spaces.png" || fail "Space and Enter did not show what taps show"
cmp -s "$WORK/taps.png" "$WORK/still.png" && fail "the taps moved nothing: the check sees nothing"
run keys 30 '{"t":24,"wheel":[375,1150,1]}' '{"t":25.5,"key":"escape"}' '{"t":27,"key":"escape"}'

python3 - "$WORK/trace_keys.jsonl" <<'PY' || fail "the keys did not play the story as a player's would"
import json, sys
ev = [json.loads(l) for l in open(sys.argv[1])]
def first(kind, after=0.0, **kw):
    for e in ev:
        if e["ev"] == kind and e["t"] >= after and all(e.get(k) == v for k, v in kw.items()):
            return e["t"]
    sys.exit(f"no {kind} {kw} after {after}: {[e for e in ev if e['t'] >= after][:8]}")
novel = first("layer", name="NovelLayer")
shown = first("dialog_show", after=24.0, name="LogDialog")
assert shown < 24.1, shown
hidden = first("dialog_hide", after=25.5, name="LogDialog")
assert hidden < 25.6, hidden
left = first("layer", after=27.0, name="StageSelectLayer")
assert left < 28.5, left
print("keys_e2e: story at", novel, "backlog", shown, "-", hidden, "chapters at", left)
PY

# The six-answer choice of 3-2: its backlog button opens the backlog over it, Esc closes the
# backlog and the same choice is there to answer; once answered, Space half a second later moves
# on at once instead of waiting out the blinking.
printf '%s\n' '{"t":3,"tap":"ChoiceDialog/btn_log"}' '{"t":4.5,"key":"escape"}' \
  '{"t":6,"tap":"ChoiceDialog/btn_3rd"}' '{"t":6.6,"key":"space"}' >"$WORK/climax.jsonl"
"$BIN" --headless --start-at 3-2-9 --data-dir "$WORK/data_climax" \
  --content-url "file://$SRC/content/nazotoki.json" --input "$WORK/climax.jsonl" \
  --trace "$WORK/trace_climax.jsonl" --run-for 9 --seed 1 --screenshot "4:$WORK/climax_log.png" \
  >"$WORK/run_climax.log" 2>&1 || { tail -20 "$WORK/run_climax.log"; fail "run climax failed"; }
python3 - "$WORK/trace_climax.jsonl" <<'PY' || fail "the choice's backlog or its Space went wrong"
import json, sys
ev = [json.loads(l) for l in open(sys.argv[1])]
frame = 1 / 60
def times(kind, **kw):
    return [e["t"] for e in ev if e["ev"] == kind and all(e.get(k) == v for k, v in kw.items())]
def near(got, want, what):
    assert len(got) == 1 and abs(got[0] - want) < frame / 2, f"{what}: {got} (wanted {want:.4f})"
near(times("dialog_show", name="LogDialog"), 3 + frame, "backlog over the choice")
near(times("dialog_hide", name="LogDialog"), 4.5 + frame, "backlog closed by Esc")
kettei = times("se", id="kettei")
assert len(kettei) == 2 and abs(kettei[1] - (6 + frame)) < frame / 2, f"the answer: {kettei}"
near(times("dialog_hide", name="ChoiceDialog"), 6.6 + frame, "Space on the chosen answer")
assert len(times("dialog_show", name="ChoiceDialog")) == 1, "the choice was asked once"
print("keys_e2e: backlog over the choice, answer moved on by Space at", times("dialog_hide", name="ChoiceDialog"))
PY
echo "keys_e2e: ok"
