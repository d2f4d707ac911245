#!/usr/bin/env bash
# The command line from outside: exit codes, the trace of a short headless run, bad input.
set -euo pipefail
source "$(dirname "$0")/lib/e2e.sh"
e2e_setup app "$@"
TMP=$WORK

# Unknown options and malformed input scripts: a clear message and exit code 2.
set +e
"$BIN" --headless --run-for 1 --no-such-option >"$TMP/out" 2>&1; rc=$?
set -e
[ "$rc" -eq 2 ] || fail "unknown option gave exit $rc"
grep -q "no-such-option" "$TMP/out" || fail "unknown option not named: $(cat "$TMP/out")"

printf '{"t":1,"tap":"TopLayer/btn_start"}\n{"t":2,"tapp":"x"}\n' >"$TMP/bad.jsonl"
set +e
"$BIN" --headless --run-for 1 --data-dir "$TMP/d0" --input "$TMP/bad.jsonl" >"$TMP/out" 2>&1; rc=$?
set -e
[ "$rc" -eq 2 ] || fail "malformed input gave exit $rc"
grep -q "line 2: unknown key" "$TMP/out" || fail "malformed input not explained: $(cat "$TMP/out")"

set +e
"$BIN" --headless --data-dir "$TMP/d0" --screenshot nonsense >"$TMP/out" 2>&1; rc=$?
set -e
[ "$rc" -eq 2 ] || fail "bad --screenshot gave exit $rc"

# A short run writes a trace of JSON lines with game times, ending with quit.
"$BIN" --headless --run-for 2 --data-dir "$TMP/d1" --trace "$TMP/t.jsonl" >/dev/null 2>&1 ||
  fail "headless run failed"
python3 - "$TMP/t.jsonl" <<'PY'
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
assert lines, "empty trace"
assert lines[-1]["ev"] == "quit", lines[-1]
assert abs(lines[-1]["t"] - 2.0) < 1 / 60 + 1e-6, lines[-1]
times = [l["t"] for l in lines]
assert times == sorted(times), "trace times go backwards"
PY

# A tap on a path that is not on screen is traced, not fatal.
printf '{"t":0.5,"tap":"NoSuchLayer/btn"}\n' >"$TMP/miss.jsonl"
"$BIN" --headless --run-for 1 --data-dir "$TMP/d2" --input "$TMP/miss.jsonl" \
  --trace "$TMP/m.jsonl" >/dev/null 2>&1 || fail "run with a missed tap failed"
grep -q '"ev":"input_miss","path":"NoSuchLayer/btn"' "$TMP/m.jsonl" || fail "no input_miss event"
echo "app: ok"
