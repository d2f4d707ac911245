#!/usr/bin/env bash
# nazotoki-check from outside: the bundled story is clean (0), a story with faults lists them
# with their places (1), a file that is not JSON is unreadable (2).
set -u
BUILD=${1:?build dir}
SRC=$(cd "${2:?source dir}" && pwd)
CHECK="$BUILD/nazotoki-check"
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
[ -x "$CHECK" ] || fail "no $CHECK"

"$CHECK" "$SRC/content/nazotoki.json" --assets "$SRC/assets" > "$TMP/clean.txt" 2>/dev/null
rc=$?
[ $rc -eq 0 ] || { cat "$TMP/clean.txt"; fail "bundled story: exit $rc, expected 0"; }

"$CHECK" "file://$SRC/content/nazotoki.json" --assets "$SRC/assets" > /dev/null 2>&1
[ $? -eq 0 ] || fail "bundled story through a file:// URL"

cat > "$TMP/faulty.json" <<'JSON'
{"status": {}, "status_android": {},
 "data_android": [{"chapter_name": "c", "section": [{"talk": [
   {"id": 1, "type": "choice", "choice_a": "A", "choice_a_id": 1, "choice_b": "B", "choice_b_id": 5},
   {"id": 2, "jump": 42, "back_image": "no_such_room.png", "move": "wobble"},
   {"id": 3, "speeker": "x"}]}]}]}
JSON
"$CHECK" "$TMP/faulty.json" --assets "$SRC/assets" > "$TMP/faulty.txt" 2>/dev/null
rc=$?
[ $rc -eq 1 ] || fail "faulty story: exit $rc, expected 1"
for want in \
  'chapter 0, section 0, talk 0 (id 1): a "choice" talk cannot be the first of its section' \
  'chapter 0, section 0, talk 0 (id 1): choice_b_id 5 matches no talk of the chapter' \
  'chapter 0, section 0, talk 1 (id 2): jump 42 matches no talk of the chapter' \
  'chapter 0, section 0, talk 1 (id 2): unknown move "wobble"' \
  'chapter 0, section 0, talk 1 (id 2): back_image names "illust/stage/no_such_room", which is not in the assets' \
  'faulty.json:5:14: warning: "data_android[0].section[0].talk[2].speeker" matches no key' \
  'faulty.json:4:14: error: chapter 0, section 0, talk 1 (id 2): jump 42' \
  'faulty.json:3:84: error: chapter 0, section 0, talk 0 (id 1): choice_b_id 5'; do
  grep -qF "$want" "$TMP/faulty.txt" || { cat "$TMP/faulty.txt"; fail "missing: $want"; }
done

# A byte that is not UTF-8 is a problem with its place; a byte-order mark only a note.
printf '\xEF\xBB\xBF{"status": {}, "status_android": {},\n "data": [{"chapter_name": "\x93", "section": [{"talk": [{"id": 1, "text": "a"}]}]}]}' > "$TMP/bad_utf8.json"
"$CHECK" "$TMP/bad_utf8.json" > "$TMP/bad_utf8.txt" 2>/dev/null
rc=$?
[ $rc -eq 1 ] || { cat "$TMP/bad_utf8.txt"; fail "bad UTF-8: exit $rc, expected 1"; }
grep -qF 'bad_utf8.json:2:29: error: invalid UTF-8 replaced by U+FFFD' "$TMP/bad_utf8.txt" || { cat "$TMP/bad_utf8.txt"; fail "no place for the bad byte"; }
grep -qF 'warning: the file starts with a UTF-8 byte-order mark' "$TMP/bad_utf8.txt" || { cat "$TMP/bad_utf8.txt"; fail "no note of the mark"; }

printf '{"status": {},\n  "data": [{},, {}]}' > "$TMP/broken.json"
"$CHECK" "$TMP/broken.json" > "$TMP/broken.txt" 2>/dev/null
rc=$?
[ $rc -eq 2 ] || fail "broken JSON: exit $rc, expected 2"
grep -qF 'broken.json:2:15: error: syntax error' "$TMP/broken.txt" || { cat "$TMP/broken.txt"; fail "no position"; }

"$CHECK" "$TMP/absent.json" > /dev/null 2>&1
[ $? -eq 2 ] || fail "missing file: expected 2"
echo "ok"
