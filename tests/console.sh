#!/usr/bin/env bash
# What a player's or writer's console shows: warnings and the few lines they need (where the data
# lives, which content), not the chatter of the stand-ins and the downloader, which --verbose
# brings back. The log file in the data folder and the trace keep every line either way; the
# previous run's log file is kept beside the new one. Offline, one line says in words what
# happened.
#   tests/console.sh BUILD SRC
set -euo pipefail
source "$(dirname "$0")/lib/e2e.sh"
e2e_setup console "$@"
TMP=$WORK
has() { grep -qF -- "$2" "$1" || fail "$1 lacks \"$2\": $(head -c 2000 "$1")"; }
lacks() { ! grep -qF -- "$2" "$1" || fail "$1 holds \"$2\": $(grep -F -- "$2" "$1" | head -3)"; }

CONTENT="file://$SRC/content/nazotoki.json"
"$BIN" --headless --run-for 3 --data-dir "$TMP/d" --content-url "$CONTENT" \
  --trace "$TMP/t.jsonl" >"$TMP/quiet" 2>&1 || fail "quiet run failed"
has "$TMP/quiet" "data: $TMP/d"
has "$TMP/quiet" "content URL: $CONTENT"
lacks "$TMP/quiet" "S3 Download Success"
lacks "$TMP/quiet" "[sdk]"
lacks "$TMP/quiet" "[debug]"
# Every line is still in the log file and the trace.
LOG="$TMP/d/nazotoki.log"
[ -f "$LOG" ] || fail "no log file in the data folder"
has "$LOG" "S3 Download Success"
has "$LOG" "[sdk]"
has "$LOG" "[debug]"
has "$LOG" "content URL: $CONTENT"
python3 - "$TMP/t.jsonl" <<'PY' || fail "trace lacks the downloader's line"
import json, sys
msgs = [e.get("msg", "") for e in map(json.loads, open(sys.argv[1])) if e["ev"] == "log"]
sys.exit(0 if any("S3 Download Success" in m for m in msgs) else 1)
PY

# A warning always reaches the console.
"$BIN" --headless --run-for 2 --data-dir "$TMP/d" --content-url "file://$TMP/none.json" \
  >"$TMP/missing" 2>&1 || fail "run without content failed"
has "$TMP/missing" "[warning] ### content: HTTP 404"
# The second run in the same folder starts a fresh log and keeps the first one.
[ -f "$TMP/d/nazotoki.1.log" ] || fail "the previous run's log is not kept"
has "$TMP/d/nazotoki.1.log" "S3 Download Success"
lacks "$LOG" "S3 Download Success"

# --verbose shows everything.
"$BIN" --headless --run-for 3 --data-dir "$TMP/v" --content-url "$CONTENT" --verbose \
  >"$TMP/verbose" 2>&1 || fail "verbose run failed"
has "$TMP/verbose" "S3 Download Success"
has "$TMP/verbose" "[sdk]"
has "$TMP/verbose" "[debug]"
# Offline (nothing listens on port 1) with the story kept from an earlier launch: playing it is
# no error, and the console says so in one warning, in words; the downloader's own lines are in
# the log file. Without a copy there is one error line, and the offline notice as ever.
STORY_URL="http://127.0.0.1:1/story.json"
python3 - "$TMP/kept" "$SRC/content/nazotoki.json" "$STORY_URL" <<'PY'
import json, os, sys
folder, story, url = sys.argv[1:4]
os.makedirs(folder)
body = open(story, "rb").read()
meta = {"url": url, "etag": "", "last_modified": "", "fetched_at": 1798700000, "size": len(body)}
open(os.path.join(folder, "kept_story.dat"), "wb").write(json.dumps(meta).encode() + b"\n" + body)
PY
"$BIN" --headless --run-for 14 --data-dir "$TMP/kept" --content-url "$STORY_URL" \
  >"$TMP/offline_kept" 2>&1 || fail "offline run with a kept story failed"
