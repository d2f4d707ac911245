#pragma once
// For the window tests: a folder of pictures made for the test, and one scene with its own
// offscreen SDL renderer, its frames stepped on the fixed 1/60 s clock and read back whole.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/node.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "platform/sdl/sdl_platform.h"

namespace nz::sdl {

// A picture of fine stripes, so a pixel sampled from the wrong column or row shows; a see-through
// one has an alpha of its own in every pixel (from 128 to 255).
inline void WritePng(const std::filesystem::path& file, int W, int H, uint32_t seed,
                     bool seeThrough = false) {
  std::vector<uint32_t> p(size_t(W) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      p[size_t(y) * W + x] = (seeThrough ? 128u + ((x * 5 + y * 3) & 127) : 255u) << 24 |
                             ((x * 7 + seed) & 255) << 16 | ((y * 5 + seed * 3) & 255) << 8 |
                             ((x ^ y) & 255);
  SDL_Surface* s =
      SDL_CreateRGBSurfaceWithFormatFrom(p.data(), W, H, 32, W * 4, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_EQ(IMG_SavePNG(s, file.c_str()), 0);
  SDL_FreeSurface(s);
}

// A fresh folder for the test's own pictures (with pic/ in it), named after the test.
inline std::filesystem::path Assets() {
  std::filesystem::path dir = std::filesystem::path(NZ_BINARY_DIR) / "sdl_test_assets" /
                              ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "pic");
  return dir;
}

struct TestScreen {
  std::unique_ptr<Scene> scene;
  std::unique_ptr<Graphics> gfx;
  // Pictures come from dir; width and height 0 draw the canvas at its own size.
  TestScreen(const std::filesystem::path& dir, bool partial, int width = 0, int height = 0) {
    scene = std::make_unique<Scene>(dir.string());
    GraphicsOptions o;
    if (width > 0) o.outputWidth = width;
    if (height > 0) o.outputHeight = height;
    o.partialRedraw = partial;
    std::string err;
    gfx = Graphics::Create(o, &err);
    EXPECT_TRUE(gfx) << err;
    gfx->Attach(*scene);
  }
  ~TestScreen() {
    scene.reset();
    gfx.reset();
  }
  std::vector<uint32_t> Frame() {
    scene->Update(1.0 / 60);
    gfx->Draw(*scene);
    scene->EndFrame();
    std::vector<uint32_t> px;
    int w, h;
    EXPECT_TRUE(gfx->ReadPixels(px, w, h, true));
    return px;
  }
  Node* Picture(Node* parent, const char* name, const char* path, Vec2 pos, Vec2 size) {
    Node* n = parent->CreateChild(name);
    n->SetAnchoredPosition(pos);
    n->SetSizeDelta(size);
    n->AddComponent<Image>()->SetSpritePath(path);
    return n;
  }
};

}  // namespace nz::sdl
