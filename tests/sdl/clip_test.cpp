// A picture zoomed far beyond the output is drawn from the part of it in sight: pinched and
// dragged about, it must show what drawing it whole shows, up to its very edges and the view's.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/node.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "platform/sdl/sdl_platform.h"

namespace nz::sdl {
namespace {

namespace fs = std::filesystem;


// Smooth slopes of a few levels a source pixel: a picture landing a pixel off shows it, one
// drawn at the same places matches to rounding.
uint32_t Texel(int x, int y) {
  auto tri = [](int v) { return static_cast<uint32_t>(255 - std::abs(v % 510 - 255)); };
  return 0xFF000000u | tri(x * 24 + 40) << 16 | tri(y * 20 + x * 4) << 8 | tri(x * 9 + y * 11);
}

void WritePicture(const fs::path& file, int W, int H) {
  std::vector<uint32_t> p(size_t(W) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) p[size_t(y) * W + x] = Texel(x, y);
  SDL_Surface* s =
      SDL_CreateRGBSurfaceWithFormatFrom(p.data(), W, H, 32, W * 4, SDL_PIXELFORMAT_ARGB8888);
  EXPECT_EQ(IMG_SavePNG(s, file.c_str()), 0);
  SDL_FreeSurface(s);
}

// What SDL's software renderer draws for the picture stretched whole over dst, cut by clip.
struct Whole {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 750, 1334, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface);
  SDL_Texture* pic;
  explicit Whole(const fs::path& file) : pic(IMG_LoadTexture(r, file.c_str())) {
    SDL_SetTextureBlendMode(pic, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(pic, SDL_ScaleModeLinear);
  }
  ~Whole() {
    SDL_DestroyTexture(pic);
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(surface);
  }
  const uint32_t* Draw(const SDL_Rect& dst, const SDL_Rect& clip, const SDL_Rect& mark) {
    SDL_RenderSetClipRect(r, nullptr);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_RenderSetClipRect(r, &clip);
    SDL_RenderCopy(r, pic, nullptr, &dst);
    SDL_SetRenderDrawColor(r, 255, 255, 255, 255);
    SDL_RenderFillRect(r, &mark);
    SDL_RenderFlush(r);
    return static_cast<const uint32_t*>(surface->pixels);
  }
};

int Channel(uint32_t p, int c) { return static_cast<int>((p >> (8 * c)) & 255); }

// Where a canvas edge lands on the 750 x 1334 output (the canvas's own size: one unit a pixel,
// y running down from 667 above the centre). Never half way, so there is one right answer.
int Land(double v) {
  double f = v - std::floor(v);
  EXPECT_GT(std::fabs(f - 0.5), 0.05) << "an edge half way between pixels: " << v;
  return static_cast<int>(std::lround(v));
}

TEST(Zoomed, PinchedAndDraggedItShowsWhatDrawingItWholeShows) {
  fs::path dir = fs::path(NZ_BINARY_DIR) / "sdl_test_assets" / "clip";
  fs::remove_all(dir);
  fs::create_directories(dir / "pic");
  // Shown in a 750 x 935 box: enlarged 1.5 at zoom 1; and a small one, enlarged 30 times.
  WritePicture(dir / "pic/stage.png", 500, 620);
  WritePicture(dir / "pic/small.png", 25, 31);
  // The puzzle's view across the screen, and one framed narrower than the screen (the cut
  // picture then lands inside the output, where SDL would cut it by its own reckoning).
  struct Look {
    float viewW;
    const char* picture;
  } looks[] = {{750, "stage"}, {640, "stage"}, {750, "small"}};
  for (const Look& look : looks) {
    const float viewW = look.viewW;
    SCOPED_TRACE(testing::Message() << "a view " << viewW << " wide, " << look.picture);
    Whole whole(dir / "pic" / (std::string(look.picture) + ".png"));
    Scene scene(dir.string());
    GraphicsOptions o;
    o.outputWidth = 750;
    o.outputHeight = 1334;
    o.partialRedraw = true;  // as a window with the software renderer draws
    std::string err;
    auto gfx = Graphics::Create(o, &err);
    ASSERT_TRUE(gfx) << err;
    gfx->Attach(scene);
    // The masked view; the picture in it, zoomed about its centre; a marker on top that may
    // move alone.
    const float viewY = 50.25f, halfW = viewW / 2;
    Node* view = scene.Root()->CreateChild("view");
    view->SetAnchoredPosition({0, viewY});
    view->SetSizeDelta({viewW, 935});
    view->AddComponent<RectMask>();
    Node* pic = view->CreateChild("pic");
    pic->SetSizeDelta({750, 935});
    pic->AddComponent<Image>()->SetSpritePath(std::string("pic/") + look.picture);
    Node* mark = scene.Root()->CreateChild("mark");
    mark->SetSizeDelta({40, 40});
    mark->AddComponent<Image>()->color = {1, 1, 1, 1};
    const SDL_Rect clip{Land(375 - halfW), Land(667 - (viewY + 467.5)),
                        static_cast<int>(viewW), 935};
    ASSERT_EQ(clip.y + clip.h, Land(667 - (viewY - 467.5)));

    struct Step {
      const char* what;
      float zoom;
      Vec2 pos, mark;  // the picture's centre from the view's; the marker's centre
    };
    std::vector<Step> steps;
    // Pinched open while dragged right and up: a new size every frame.
    for (int f = 0; f < 8; ++f)
      steps.push_back({"pinched open", 1.6f + 0.2f * f, {-180.25f + 41 * f, -100.375f + 37 * f},
                       {100, 100}});
    // Held at one zoom and dragged: the same size frame after frame.
    for (int f = 0; f < 6; ++f)
      steps.push_back({"dragged", 3.0f, {120.25f - 53 * f, 300.625f - 61 * f}, {100, 100}});
    // Only the marker moves: the frame is drawn again where it was and is, through the picture.
    for (int f = 0; f < 3; ++f)
      steps.push_back(
          {"marker moves", 3.0f, {-144.75f, -4.375f}, {100.f + 7 * f, 80.f - 5 * f}});
    // Against the picture's edges: its left and top edges at the view's, then its right and
    // bottom ones.
    for (float zoom : {2.4f, 2.2f}) {
      float dx = 375 * zoom - halfW, dy = 467.5f * (zoom - 1);
      steps.push_back({"at its left and top edges", zoom, {dx - 0.25f, -dy + 0.375f}, {100, 100}});
      steps.push_back(
          {"at its right and bottom edges", zoom, {-dx + 0.25f, dy - 0.375f}, {100, 100}});
    }
    // Pinched shut again.
    for (int f = 0; f < 5; ++f)
      steps.push_back({"pinched shut", 2.8f - 0.2f * f, {30.25f - 9 * f, 20.375f}, {-200, -300}});

    int frame = 0;
    for (const Step& st : steps) {
      SCOPED_TRACE(testing::Message() << st.what << ", frame " << frame++);
      pic->SetLocalScale({st.zoom, st.zoom});
      pic->SetAnchoredPosition(st.pos);
      mark->SetAnchoredPosition(st.mark);
      scene.Update(1.0 / 60);
      gfx->Draw(scene);
      scene.EndFrame();
      std::vector<uint32_t> px;
      int w, h;
      ASSERT_TRUE(gfx->ReadPixels(px, w, h, true));
      ASSERT_EQ(w * h, 750 * 1334);
      double cx = 375 + st.pos.x, cy = 667 - (viewY + st.pos.y);
      double hw = 375.0 * st.zoom, hh = 467.5 * st.zoom;
      SDL_Rect dst{Land(cx - hw), Land(cy - hh), 0, 0};
      dst.w = Land(cx + hw) - dst.x;
      dst.h = Land(cy + hh) - dst.y;
      ASSERT_TRUE(dst.x <= clip.x && dst.y <= clip.y && dst.x + dst.w >= clip.x + clip.w &&
                  dst.y + dst.h >= clip.y + clip.h)
          << "the picture covers the view";
      SDL_Rect m{Land(375 + st.mark.x - 20), Land(667 - st.mark.y - 20), 40, 40};
      const uint32_t* want = whole.Draw(dst, clip, m);
      int worst = 0, off = 0;
      for (int y = 0; y < 1334; ++y)
        for (int x = 0; x < 750; ++x) {
          uint32_t a = px[size_t(y) * 750 + x], b = want[size_t(y) * 750 + x] | 0xFF000000u;
          SDL_Point p{x, y};
          if (!SDL_PointInRect(&p, &clip)) {
            off += a != b;  // beyond the view the cut is exact
            continue;
          }
          for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(Channel(a, c) - Channel(b, c)));
        }
      EXPECT_EQ(off, 0) << "pixels drawn beyond the view";
      EXPECT_LE(worst, 4) << "the picture landed apart from where it lands drawn whole";
    }
  }
}

}  // namespace
}  // namespace nz::sdl
