#!/usr/bin/env bash
# End to end: the longest line of the sample story (3-2, Hayato's account of the theft) at both
# text sizes. Every page keeps its text inside the message window (nothing below its text area,
# nothing past its right edge); at the large size the line takes two pages, the tap between them
# showing the rest in the same talk. Checked on screenshots.
#
#   bash tests/large_text_e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
source "$(dirname "$0")/lib/e2e.sh"
e2e_setup large_text_e2e "$@"

run() {  # name, large (0 or 1)
  local name=$1 large=$2 data="$WORK/data_$1"
  # A first short run makes the preference store; then the story is placed at 3-2.
  "$BIN" --headless --data-dir "$data" --content-url "file://$SRC/content/nazotoki.json" \
    --run-for 2 --seed 1 >"$WORK/first_$name.log" 2>&1 || fail "first run $name failed"
  python3 - "$data/prefs.sqlite" "$large" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("insert or replace into prefs values ('LAST_PLAYED_CHAPTER_AND_SECTION', 1, NULL, '2_1')")
db.execute("insert or replace into prefs values ('large_text', 0, ?, NULL)", (int(sys.argv[2]),))
db.commit()
PY
  python3 - "$WORK/$name.jsonl" <<'PY'
import json, sys
out = open(sys.argv[1], "w")
out.write(json.dumps({"t": 20, "tap": "TopLayer/btn_start"}) + "\n")
# Past the opening narration and the line before it to the long line; once its first page is
# typed out, the page turned.
for t in (25.5, 27.0, 30.0):
    out.write(json.dumps({"t": t, "key": "space"}) + "\n")
PY
  "$BIN" --headless --data-dir "$data" --content-url "file://$SRC/content/nazotoki.json" \
    --input "$WORK/$name.jsonl" --trace "$WORK/trace_$name.jsonl" --run-for 32.5 --seed 1 \
    --screenshot "29.8:$WORK/${name}_a.png" --screenshot "31.8:$WORK/${name}_b.png" \
    >"$WORK/run_$name.log" 2>&1 || { tail -20 "$WORK/run_$name.log"; fail "run $name failed"; }
}
run normal 0
run large 1

python3 - "$WORK" <<'PY' || fail "a page of the long line spilled out of the message window"
import struct, sys, zlib

def pixels(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, w = 8, b"", 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, ctype = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and ctype in (2, 6), (depth, ctype)
            bpp = 3 if ctype == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw, rows, prev = zlib.decompress(idat), [], bytearray(w * bpp)
    stride = w * bpp
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b, c = prev[x], prev[x - bpp] if x >= bpp else 0
            if f == 1: line[x] = (line[x] + a) & 255
            elif f == 2: line[x] = (line[x] + b) & 255
            elif f == 3: line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return w, h, bpp, rows

def text_ink(path, x0, x1, y0, y1):  # pixels of the message text's own colour (#FFF8EC)
    w, h, bpp, rows = pixels(path)
    n = 0
    for y in range(y0, y1):
        r = rows[y]
        for x in range(x0, x1):
            p = r[x * bpp:x * bpp + 3]
            n += p[0] > 235 and p[1] > 230 and p[2] > 215
    return n

work = sys.argv[1]
# The text area: 640 x 230 with its top at y 959 of the 1334-row frame, from x 55.
for name in ("normal_a", "large_a", "large_b"):
    png = f"{work}/{name}.png"
    inside = text_ink(png, 55, 695, 959, 1189)
    below = text_ink(png, 40, 710, 1190, 1225)
    right = text_ink(png, 700, 718, 940, 1225)
    assert inside > 400, f"{name}: no text in the window ({inside})"
    assert below == 0 and right == 0, f"{name}: {below} text pixels below, {right} past the edge"
a, b = text_ink(f"{work}/large_a.png", 55, 695, 959, 1189), text_ink(f"{work}/large_b.png", 55, 695, 959, 1189)
assert a > 2 * b, f"the large size shows the line's second page after the tap ({a} then {b})"
print("large_text_e2e: pages inside the window at both sizes", a, b)
PY
echo "large_text_e2e: ok"
