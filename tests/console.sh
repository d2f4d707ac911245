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
echo "console: ok"
