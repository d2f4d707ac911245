#!/usr/bin/env bash
# The last good story, from outside: the game and nazotoki-check against a story server on
# 127.0.0.1, over launches sharing one data directory. A good first launch keeps the story; an
# unchanged relaunch gets a 304 and moves almost nothing; a broken reply and then a gone server
# play the kept story with the title's notice and leave the copy as it was; without a copy the
# offline dialog is shown as before.
#   tests/kept_story_e2e.sh BUILD SRC [--measure sample|big]   (figures for docs/performance.md)
# "big" is a generated story of about 13 MB: 40 chapters of 10 sections of 30 talks, every key
# a spreadsheet export writes, pretty-printed.
set -euo pipefail
BUILD="$1"
SRC="$2"
BIN="$BUILD/nazotoki"
CHECK="$BUILD/nazotoki-check"
TMP="$(mktemp -d)"
SERVER_PID=""
cleanup() {
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null || true
  rm -rf "$TMP"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$BIN" ] || fail "no $BIN"
[ -x "$CHECK" ] || fail "no $CHECK"
STORY="$SRC/content/nazotoki.json"
MEASURE=0
if [ "${3:-}" = "--measure" ]; then
  MEASURE=1
  if [ "${4:-sample}" = big ]; then
    STORY="$TMP/big.json"
    python3 - "$STORY" <<'PY'
import json, sys
lines = ["「この時計、三時十五分で止まっているな……」",
         "窓の外では雨が降り続いている。古い館の廊下に、誰かの足音が響いた。",
         "「犯人はこの部屋の中にいる。証拠はもう揃っているんだ」",
         "朝霧は机の上の封筒を手に取り、そっと光にかざした。"]
root = {"status": {"isReview": 0, "version": "1.0.0", "share_link": "https://example.com",
                   "hint_review": 1, "review_count": 5, "cpe_stage_id": 3},
        "status_android": {"trap_on": 1, "trap_count": 3, "trap_time": 1.5,
                           "interstitial_count": 4, "admob_ratio": 40, "adg_ratio": 60},
        "trap_android": [{"avarage": 1.5, "appear": 2}]}
data, n = [], 0
for c in range(40):
    secs = []
    for s in range(10):
        talks = []
        for t in range(30):
            n += 1
            p = t % 10 == 9
            talk = {"id": n, "back_image": "room%d.png" % (t % 5),
                    "move": "fadein" if t % 7 == 0 else "", "bgm": "night.mp3" if t == 0 else "",
                    "se": "door" if t % 4 == 0 else "", "character": "hayato",
                    "speaker": "朝霧 ハヤト", "text": lines[t % 4], "type": "etoki" if p else "",
                    "status": "", "illust": "puzzle1.png" if p else "",
                    "question": "犯人が隠した鍵はどこにある？" if p else "",
                    "answer": "鍵は時計の文字盤の裏に隠されていた。" if p else "",
                    "hint": "時計の針に注目してみよう。" if p else "",
                    "answer_x": 320, "answer_y": 410, "answer_w": 80, "answer_h": 60,
                    "answer_image": "puzzle1_a.png" if p else "", "jump": 0}
            for k in "abcdef":
                talk["choice_" + k] = ""
            for k in "abcdef":
                talk["choice_%s_id" % k] = 0
            talks.append(talk)
        secs.append({"section_id": s, "section_name": "消えた懐中時計 その%d" % s, "TurnID": s,
                     "talk": talks})
    data.append({"chapter_name": "第%d章 時計塔の秘密" % (c + 1), "section": secs})
root["data_android"] = data
open(sys.argv[1], "w").write(json.dumps(root, ensure_ascii=False, indent=2))
PY
  fi
fi

# The server answers as the file MODE says at each request: story (ETag, 304 when it matches,
# gzip when asked), garbage, nostatus or statusonly. Each request is logged as a JSON line with its bytes.
cat >"$TMP/server.py" <<'PY'
import gzip, hashlib, http.server, json, sys
story_path, mode_file, port_file, log_path = sys.argv[1:5]
body = open(story_path, "rb").read()
etag = '"' + hashlib.sha1(body).hexdigest()[:16] + '"'
packed = gzip.compress(body, 6)

class H(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *a):
        pass
    def do_GET(self):
        inm = self.headers.get("If-None-Match", "")
        enc = self.headers.get("Accept-Encoding", "")
        headers, data, status = [], b"", 200
        mode = open(mode_file).read().strip()
        if mode == "garbage":
            data = b'{"status": {}, "data": ['
        elif mode == "nostatus":
            data = b'{"data": [{"chapter_name": "x"}]}'
        elif mode == "statusonly":
            data = b'{"status":{}}'
        elif inm == etag:
            status = 304
            headers.append(("ETag", etag))
        else:
            headers.append(("ETag", etag))
            if "gzip" in enc:
                data = packed
                headers.append(("Content-Encoding", "gzip"))
            else:
                data = body
        head = "HTTP/1.1 %d %s\r\n" % (status, "OK" if status == 200 else "Not Modified")
        head += "Content-Type: application/json\r\n"
        for k, v in headers:
            head += "%s: %s\r\n" % (k, v)
        if status != 304:
            head += "Content-Length: %d\r\n" % len(data)
        head += "\r\n"
        raw = head.encode() + data
        self.wfile.write(raw)
        self.wfile.flush()
        with open(log_path, "a") as f:
            f.write(json.dumps({"status": status, "inm": inm, "enc": enc,
                                "sent": len(raw), "gzip": data == packed and status == 200}) + "\n")

srv = http.server.ThreadingHTTPServer(("127.0.0.1", 0), H)
open(port_file + ".tmp", "w").write(str(srv.server_address[1]))
import os; os.replace(port_file + ".tmp", port_file)
srv.serve_forever()
PY

PORT=""
start_server() {
  rm -f "$TMP/port"
  echo story >"$TMP/mode"
  python3 "$TMP/server.py" "$STORY" "$TMP/mode" "$TMP/port" "$TMP/requests.jsonl" &
  SERVER_PID=$!
  for _ in $(seq 100); do [ -s "$TMP/port" ] && break; sleep 0.05; done
  [ -s "$TMP/port" ] || fail "the story server did not start"
  PORT=$(cat "$TMP/port")
}
stop_server() {
  kill "$SERVER_PID" 2>/dev/null || true
  wait "$SERVER_PID" 2>/dev/null || true
  SERVER_PID=""
}

DATA="$TMP/data"
URL=""
# One headless launch: NAME SECONDS [extra options]; its trace, output and wall time are kept.
launch() {
  local name="$1" secs="$2"
  shift 2
  local t0 t1
  t0=$(date +%s.%N)
  "$BIN" --headless --data-dir "$DATA" --content-url "$URL" --run-for "$secs" --seed 1 \
    --trace "$TMP/$name.jsonl" "$@" >"$TMP/$name.out" 2>&1 || fail "$name: the game failed"
  t1=$(date +%s.%N)
  echo "$t0 $t1" >"$TMP/$name.wall"
}
# The game time of the first trace event matching the Python condition on e, or "none".
first_at() {  # NAME CONDITION
  python3 - "$TMP/$1.jsonl" "$2" <<'PY'
import json, sys
for line in open(sys.argv[1]):
    if not line.strip():
        continue
    e = json.loads(line)
    if eval(sys.argv[2], {}, {"e": e}):
        print("%.4f" % e["t"])
        break
else:
    print("none")
PY
}
last_request() { tail -n 1 "$TMP/requests.jsonl"; }
NOTICE='e["ev"] == "notice" and e.get("text") == "前回の物語で遊んでいます"'
OFFLINE='e["ev"] == "dialog_show" and e.get("name") == "OffLineDialog"'

# The opening of each launch is tapped away at 3 s: the notice waits for the title to be in view
# and still.
echo '{"t":3,"tap":"TopLayer/OpeningLayer"}' >"$TMP/skip.jsonl"
start_server
URL="http://127.0.0.1:$PORT/story.json"
KEPT="$DATA/kept_story.dat"

# 1. The first launch: the story comes compressed and is kept.
"$CHECK" "$URL" --data-dir "$DATA" >"$TMP/check1.txt" 2>/dev/null || true
grep -qF "copy: no story kept in $DATA" "$TMP/check1.txt" || { cat "$TMP/check1.txt"; fail "check 1"; }
grep -qF "copy: the game would play this reply and keep it" "$TMP/check1.txt" ||
  { cat "$TMP/check1.txt"; fail "check 1: which copy"; }
launch first 6
grep -q "S3 Download Success" "$TMP/first.out" "$DATA/nazotoki.log" || fail "first launch: no story"
[ -s "$KEPT" ] || fail "first launch: nothing kept"
last_request | grep -q '"gzip": true' || fail "first launch: the story did not come compressed: $(last_request)"
[ "$(first_at first "$NOTICE")" = none ] || fail "first launch: the kept-story notice was shown"
FIRST_SENT=$(python3 -c 'import json,sys; print(json.loads(open(sys.argv[1]).readlines()[-1])["sent"])' "$TMP/requests.jsonl")
cp "$KEPT" "$TMP/kept_after_first"

# 2. Unchanged: the game asks with its ETag, a 304 moves a few hundred bytes, the copy is played.
"$CHECK" "$URL" --data-dir "$DATA" >"$TMP/check2.txt" 2>/dev/null || true
grep -qF "copy: kept $KEPT:" "$TMP/check2.txt" || { cat "$TMP/check2.txt"; fail "check 2: the copy"; }
grep -qE "ETag \"[0-9a-f]{16}\", Last-Modified \(none\), fetched [0-9-]+ [0-9:]+ UTC, [0-9]+ s ago" \
  "$TMP/check2.txt" || { cat "$TMP/check2.txt"; fail "check 2: validators and age"; }
grep -qF "the game would play the kept copy: unchanged on the server (304" "$TMP/check2.txt" ||
  { cat "$TMP/check2.txt"; fail "check 2: which copy"; }
launch unchanged 6
last_request | grep -q '"status": 304' || fail "relaunch: no 304: $(last_request)"
grep -q "unchanged (304" "$DATA/nazotoki.log" || fail "relaunch: the 304 was not taken"
[ "$(first_at unchanged "$NOTICE")" = none ] || fail "relaunch: a 304 is the current story, no notice"
UNCHANGED_SENT=$(python3 -c 'import json,sys; print(json.loads(open(sys.argv[1]).readlines()[-1])["sent"])' "$TMP/requests.jsonl")
[ "$UNCHANGED_SENT" -lt 400 ] || fail "a 304 sent $UNCHANGED_SENT bytes"
cmp -s "$KEPT" "$TMP/kept_after_first" || fail "a 304 rewrote the copy"

if [ "$MEASURE" = 0 ]; then
  # 3. Broken replies: the kept story is played with the notice; the copy is not touched.
  for mode in garbage nostatus; do
    echo "$mode" >"$TMP/mode"
    before=$(wc -l <"$TMP/requests.jsonl")
    launch "$mode" 6 --input "$TMP/skip.jsonl"
    [ "$(wc -l <"$TMP/requests.jsonl")" -gt "$before" ] || fail "$mode: the server was not asked"
    [ "$(first_at "$mode" "$NOTICE")" != none ] || fail "$mode: no notice"
    cmp -s "$KEPT" "$TMP/kept_after_first" || fail "$mode: the bad reply replaced the copy"
    "$CHECK" "$URL" --data-dir "$DATA" >"$TMP/check_$mode.txt" 2>/dev/null && fail "check $mode: exit 0"
    grep -qF "copy: the game would play the kept copy (the reply is not a story)" \
      "$TMP/check_$mode.txt" || { cat "$TMP/check_$mode.txt"; fail "check $mode: which copy"; }
  done
  # A reply that reads but holds nothing to play is no story either.
  echo statusonly >"$TMP/mode"
  launch statusonly 6 --input "$TMP/skip.jsonl"
  [ "$(first_at statusonly "$NOTICE")" != none ] || fail "statusonly: no notice"
  cmp -s "$KEPT" "$TMP/kept_after_first" || fail "statusonly: the reply replaced the copy"
  "$CHECK" "$URL" --data-dir "$DATA" >"$TMP/check_statusonly.txt" 2>/dev/null &&
    fail "check statusonly: exit 0"
  grep -qF "copy: the game would play the kept copy (the reply has no story to play)" \
    "$TMP/check_statusonly.txt" || { cat "$TMP/check_statusonly.txt"; fail "check statusonly"; }
fi
stop_server

# 4. The server is gone: the kept story is played, the title says so, no offline dialog.
"$CHECK" "$URL" --data-dir "$DATA" >"$TMP/check4.txt" 2>/dev/null && fail "check 4: exit 0 offline"
grep -qF "copy: the game would play the kept copy (the download failed)" "$TMP/check4.txt" ||
  { cat "$TMP/check4.txt"; fail "check 4: which copy"; }
launch offline 16 --input "$TMP/skip.jsonl" --screenshot "4.5:$TMP/offline.png"
grep -q "前回の物語で遊んでいます" "$DATA/nazotoki.log" || fail "offline: the kept story was not played"
NOTICE_AT=$(first_at offline "$NOTICE")
[ "$NOTICE_AT" != none ] || fail "offline: no notice on the title"
# The tap that ends the opening at 3 s also puts the title in place: the notice comes with it.
python3 -c 'import sys; t = float(sys.argv[1]); assert 3 < t < 3.1, t' "$NOTICE_AT" ||
  fail "offline: the notice came at $NOTICE_AT, not as the opening was tapped away"
[ "$(first_at offline "$OFFLINE")" = none ] || fail "offline: the offline dialog was shown"
cmp -s "$KEPT" "$TMP/kept_after_first" || fail "offline: the copy changed"
[ -s "$TMP/offline.png" ] || fail "offline: no screenshot"
if [ -n "${NZ_KEEP_TRACE:-}" ]; then cp "$TMP/offline.jsonl" "$NZ_KEEP_TRACE"; fi
if [ -n "${NZ_KEEP_SHOT:-}" ]; then cp "$TMP/offline.png" "$NZ_KEEP_SHOT"; fi

# 5. No copy and no server: the offline dialog, as before.
if [ "$MEASURE" = 0 ]; then
  DATA="$TMP/empty"
  launch none 16
  [ "$(first_at none "$NOTICE")" = none ] || fail "no copy: a notice without a kept story"
  [ "$(first_at none "$OFFLINE")" != none ] || fail "no copy: no offline dialog"
  DATA="$TMP/data"
fi

if [ "$MEASURE" = 1 ]; then
  # Wall time of a headless launch up to the title's first look for the story (game time 1.0 s,
  # where the start button takes a press if the story is in hand), three rounds, the median.
  wall() { python3 -c 'import sys; a, b = map(float, open(sys.argv[1]).read().split()); print("%.0f" % ((b - a) * 1000))' "$TMP/$1.wall"; }
  median() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
  ready() { grep -q "セーブデータを読み込み" "$DATA/nazotoki.log" || fail "$1: the story was not in hand at 1.1 s"; }
  F=() U=() O=() FB=() UB=()
  for round in 1 2 3; do
    DATA="$TMP/m$round"
    start_server
    URL="http://127.0.0.1:$PORT/story.json"
    launch m_first 1.1; ready first; F+=("$(wall m_first)")
    FB+=("$(python3 -c 'import json,sys; print(json.loads(open(sys.argv[1]).readlines()[-1])["sent"])' "$TMP/requests.jsonl")")
    launch m_unchanged 1.1; ready unchanged; U+=("$(wall m_unchanged)")
    UB+=("$(python3 -c 'import json,sys; print(json.loads(open(sys.argv[1]).readlines()[-1])["sent"])' "$TMP/requests.jsonl")")
    stop_server
    launch m_offline 1.1; ready offline; O+=("$(wall m_offline)")
    rm -rf "$DATA"
  done
  echo "story: $(stat -c %s "$STORY") bytes, $(gzip -6 -c "$STORY" | wc -c) gzipped"
  echo "first launch: $(median "${FB[@]}") bytes on the wire, $(median "${F[@]}") ms to the title"
  echo "unchanged launch (304): $(median "${UB[@]}") bytes on the wire, $(median "${U[@]}") ms to the title"
  echo "offline launch: 0 bytes on the wire, $(median "${O[@]}") ms to the title"
fi
echo "kept_story_e2e: ok"
