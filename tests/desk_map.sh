#!/usr/bin/env bash
# The story map and the region pictures from outside: the fixture with every kind of fault and
# the sample give a page that loads in a headless browser with no error and shows every section;
# a story of 400 sections stays one page that loads; the pictures and the page match the kept
# references in tests/desk/reference (UPDATE_REFERENCE=1 writes them anew).
set -u
BUILD=${1:?build dir}
SRC=$(cd "${2:?source dir}" && pwd)
CHECK="$BUILD/nazotoki-check"
REF="$SRC/tests/desk/reference"
FIXTURE="$SRC/tests/desk/fixtures/faulty_story.json"
PY=/usr/bin/python3
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
[ -x "$CHECK" ] || fail "no $CHECK"
command -v chromium >/dev/null || fail "no chromium (scripts/install-deps installs it)"

# The page as the browser built it, and what its console said.
load() {
  timeout 120 chromium --headless --no-sandbox --disable-gpu --enable-logging=stderr --v=0 \
    --user-data-dir="$TMP/profile" --virtual-time-budget=5000 --dump-dom "file://$1" \
    > "$2" 2> "$2.console" || { cat "$2.console" | tail -20; fail "chromium could not open $1"; }
}
# Every section of the story is on the page, which ran to its end without an error.
shows_every_section() {  # story.json dom.html
  grep -q 'data-ready="yes"' "$2" || fail "$1: the page's script did not finish"
  grep -q 'data-error=' "$2" && fail "$1: the page's script failed: $(grep -o 'data-error="[^"]*"' "$2")"
  grep -E 'CONSOLE.*(Uncaught|Error)' "$2.console" && fail "$1: console errors"
  "$PY" - "$1" "$2" <<'PY' || fail "$1: sections missing from the page"
import json, re, sys
story = json.load(open(sys.argv[1]))
chapters = story.get("data_android") or story.get("data") or []
dom = open(sys.argv[2], encoding="utf-8").read()
want = ['id="s%d-%d"' % (c + 1, s + 1) for c, ch in enumerate(chapters) for s in range(len(ch["section"]))]
missing = [w for w in want if w not in dom]
if missing:
    print("missing:", missing[:10], "of", len(want))
    sys.exit(1)
print("%s: %d sections on the page" % (sys.argv[1].split("/")[-1], len(want)))
PY
}

# 1. The fixture: exit 1 (it has errors), one picture per puzzle, the page.
"$CHECK" "$FIXTURE" --assets "$SRC/assets" --map "$TMP/faulty.html" --regions "$TMP/regions" \
  > "$TMP/faulty.txt" 2>/dev/null
rc=$?
[ $rc -eq 1 ] || { cat "$TMP/faulty.txt"; fail "fixture: exit $rc, expected 1"; }
[ "$(ls "$TMP/regions" | wc -l)" -eq 4 ] || fail "fixture: $(ls "$TMP/regions" | wc -l) pictures, expected 4"
load "$TMP/faulty.html" "$TMP/faulty.dom"
shows_every_section "$FIXTURE" "$TMP/faulty.dom"
# What the checker found stands at its talk; the ways are arrows the page drew.
for want in 'jump &#8594; #99: no such talk' 'badend &#8594; 1-2-1 #8' 'unreached' \
  'a puzzle without a hint' 'a choice with one way out' 'unknown move'; do
  grep -qF "$want" "$TMP/faulty.html" || fail "fixture page: no \"$want\""
done
grep -q '<path d="M' "$TMP/faulty.dom" || fail "fixture page: no arrows drawn"
if grep -E '<(script|link|img)[^>]+(src|href)="(https?:)?//' "$TMP/faulty.html"; then fail "the page reaches outside"; fi

# 2. The sample: clean, its six puzzles each with a picture on the page.
"$CHECK" "$SRC/content/nazotoki.json" --assets "$SRC/assets" --map "$TMP/sample.html" \
  --regions "$TMP/sample_regions" > "$TMP/sample.txt" 2>/dev/null || { cat "$TMP/sample.txt"; fail "sample: not clean"; }
load "$TMP/sample.html" "$TMP/sample.dom"
shows_every_section "$SRC/content/nazotoki.json" "$TMP/sample.dom"
[ "$(grep -o 'src="data:image/png;base64,' "$TMP/sample.html" | wc -l)" -eq 6 ] || fail "sample: not six puzzle pictures"
[ "$(ls "$TMP/sample_regions" | wc -l)" -eq 6 ] || fail "sample: not six region pictures"

# 3. Four hundred sections: one page, still loaded whole.
"$PY" - "$TMP/big.json" <<'PY'
import json, sys
chapters = []
for c in range(20):
    secs = []
    for s in range(20):
        base = s * 10
        talks = [{"id": base + k + 1, "speaker": "ミオ", "text": "第%d章 %d節 %d行目の台詞" % (c + 1, s + 1, k + 1)}
                 for k in range(8)]
        talks.append({"id": base + 9, "type": "choice", "choice_a": "進む", "choice_a_id": base + 10,
                      "choice_b": "戻る", "choice_b_id": base + 1})
        talks.append({"id": base + 10, "text": "次へ。"})
        secs.append({"section_id": c * 20 + s, "section_name": "%d-%d 節" % (c + 1, s + 1), "talk": talks})
    chapters.append({"chapter_name": "第%d章" % (c + 1), "section": secs})
json.dump({"status": {}, "status_android": {}, "data_android": chapters}, open(sys.argv[1], "w"),
          ensure_ascii=False, indent=1)
PY
"$CHECK" "$TMP/big.json" --map "$TMP/big.html" > /dev/null 2>&1
[ -s "$TMP/big.html" ] || fail "big story: no page"
grep -q '<details class="chapter" id="c1" open' "$TMP/big.html" && fail "big story: chapters should start closed"
load "$TMP/big.html" "$TMP/big.dom"
shows_every_section "$TMP/big.json" "$TMP/big.dom"

# 4. The kept references: the fixture's pictures pixel by pixel (a little give for the font's
# smoothing), its page as text with the embedded pictures left out.
strip_page() { sed -E 's#data:image/png;base64,[A-Za-z0-9+/=]+#data:image/png;base64,...#g; s#story map: [^<]*faulty_story.json#story map: faulty_story.json#g' "$1"; }
if [ "${UPDATE_REFERENCE:-0}" = 1 ]; then
  mkdir -p "$REF"
  cp "$TMP"/regions/*.png "$REF"/
  strip_page "$TMP/faulty.html" > "$REF/faulty_map.html"
  echo "references written to $REF"
fi
for f in "$TMP"/regions/*.png; do
  name=$(basename "$f")
  [ -f "$REF/$name" ] || fail "no reference $REF/$name"
  "$PY" - "$f" "$REF/$name" <<'PY' || fail "$name differs from its reference"
import sys
from PIL import Image, ImageChops
a, b = (Image.open(p).convert("RGB") for p in sys.argv[1:3])
if a.size != b.size:
    print("size", a.size, b.size); sys.exit(1)
diff = ImageChops.difference(a, b).convert("L")
hist = diff.histogram()
far = sum(hist[40:])
total = a.size[0] * a.size[1]
if far > total * 0.002:
    print("%d pixels of %d differ" % (far, total)); sys.exit(1)
PY
done
strip_page "$TMP/faulty.html" > "$TMP/faulty_stripped.html"
diff -u "$REF/faulty_map.html" "$TMP/faulty_stripped.html" > "$TMP/page.diff" ||
  { head -40 "$TMP/page.diff"; fail "the fixture's page differs from its reference"; }
echo "ok"
