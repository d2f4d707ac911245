/* The yardstick of the browser benchmark: a bare SDL program built the same way as the game
 * (the same libraries, flags and font), which shows one picture and one line of Japanese text
 * with SDL's software renderer and tells the page when that first frame is on screen. */
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <emscripten.h>

static SDL_Renderer* renderer;
static SDL_Texture* picture;
static SDL_Texture* line;

static void frame(void) {
  static int shown = 0;
  SDL_SetRenderDrawColor(renderer, 20, 20, 40, 255);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, picture, NULL, NULL);
  int w, h;
  SDL_QueryTexture(line, NULL, NULL, &w, &h);
  SDL_Rect at = {40, 1100, w, h};
  SDL_RenderCopy(renderer, line, NULL, &at);
  SDL_RenderPresent(renderer);
  if (!shown) {
    shown = 1;
    EM_ASM({ Module.nzTimes.firstFrame = performance.now(); });
  }
  emscripten_cancel_main_loop();
}

int main(void) {
  SDL_Init(SDL_INIT_VIDEO);
  TTF_Init();
  IMG_Init(IMG_INIT_PNG);
  SDL_Window* window = SDL_CreateWindow("bare", 0, 0, 750, 1334, 0);
  renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  SDL_Surface* pic = IMG_Load("/bare/title.png");
  picture = SDL_CreateTextureFromSurface(renderer, pic);
  TTF_Font* font = TTF_OpenFont("/bare/game.otf", 36);
  SDL_Color white = {255, 255, 255, 255};
  SDL_Surface* text = TTF_RenderUTF8_Blended(font, "\xe6\x9c\x88\xe8\xaa\xad\xe3\x81\xae\xe6\x99\x82\xe8\xa8\x88", white);
  line = SDL_CreateTextureFromSurface(renderer, text);
  emscripten_set_main_loop(frame, 0, 0);
  return 0;
}
