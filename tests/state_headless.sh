#!/usr/bin/env bash
# End to end: a first launch that quits after 2 s leaves the save file of a fresh install, and
# its backup with the same text. Usage: bash tests/state_headless.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$1"
src="$2"
exe="$build/nazotoki"
if [[ ! -x "$exe" ]]; then
  echo "state_headless: $exe not built"
  exit 1
fi
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT

expected='{"sound_manager":{"is_music_on":true,"is_sound_effects_on":true},"game_manager":{"is_bgm":true,"level_save_data":[],"is_review_done":false,"is_first_open":true,"is_tutorial_played":false,"review_count":0,"hint_count":0}}'

SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  "$exe" --headless --data-dir "$data" --assets "$src/assets" --run-for 2 \
  --trace "$data/trace.jsonl" >"$data/out.txt" 2>&1 || {
  echo "state_headless: nazotoki failed"; tail -20 "$data/out.txt"; exit 1; }

fail=0
for f in save.json save_backup.json; do
  if [[ ! -f "$data/$f" ]]; then
    echo "state_headless: $f was not written"; fail=1; continue
  fi
  actual="$(cat "$data/$f")"
  if [[ "$actual" != "$expected" ]]; then
    echo "state_headless: $f differs"
    echo "  expected: $expected"
    echo "  actual:   $actual"
    fail=1
  fi
done
# No newline or other byte beyond the object.
if [[ -f "$data/save.json" ]] && [[ "$(wc -c <"$data/save.json")" -ne "${#expected}" ]]; then
  echo "state_headless: save.json has $(wc -c <"$data/save.json") bytes, expected ${#expected}"
  fail=1
fi
# Written when the app went to the background and again when it quit.
saves="$(grep -c '"ev":"save"' "$data/trace.jsonl" || true)"
if [[ "$saves" -ne 4 ]]; then
  echo "state_headless: expected 4 save events (pause and quit, two files each), got $saves"
  fail=1
fi
exit $fail
