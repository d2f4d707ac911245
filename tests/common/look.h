#pragma once
// Frames drawn offscreen by the SDL software renderer, for tests that look at what a screen
// shows. Each frame is also written as a PNG into the build folder, for a person to look at.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene.h"
#include "platform/sdl/sdl_platform.h"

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

// The software renderer drawing one scene at the canvas's own size.
class OffscreenLook {
 public:
  // False, with why, on a machine where SDL cannot make a renderer (the test skips).
  bool Open(Scene& scene, std::string* why) {
    sdl::GraphicsOptions opt;
    opt.renderer = "software";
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
  void Close() { gfx.reset(); }

  std::unique_ptr<sdl::Graphics> gfx;

 private:
  Scene* _scene = nullptr;
};

}  // namespace nz::test
