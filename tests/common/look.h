#pragma once
// Frames drawn offscreen by the SDL software renderer, for tests that look at what a screen
// shows. Each frame is also written as a PNG into the build folder, for a person to look at.
// Also the game's picture files read as pixels, for rules about what a picture holds.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene.h"
#include "platform/sdl/sdl_platform.h"
#include "test_env.h"

namespace nz::test {

struct Frame {
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  // Brightness (0..255) of the pixel at canvas-screen point (x, y), y up.
  int Luma(int x, int y) const {
    uint32_t p = px[static_cast<size_t>((h - 1 - y) * w + x)];
    int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return (r * 3 + g * 6 + b) / 10;
  }
};

// A picture (of assets/, or an output drawn) as 0xAARRGGBB pixels, rows from the top.
struct Picture {
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  uint32_t At(int x, int y) const { return px[static_cast<size_t>(y * w + x)]; }
  static int Alpha(uint32_t p) { return p >> 24; }
  static int Luma(uint32_t p) {
    int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return (r * 3 + g * 6 + b) / 10;
  }
};

// The software renderer drawing one scene at the canvas's own size.
class OffscreenLook {
 public:
  // False, with why, on a machine where SDL cannot make a renderer (the test skips).
  // A width and height draw on a surface of that size (a window's, a phone's), the canvas
  // letterboxed in it.
  bool Open(Scene& scene, std::string* why, int width = 0, int height = 0) {
    sdl::GraphicsOptions opt;
    opt.renderer = "software";
    opt.outputWidth = width;
    opt.outputHeight = height;
    gfx = sdl::Graphics::Create(opt, why);
    if (!gfx) return false;
    gfx->Attach(scene);
    _scene = &scene;
    return true;
  }
  // The scene drawn now, kept as <build>/<file>.png.
  Frame Shot(const std::string& file) {
    Frame f;
    if (!gfx) return f;
    gfx->Draw(*_scene);
    gfx->SavePNG(std::string(NZ_BINARY_DIR) + "/" + file + ".png");
    EXPECT_TRUE(gfx->ReadPixels(f.px, f.w, f.h));
    return f;
  }
  // The whole output drawn now, letterbox bars included (rows from the top).
  Picture Output() {
    Picture p;
    if (!gfx) return p;
    gfx->Draw(*_scene);
    EXPECT_TRUE(gfx->ReadPixels(p.px, p.w, p.h, true));
    return p;
  }
  void Close() { gfx.reset(); }

  std::unique_ptr<sdl::Graphics> gfx;

 private:
  Scene* _scene = nullptr;
};

// The picture at a resource path ("help/help_1"); empty, with a failure, when it does not load.
inline Picture LoadPicture(const std::string& resource) {
  Picture p;
  const std::string file = AssetsDir() + "/" + resource + ".png";
  SDL_Surface* s = IMG_Load(file.c_str());
  EXPECT_NE(s, nullptr) << file << ": " << IMG_GetError();
  if (!s) return p;
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(s);
  if (!argb) return p;
  p.w = argb->w;
  p.h = argb->h;
  p.px.resize(static_cast<size_t>(p.w) * p.h);
  for (int y = 0; y < p.h; ++y)
    std::memcpy(&p.px[static_cast<size_t>(y) * p.w],
                static_cast<const uint8_t*>(argb->pixels) + static_cast<size_t>(y) * argb->pitch,
                static_cast<size_t>(p.w) * 4);
  SDL_FreeSurface(argb);
  return p;
}

}  // namespace nz::test
