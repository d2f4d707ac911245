// What a screen holds: the pictures and stretched copies of the screen shown, not of the one left.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "engine/node.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "platform/sdl/sdl_platform.h"
#include "test_screen.h"

namespace nz::sdl {
namespace {

namespace fs = std::filesystem;

void Save(SDL_Surface* s, const fs::path& file) {
  ASSERT_TRUE(s);
  ASSERT_EQ(IMG_SavePNG(s, file.c_str()), 0) << IMG_GetError();
  SDL_FreeSurface(s);
}

// The canvas at its own size, so a picture drawn at its own size lands pixel for pixel.
struct Screen : TestScreen {
  explicit Screen(const fs::path& dir) : TestScreen(dir, true) {}
};

TEST(ScreenMemory, TheScreenLeftLetsGoOfItsCopiesBeforeTheNextMakesItsOwn) {
  fs::path dir = Assets();
  WritePng(dir / "pic/title_bg.png", 500, 900, 1);
  WritePng(dir / "pic/logo.png", 300, 100, 2);
  WritePng(dir / "pic/start.png", 100, 40, 3);
  WritePng(dir / "pic/story_bg.png", 600, 1000, 4);
  WritePng(dir / "pic/chara.png", 200, 400, 5);
  Screen s(dir);
  Node* title = s.scene->Root()->CreateChild("title");
  Node* story = s.scene->Root()->CreateChild("story");
  s.Picture(title, "bg", "pic/title_bg", {0, 0}, {750, 1334});
  s.Picture(title, "logo", "pic/logo", {0, 300}, {600, 200});
  Node* start = s.Picture(title, "start", "pic/start", {0, -400}, {200, 80});
  s.Picture(story, "bg", "pic/story_bg", {0, 0}, {750 * 1.17f, 1334 * 1.17f});
  s.Picture(story, "chara", "pic/chara", {0, 100}, {450, 900});
  story->SetActive(false);
  // Pixels decoded, and copies at the size drawn (the story's background reaches past the
  // screen's edges by its enlargement).
  const size_t titlePixels = (500 * 900 + 300 * 100 + 100 * 40) * 4;
  const size_t titleCopies = (750 * 1334 + 600 * 200 + 200 * 80) * 4;
  const size_t storyPixels = (600 * 1000 + 200 * 400) * 4;
  const size_t storyCopies = (878 * 1560 + 450 * 900) * 4;
  // The start button is small enough for the keep of copies gone from the screen, the rest not.
  const size_t startPixels = 100 * 40 * 4, startCopy = 200 * 80 * 4;
  ASSERT_GT(titleCopies - startCopy, size_t(256) << 10);
  auto to = [&](Node* shown) {
    return [&, shown] {
      title->SetActive(shown == title);
      story->SetActive(shown == story);
    };
  };
  struct Step {
    const char* what;
    std::function<void()> change;
    size_t pixels, copies;  // held after the frame
    bool titleAsFirst;
  } steps[] = {
      {"the title's first frame: drawn from its pictures", [] {}, titlePixels, 0, true},
      {"at rest two frames: copies made", [] {}, titlePixels, titleCopies, true},
      {"the copies stand in", [] {}, 0, titleCopies, true},
      {"the start button blinks off", [&] { start->SetActive(false); }, 0, titleCopies, false},
      {"and on: its copy is still there", [&] { start->SetActive(true); }, 0, titleCopies, true},
      // The title's large copies go at once, in the story's first frame.
      {"the story's first frame", to(story), storyPixels, startCopy, false},
      {"the story at rest", [] {}, storyPixels, storyCopies + startCopy, false},
      {"the story's copies stand in", [] {}, 0, storyCopies + startCopy, false},
      {"back to the title: decoded again but the button", to(title), titlePixels - startPixels,
       startCopy, true},
      {"its copies again", [] {}, titlePixels - startPixels, titleCopies, true},
      {"the title alone", [] {}, 0, titleCopies, true},
  };
  std::vector<uint32_t> titleFrame;
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    st.change();
    std::vector<uint32_t> px = s.Frame();
    EXPECT_EQ(s.gfx->PictureBytes(), st.pixels);
    EXPECT_EQ(s.gfx->CopyBytes(), st.copies);
    if (titleFrame.empty()) titleFrame = px;
    EXPECT_EQ(px == titleFrame, st.titleAsFirst);
  }
}

TEST(ScreenMemory, APictureDriftingSlowlyIsDrawnFromItsPixelsAndCopiedOnlyAtRest) {
  fs::path dir = Assets();
  WritePng(dir / "pic/bg.png", 600, 1000, 1);
  Screen s(dir);
  // Enlarged past the screen's edges, its left edge at -64.25 pixels and its right at 814.25:
  // drifting right, it is drawn 878 pixels wide, then 879 once the right edge rounds up.
  Node* bg = s.Picture(s.scene->Root(), "bg", "pic/bg", {0, 0}, {878.5f, 1560.6f});
  const size_t pixels = 600 * 1000 * 4, narrow = 878 * 1560 * 4, wide = 879 * 1560 * 4;
  auto at = [&](float dx) { return [bg, dx] { bg->SetAnchoredPosition({dx, 0}); }; };
  struct Step {
    const char* what;
    std::function<void()> change;
    int frames;
    size_t pixels, copies;  // held after each of those frames
    int look;               // frames of one look draw the same pixels
  } steps[] = {
      {"first drawn", [] {}, 1, pixels, 0, 1},
      {"at rest: copied", [] {}, 1, pixels, narrow, 1},
      {"the copy stands in", [] {}, 1, 0, narrow, 1},
      {"drifting, as wide: the copy serves", at(0.1f), 1, 0, narrow, 2},
      {"on", at(0.2f), 1, 0, narrow, 3},
      {"a pixel wider: decoded again", at(0.3f), 1, pixels, narrow, 4},
      {"drifting on: not copied", at(0.4f), 1, pixels, narrow, 5},
      {"on", at(0.5f), 1, pixels, narrow, 6},
      {"at rest: copied", [] {}, 1, pixels, narrow + wide, 6},
      {"the copy stands in", [] {}, 1, 0, narrow + wide, 6},
      {"resting", [] {}, 3, 0, narrow + wide, 6},
      {"the copy of its old width, unused 9 frames, goes", [] {}, 1, 0, wide, 6},
  };
  std::map<int, std::vector<uint32_t>> looks;
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    st.change();
    for (int f = 0; f < st.frames; ++f) {
      std::vector<uint32_t> px = s.Frame();
      EXPECT_EQ(s.gfx->PictureBytes(), st.pixels) << "frame " << f;
      EXPECT_EQ(s.gfx->CopyBytes(), st.copies) << "frame " << f;
      // Drawn from its pixels or from its copy, it looks the same.
      auto [it, first] = looks.try_emplace(st.look, px);
      EXPECT_TRUE(first || it->second == px) << "frame " << f;
    }
  }
  EXPECT_FALSE(looks[1] == looks[6]);
}