loud() { grep -E '\[(warning|error|critical)\]' "$1" || true; }
[ "$(loud "$TMP/offline_kept" | wc -l)" = 1 ] ||
  fail "offline with a kept story, the console says more than one thing: $(loud "$TMP/offline_kept")"
has "$TMP/offline_kept" "[warning] the story could not be fetched (no connection to 127.0.0.1:1); playing the copy kept from 2026-12-31 06:53 UTC"
lacks "$TMP/offline_kept" "S3 Download Failure"
has "$TMP/kept/nazotoki.log" "S3 Download Failure"
has "$TMP/kept/nazotoki.log" "前回の物語で遊んでいます"
"$BIN" --headless --run-for 14 --data-dir "$TMP/none" --content-url "$STORY_URL" \
  --trace "$TMP/none.jsonl" >"$TMP/offline_none" 2>&1 || fail "offline run without a copy failed"
[ "$(loud "$TMP/offline_none" | wc -l)" = 1 ] ||
  fail "offline without a copy, the console says more than one thing: $(loud "$TMP/offline_none")"
has "$TMP/offline_none" "[error] the story could not be fetched (no connection to 127.0.0.1:1) and no copy of it is kept here"
grep -q '"name":"OffLineDialog"' "$TMP/none.jsonl" || fail "offline without a copy: no offline dialog"
# A link opened from the game, in a window on an X server of this test's own: the browser (a
# stand-in found first on PATH, as xdg-open is) is handed the URL, and what it says on its
# stdout and stderr never reaches the game's console.
if [ -x /usr/bin/Xvfb ]; then
  XPID=""
  for n in $(seq 120 159); do
    [ -e "/tmp/.X$n-lock" ] && continue
    /usr/bin/Xvfb ":$n" -screen 0 800x1400x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    XPID=$!
    for _ in $(seq 200); do
      [ -S "/tmp/.X11-unix/X$n" ] && [ "$(cat "/tmp/.X$n-lock" 2>/dev/null | tr -d ' ')" = "$XPID" ] && break
      kill -0 "$XPID" 2>/dev/null || break
      sleep 0.05
    done
    if [ -S "/tmp/.X11-unix/X$n" ] && kill -0 "$XPID" 2>/dev/null; then DISP=":$n"; break; fi
    kill "$XPID" 2>/dev/null || true
    XPID=""
  done
  [ -n "$XPID" ] || fail "no Xvfb could be started"
  trap 'kill "$XPID" 2>/dev/null || true; [ -n "${KEEP_E2E:-}" ] || rm -rf "$WORK"' EXIT
  mkdir -p "$TMP/bin"
  cat >"$TMP/bin/xdg-open" <<SH
#!/bin/sh
echo "browser: GPU process crashed"
echo "browser: cannot open the profile" >&2
printf '%s\n' "\$1" >>"$TMP/opened"
SH
  chmod +x "$TMP/bin/xdg-open"
  printf '%s\n' '{"t":3,"tap":"TopLayer/OpeningLayer"}' '{"t":5,"tap":"TopLayer/btn_i"}' >"$TMP/link.jsonl"
  DISPLAY="$DISP" PATH="$TMP/bin:$PATH" LSAN_OPTIONS="suppressions=$SRC/tests/lib/window.lsan" \
    "$BIN" --renderer software --data-dir "$TMP/w" \
    --content-url "$CONTENT" --run-for 7 --input "$TMP/link.jsonl" --trace "$TMP/w.jsonl" \
    >"$TMP/window" 2>&1 || fail "the window run failed: $(cat "$TMP/window")"
  kill "$XPID" 2>/dev/null || true
  grep -q '"ev":"url"' "$TMP/w.jsonl" || fail "the link was not opened"
  [ -s "$TMP/opened" ] || fail "the stand-in browser was not started"
  grep -qx 'https://[^ ]*' "$TMP/opened" || fail "the browser got $(cat "$TMP/opened")"
  lacks "$TMP/window" "browser:"
else
  echo "console: no Xvfb, the window part is left out"
fi
echo "console: ok"
