# What the end-to-end scripts share; sourced by them (tests/*.sh), never run on its own.

# e2e_setup NAME BUILD_DIR SOURCE_DIR: BUILD, SRC, BIN and a scratch folder WORK, removed at exit
# unless KEEP_E2E is set (then its path is printed, to look at the traces and screenshots).
e2e_setup() {
  E2E_NAME=$1
  BUILD=${2:?build dir}
  SRC=$(cd "${3:?source dir}" && pwd)
  BIN="$BUILD/nazotoki"
  [ -x "$BIN" ] || { echo "$E2E_NAME: $BIN not built"; exit 1; }
  WORK=$(mktemp -d)
  if [ -n "${KEEP_E2E:-}" ]; then echo "work: $WORK"; else trap 'rm -rf "$WORK"' EXIT; fi
}

# fail MESSAGE: the check's failure, on stderr, and the script's end.
fail() { echo "FAIL: $*" >&2; exit 1; }

# e2e_story_taps FILE UNTIL [PATH_PREFIX]: an input script that presses start once the opening is
# over (20 s) and then taps the story forward every 0.3 s until UNTIL seconds.
e2e_story_taps() {
  python3 - "$1" "$2" "${3:-}" <<'PY'
import json, sys
out, until, prefix = open(sys.argv[1], "w"), float(sys.argv[2]), sys.argv[3]
out.write(json.dumps({"t": 20.0, "tap": prefix + "TopLayer/btn_start"}) + "\n")
t = 21.6
while t < until:
    out.write(json.dumps({"t": round(t, 3), "tap": prefix + "NovelLayer/NextButton"}) + "\n")
    t += 0.3
PY
}

# e2e_first_layer TRACE NAME: the time the trace first enters the layer NAME (empty if never).
e2e_first_layer() {
  python3 - "$1" "$2" <<'PY'
import json, sys
for l in open(sys.argv[1]):
    e = json.loads(l)
    if e["ev"] == "layer" and e["name"] == sys.argv[2]:
        print(e["t"]); break
PY
}
