#!/usr/bin/env bash
# The writer's desk from outside: --start-at opens the story at a talk in a scratch data folder
# (and refuses a place the story does not have), F5 under --watch reads the story again.
set -u
BUILD=${1:?build dir}
SRC=$(cd "${2:?source dir}" && pwd)
GAME="$BUILD/nazotoki"
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
[ -x "$GAME" ] || fail "no $GAME"
cp "$SRC/content/nazotoki.json" "$TMP/story.json"
URL="file://$TMP/story.json"

# A good place: the story screen at once after the title, on that talk; nothing of the player's
# own data folder is touched.
HOME="$TMP/home" "$GAME" --headless --content-url "$URL" --start-at 2-2-3 --run-for 3 \
  --trace "$TMP/good.jsonl" > "$TMP/good.out" 2>&1 || { cat "$TMP/good.out"; fail "good place: exit $?"; }
grep -q '"ev":"start_at","chapter":1,"section":1,"talk":2' "$TMP/good.jsonl" ||
  fail "good place: not opened at 2-2-3"
grep -q '"ev":"layer","name":"NovelLayer"' "$TMP/good.jsonl" || fail "good place: no story screen"
grep -q "data: .*/nazotoki-start-at-" "$TMP/good.out" || { cat "$TMP/good.out"; fail "not a scratch folder"; }
[ -e "$TMP/home" ] && [ -n "$(find "$TMP/home" -name prefs.sqlite)" ] && fail "the player's data folder was used"

# Places the story does not have, and text that is no place: exit 2 with the reason.
for bad in "2-9-1:has 3 sections, not 9" "1-1-99:talks, not 99" "4-1-1:has 3 chapters, not 4" \
           "1-1:CHAPTER-SECTION-TALK" "0-1-1:counted from 1"; do
  place=${bad%%:*}
  why=${bad#*:}
  "$GAME" --headless --content-url "$URL" --start-at "$place" --run-for 5 > "$TMP/bad.out" 2>&1
  rc=$?
  [ $rc -eq 2 ] || { cat "$TMP/bad.out"; fail "$place: exit $rc, expected 2"; }
  grep -qF "$why" "$TMP/bad.out" || { cat "$TMP/bad.out"; fail "$place: no \"$why\""; }
done

# F5 reads the story again by hand, the player stays on the talk.
echo '{"t":3,"key":"f5"}' > "$TMP/f5.jsonl"
"$GAME" --headless --content-url "$URL" --data-dir "$TMP/data" --watch --start-at 1-2-2 \
  --input "$TMP/f5.jsonl" --run-for 4 --trace "$TMP/f5.trace" > "$TMP/f5.out" 2>&1 ||
  { cat "$TMP/f5.out"; fail "F5 run"; }
grep -q '"ev":"story_reload","chapter":0,"moved":"","ok":true,"section":1,"talk":1' "$TMP/f5.trace" ||
  { grep story_reload "$TMP/f5.trace"; fail "F5: no reload at 1-2-2"; }
echo "ok"
