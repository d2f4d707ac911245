#!/usr/bin/env bash
# Screenshots of the main screens along one scripted headless run (splash, title, story lines
# typing and standing, backlog, chapter list, the puzzle plain and zoomed, a miss), so a change to
# drawing can be checked pixel for pixel against the frames before it:
#
#   bash bench/screens.sh BUILD_DIR OUT_DIR            # takes the shots (NZ_GAME: another game)
#   bash bench/screens.sh --compare DIR_A DIR_B        # lists the shots that differ
set -euo pipefail
if [ "${1:-}" = "--compare" ]; then
  A=${2:?dir}; B=${3:?dir}; bad=0
  for f in "$A"/*.png; do
    n=$(basename "$f")
    if ! cmp -s "$f" "$B/$n"; then echo "differs: $n"; bad=1; fi
  done
  [ $bad = 0 ] && echo "all $(ls "$A"/*.png | wc -l) screenshots identical"
  exit $bad
fi
BUILD=${1:?build dir}; OUT=${2:?out dir}
SRC=${NZ_SRC:-$(cd "$(dirname "$0")/.." && pwd)}  # content and assets come from here
mkdir -p "$OUT"
WORK=$(mktemp -d); trap 'rm -rf "$WORK"' EXIT
GAME=${NZ_GAME:-$BUILD/nazotoki}
run() {  # input, seconds, more arguments...
  local input=$1 secs=$2; shift 2
  rm -rf "$WORK/data"
  "$GAME" --headless --data-dir "$WORK/data" --content-url "file://$SRC/content/nazotoki.json" \
    --assets "$SRC/assets" --input "$input" --seed 3 --run-for "$secs" "$@" >"$WORK/log" 2>&1 ||
    { tail -20 "$WORK/log"; exit 1; }
}
script() {  # where the puzzle starts (0: not known yet)
  /usr/bin/python3 - "$WORK/in.jsonl" "$WORK/shots.txt" "$OUT" "$1" <<'PY'
import json, sys
out = open(sys.argv[1], "w"); shots = []; p = float(sys.argv[4])
def put(t, **kw):
    kw["t"] = round(t, 3); out.write(json.dumps(kw) + "\n")
def shot(t, name): shots.append("--screenshot=%.3f:%s/%s.png" % (t, sys.argv[3], name))
for t, n in [(0.3, "splash"), (3, "opening"), (10, "opening_late"), (19.5, "title")]: shot(t, n)
put(20.0, tap="TopLayer/btn_start")
t = 21.6
while t < 24.5: put(t, tap="NovelLayer/NextButton"); t += 0.3
shot(21.3, "story_enter"); shot(25.0, "story_typing"); shot(27.0, "story_line")
put(27.5, tap="btn_log"); shot(28.5, "backlog")
put(29.0, tap="btn_close"); shot(30.0, "story_after_backlog")
t = 30.3
while t < (p - 0.2 if p else 150): put(t, tap="NovelLayer/NextButton"); t += 0.3
if p:
    shot(p + 1.0, "puzzle_question")
    put(p + 2.2, tap="Dialogs/QuestionDialog/btn_close"); shot(p + 3.0, "puzzle")
    put(p + 3.5, touches=[[275, 800], [475, 800]]); put(p + 3.6, touches=[[225, 800], [525, 800]])
    put(p + 3.7, touches=[]); shot(p + 4.2, "puzzle_zoomed")
    put(p + 4.5, tap_xy=[600, 518]); shot(p + 7.3, "puzzle_marker"); shot(p + 10.5, "miss")
open(sys.argv[2], "w").write("\n".join(shots))
PY
}
script 0
run "$WORK/in.jsonl" 150 --trace "$WORK/trace.jsonl"
PLAY=$(/usr/bin/python3 -c '
import json, sys
for l in open(sys.argv[1]):
    e = json.loads(l)
    if e["ev"] == "layer" and e["name"] == "PlayLayer": print(e["t"]); break
' "$WORK/trace.jsonl")
[ -n "$PLAY" ] || { echo "screens: the story never reached a puzzle"; exit 1; }
script "$PLAY"
mapfile -t SHOTS < "$WORK/shots.txt"
run "$WORK/in.jsonl" "$(/usr/bin/python3 -c "print($PLAY + 11)")" "${SHOTS[@]}"
ls "$OUT" | wc -l