// Pictures of every kind a PNG holds are drawn as their files say, pixel for pixel.
TEST(ScreenMemory, PicturesOfEveryKindDecodeToTheirOwnColours) {
  fs::path dir = Assets();
  const SDL_Color a{200, 40, 10, 255}, b{5, 120, 250, 255};
  const uint32_t fill = 0xFF204060;  // what shows through a see-through pixel
  auto argb = [](SDL_Color c) {
    return uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
  };
  // Left half colour a, right half colour b (or see-through).
  auto direct = [&](Uint32 format, bool seeThrough) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 64, 32, 0, format);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 64; ++x) {
        SDL_Color c = x < 32 ? a : b;
        Uint8 al = x >= 32 && seeThrough ? 0 : 255;
        SDL_Rect r{x, y, 1, 1};
        SDL_FillRect(s, &r, SDL_MapRGBA(s->format, c.r, c.g, c.b, al));
      }
    return s;
  };
  auto palette = [&](bool keyed) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 64, 32, 8, SDL_PIXELFORMAT_INDEX8);
    SDL_Color colors[2] = {a, b};
    if (keyed) colors[1].a = 0;
    SDL_SetPaletteColors(s->format->palette, colors, 0, 2);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 64; ++x) static_cast<Uint8*>(s->pixels)[y * s->pitch + x] = x >= 32;
    return s;
  };
  struct Case {
    const char* what;
    std::function<SDL_Surface*()> make;
    uint32_t left, right;
  } cases[] = {
      {"colour and alpha, all opaque", [&] { return direct(SDL_PIXELFORMAT_ABGR8888, false); },
       argb(a), argb(b)},
      {"colour and alpha, half see-through", [&] { return direct(SDL_PIXELFORMAT_ABGR8888, true); },
       argb(a), fill},
      {"colour alone", [&] { return direct(SDL_PIXELFORMAT_RGB24, false); }, argb(a), argb(b)},
      {"a palette", [&] { return palette(false); }, argb(a), argb(b)},
      {"a palette with a see-through colour", [&] { return palette(true); }, argb(a), fill},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path file = dir / "pic/p.png";
    fs::remove(file);
    Save(c.make(), file);
    Screen s(dir);
    Node* back = s.scene->Root()->CreateChild("back");
    back->SetSizeDelta({750, 1334});
    back->AddComponent<Image>()->color = {0x20 / 255.f, 0x40 / 255.f, 0x60 / 255.f, 1};
    s.Picture(s.scene->Root(), "p", "pic/p", {0, 0}, {64, 32});
    std::vector<uint32_t> px = s.Frame();
    ASSERT_EQ(px.size(), size_t(750) * 1334);
    // The picture sits centred: rows 651-682, columns 343-406.
    for (int y : {651, 666, 682}) {
      SCOPED_TRACE(y);
      EXPECT_EQ(px[size_t(y) * 750 + 343], c.left);
      EXPECT_EQ(px[size_t(y) * 750 + 374], c.left);
      EXPECT_EQ(px[size_t(y) * 750 + 375], c.right);
      EXPECT_EQ(px[size_t(y) * 750 + 406], c.right);
    }
    EXPECT_EQ(px[size_t(650) * 750 + 375], fill);
    EXPECT_EQ(px[size_t(666) * 750 + 342], fill);
  }
}

}  // namespace
}  // namespace nz::sdl
