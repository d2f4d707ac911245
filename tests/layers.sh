#!/usr/bin/env bash
# The layers hold: a file of a layer that names a header of a layer above it (or SDL, outside the
# SDL platform) does not compile, because its include folders do not hold that header. Each layer
# compiles with the folders listed in BUILD_DIR/layers/<layer>.see.
#   bash tests/layers.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
BUILD=${1:?build dir}
SRC=$(cd "${2:?source dir}" && pwd)
LAYERS="$BUILD/layers"
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
fail=0
[ -f "$LAYERS/compiler" ] || { echo "layers: $LAYERS/compiler missing (configure first)"; exit 1; }
CXX=$(cat "$LAYERS/compiler")

# layer   header                               seen?
cases="
engine    engine/node.h                        yes
engine    content/content.h                    no
engine    ui/layer.h                           no
engine    state/game_manager.h                 no
engine    story/novel_layer.h                  no
engine    sdk/analytics.h                      no
engine    platform/headless/headless.h         no
engine    platform/sdl/sdl_platform.h          no
engine    <SDL.h>                              no
engine    <SDL2/SDL.h>                         no
engine    <SDL2/SDL_image.h>                   no
sdk       sdk/analytics.h                      yes
sdk       sdk/analytics_sdk.h                  yes
sdk       engine/component.h                   yes
sdk       state/game_manager.h                 no
sdk       ui/singleton.h                       no
content   content/content.h                    yes
content   ui/layer.h                           no
content   state/game_manager.h                 no
ui        ui/layer.h                           yes
ui        content/content.h                    no
ui        state/game_manager.h                 no
ui        <SDL2/SDL.h>                         no
content   <SDL2/SDL.h>                         no
state     state/game_manager.h                 yes
state     sdk/analytics.h                      yes
state     story/novel_layer.h                  no
state     puzzle/play_layer.h                  no
state     menus/top_layer.h                    no
state     ads/ad_policy.h                      no
state     services/analytics_manager.h         no
state     sdk/ad_standins.h                    no
state     sdk/analytics_sdk.h                  no
state     platform/headless/headless.h         no
state     <SDL.h>                              no
state     <SDL2/SDL.h>                         no
services  services/analytics_manager.h         yes
services  sdk/analytics.h                      yes
services  sdk/analytics_sdk.h                  no
services  state/game_manager.h                 yes
services  sdk/ad_standins.h                    no
services  story/novel_layer.h                  no
ads       ads/ad_policy.h                      yes
ads       sdk/ad_sdk.h                         yes
ads       state/game_manager.h                 yes
ads       sdk/ad_standins.h                    no
ads       story/novel_layer.h                  no
ads       puzzle/play_layer.h                  no
story     story/novel_layer.h                  yes
story     ads/ad_policy.h                      yes
story     state/game_manager.h                 yes
story     puzzle/play_layer.h                  no
story     puzzle/outcome_layers.h              no
story     menus/top_layer.h                    no
story     services/share_manager.h             no
story     sdk/ad_standins.h                    no
story     <SDL2/SDL_render.h>                  no
puzzle    puzzle/play_layer.h                  yes
puzzle    story/story_dialogs.h                yes
puzzle    menus/top_layer.h                    no
puzzle    sdk/ad_standins.h                    no
menus     menus/top_layer.h                    yes
menus     services/share_manager.h             yes
menus     puzzle/play_layer.h                  no
menus     story/novel_layer.h                  no
menus     <SDL2/SDL.h>                         no
menus     sdk/analytics_sdk.h                  no
game      platform/headless/headless.h         no
game      platform/sdl/sdl_platform.h          no
game      <SDL.h>                              no
game      <SDL2/SDL.h>                         no
headless  platform/headless/headless.h         yes
headless  platform/sdl/sdl_platform.h          no
headless  state/game_manager.h                 no
headless  <SDL.h>                              no
sdl       platform/sdl/sdl_platform.h          yes
sdl       <SDL.h>                              yes
sdl       <SDL2/SDL.h>                         yes
sdl       state/game_manager.h                 no
"

while read -r layer header want; do
  [ -n "$layer" ] || continue
  [ -f "$LAYERS/$layer.see" ] || { echo "layers: no $layer.see"; fail=1; continue; }
  flags=()
  while read -r d; do [ -n "$d" ] && flags+=("-I$d"); done <"$LAYERS/$layer.see"
  if [[ $header == \<* ]]; then inc="$header"; else inc="\"$header\""; fi
  if [ "$want" = yes ]; then
    # Visible: found on the layer's own folders (its other dependencies are not the point here).
    printf '#if !__has_include(%s)\n#error not seen\n#endif\n' "$inc" >"$TMP/t.cpp"
  else
    printf '#include %s\n' "$inc" >"$TMP/t.cpp"
  fi
  if "$CXX" -std=c++20 -fsyntax-only "${flags[@]}" "$TMP/t.cpp" >"$TMP/out" 2>&1; then
    got=yes
  elif grep -q "No such file\|not seen" "$TMP/out"; then
    got=no
  else
    echo "layers: $layer / $header failed for another reason:"; head -5 "$TMP/out"; fail=1; continue
  fi
  if [ "$got" != "$want" ]; then
    if [ "$want" = yes ]; then what="to see it"; else what="not to compile"; fi
    echo "layers: $layer including $header: expected $what"
    fail=1
  fi
done <<<"$cases"

# What include folders cannot stop: a path that climbs out of its folder, or SDL named through
# its own folder (SDL2/...), in a source outside the SDL platform.
climbs=$(grep -rln '#include *"\.\./' "$SRC/src" || true)
[ -z "$climbs" ] || { echo "layers: includes that climb out of their folder in: $climbs"; fail=1; }
sdl=$(grep -rlE '#include *[<"]SDL' "$SRC/src" | grep -v "^$SRC/src/platform/sdl/" || true)
[ -z "$sdl" ] || { echo "layers: SDL named outside src/platform/sdl in: $sdl"; fail=1; }
# Code enters a screen by its id (src/ui/screens.h); the name of a screen written out as a
# string anywhere else in the code is refused (a comment may still name one).
names=$(sed -n '/kScreenNames = {/,/};/p' "$SRC/src/ui/screens.h" | grep -o '"[A-Za-z]*"' | paste -sd'|')
[ -n "$names" ] || { echo "layers: no screen names in src/ui/screens.h"; fail=1; }
named=$(grep -rnE "($names)" "$SRC/src" --include='*.cpp' --include='*.h' |
  grep -v "^$SRC/src/ui/screens.h:" | grep -vE '^[^:]*:[0-9]+: *//' || true)
[ -z "$names" ] || [ -z "$named" ] || { echo "layers: screens named by string, not by id:"; echo "$named"; fail=1; }
[ $fail -eq 0 ] && echo "layers: ok"
exit $fail
