// Drawing checked by the pixels of offscreen frames.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/node.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "platform/sdl/sdl_internal.h"
#include "platform/sdl/sdl_platform.h"

namespace nz::sdl {
namespace {

namespace fs = std::filesystem;

struct Rgb {
  int r, g, b;
};
Rgb At(const std::vector<uint32_t>& px, int w, int x, int y) {
  uint32_t p = px[size_t(y) * w + x];
  return {int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)};
}
bool Near(Rgb a, Rgb b, int tol = 3) {
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}
std::ostream& operator<<(std::ostream& o, Rgb c) {
  return o << "(" << c.r << "," << c.g << "," << c.b << ")";
}

#define EXPECT_RGB(got, want)                                             \
  do {                                                                    \
    Rgb g_ = (got), w_ = (want);                                          \
    EXPECT_TRUE(Near(g_, w_)) << #got << " is " << g_ << ", want " << w_; \
  } while (0)

class Draw : public ::testing::Test {
 protected:
  void SetUp() override {
    _dir = fs::path(NZ_BINARY_DIR) / "sdl_test_assets" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(_dir);
    fs::create_directories(_dir);
    scene = std::make_unique<Scene>(_dir.string());
    std::string err;
    GraphicsOptions o;
    o.outputWidth = outW;
    o.outputHeight = outH;
    gfx = Graphics::Create(o, &err);
    ASSERT_TRUE(gfx) << err;
    gfx->Attach(*scene);
  }
  void TearDown() override {
    scene.reset();  // the scene's sprites go first, then the renderer
    gfx.reset();
  }
  // A node at canvas centre + pos with the given size.
  Node* Box(Node* parent, const char* name, Vec2 pos, Vec2 size) {
    Node* n = (parent ? parent : scene->Root())->CreateChild(name);
    n->SetAnchoredPosition(pos);
    n->SetSizeDelta(size);
    return n;
  }
  Image* Fill(Node* n, Color c) {
    auto* i = n->AddComponent<Image>();
    i->color = c;
    return i;
  }
  void Frame() {
    scene->Update(1.0 / 60);
    gfx->Draw(*scene);
    scene->EndFrame();
    ASSERT_TRUE(gfx->ReadPixels(px, w, h));
  }
  // A canvas point (origin at its centre, y up) as a pixel of the 750 x 1334 frame.
  Rgb Canvas(float x, float y) {
    return At(px, w, int(x + kCanvasWidth / 2), int(kCanvasHeight / 2 - y));
  }
  // Writes a PNG of solid quadrants into the assets folder.
  void WritePng(const std::string& name, int W, int H, std::function<uint32_t(int, int)> f) {
    std::vector<uint32_t> p(size_t(W) * H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) p[size_t(y) * W + x] = f(x, y);
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormatFrom(p.data(), W, H, 32, W * 4, SDL_PIXELFORMAT_ARGB8888);
    fs::create_directories((_dir / name).parent_path());
    ASSERT_EQ(IMG_SavePNG(s, (_dir / (name + ".png")).c_str()), 0);
    SDL_FreeSurface(s);
  }

  int outW = 0, outH = 0;
  fs::path _dir;
  std::unique_ptr<Scene> scene;
  std::unique_ptr<Graphics> gfx;
  std::vector<uint32_t> px;
  int w = 0, h = 0;
};

TEST_F(Draw, ImageTintAndAlpha) {
  Fill(Box(nullptr, "bg", {0, 0}, {750, 1334}), {0, 0, 1, 1});
  // A white picture tinted red; a half-transparent green box; an invisible one; one whose
  // alpha ran past 1 (a fade toward 255), drawn opaque.
  uint32_t white[16];
  std::fill(std::begin(white), std::end(white), 0xFFFFFFFFu);
  Sprite s;
  s.width = s.height = 4;
  s.texture = TextureFromPixels(4, 4, white);
  Fill(Box(nullptr, "red", {-200, 300}, {100, 100}), {1, 0, 0, 1})->sprite = &s;
  Fill(Box(nullptr, "half", {0, 300}, {100, 100}), {0, 1, 0, 0.5f});
  Fill(Box(nullptr, "zero", {200, 300}, {100, 100}), {1, 1, 1, 0});
  Fill(Box(nullptr, "over", {200, 0}, {100, 100}), {1, 1, 0, 3.5f});
  Node* hidden = Box(nullptr, "hidden", {-200, 0}, {100, 100});
  Fill(hidden, {1, 1, 1, 1});
  hidden->SetActive(false);
  Frame();
  EXPECT_RGB(Canvas(-200, 300), (Rgb{255, 0, 0}));
  EXPECT_RGB(Canvas(0, 300), (Rgb{0, 128, 127}));
  EXPECT_RGB(Canvas(200, 300), (Rgb{0, 0, 255}));
  EXPECT_RGB(Canvas(200, 0), (Rgb{255, 255, 0}));
  EXPECT_RGB(Canvas(-200, 0), (Rgb{0, 0, 255}));
  EXPECT_GE(gfx->LastDrawStats().skipped, 1);
  s.texture.reset();
}

TEST_F(Draw, CanvasGroupsMultiplyAndZeroSkipsTheSubtree) {
  Fill(Box(nullptr, "bg", {0, 0}, {750, 1334}), {0, 0, 0, 1});
  Node* g = Box(nullptr, "group", {0, 0}, {400, 400});
  g->AddComponent<CanvasGroup>()->alpha = 0.5f;
  Node* inner = Box(g, "inner", {0, 0}, {400, 400});
  inner->AddComponent<CanvasGroup>()->alpha = 0.5f;
  Fill(Box(inner, "white", {0, 0}, {100, 100}), {1, 1, 1, 1});
  Node* gone = Box(nullptr, "gone", {0, 400}, {100, 100});
  gone->AddComponent<CanvasGroup>()->alpha = 0;
  Fill(Box(gone, "white", {0, 0}, {100, 100}), {1, 1, 1, 1});
  Frame();
  EXPECT_RGB(Canvas(0, 0), (Rgb{64, 64, 64}));
  EXPECT_RGB(Canvas(0, 400), (Rgb{0, 0, 0}));
}

TEST_F(Draw, NestedMasksClipTheirChildren) {
  Fill(Box(nullptr, "bg", {0, 0}, {750, 1334}), {0, 0, 0, 1});
  Node* outer = Box(nullptr, "outer", {0, 0}, {300, 300});
  outer->AddComponent<RectMask>();
  Node* inner = Box(outer, "inner", {100, 0}, {200, 100});  // spans x 0..200, half outside
  inner->AddComponent<RectMask>();
  Fill(Box(inner, "content", {0, 0}, {600, 600}), {1, 0, 0, 1});
  Frame();
  EXPECT_RGB(Canvas(50, 0), (Rgb{255, 0, 0}));  // inside both
  EXPECT_RGB(Canvas(140, 0), (Rgb{255, 0, 0}));
  EXPECT_RGB(Canvas(160, 0), (Rgb{0, 0, 0}));  // inside inner, outside outer
  EXPECT_RGB(Canvas(-50, 0), (Rgb{0, 0, 0}));  // inside outer, outside inner
  EXPECT_RGB(Canvas(50, 70), (Rgb{0, 0, 0}));
  // A mask scrolled wholly away leaves its subtree undrawn.
  inner->SetAnchoredPosition({1000, 0});
  Frame();
  EXPECT_RGB(Canvas(50, 0), (Rgb{0, 0, 0}));
}

TEST_F(Draw, NineSliceKeepsCornersAndStretchesTheMiddle) {
  // 30 x 30 picture, border 10: red corners, green edges, blue centre.
  WritePng("ui/panel", 30, 30, [](int x, int y) -> uint32_t {
    bool ex = x < 10 || x >= 20, ey = y < 10 || y >= 20;
    return ex && ey ? 0xFFFF0000u : ex || ey ? 0xFF00FF00u : 0xFF0000FFu;
  });
  std::ofstream(_dir / "ui/panel.border.json") << R"({"border": [10, 10, 10, 10]})";
  Node* n = Box(nullptr, "panel", {0, 0}, {300, 200});  // x -150..150, y -100..100
  auto* img = n->AddComponent<Image>();
  img->SetSpritePath("ui/panel");
  img->type = Image::Type::Sliced;
  ASSERT_EQ(img->sprite->borderL, 10);
  Frame();
  EXPECT_RGB(Canvas(-145, 95), (Rgb{255, 0, 0}));  // top-left corner stays 10 px
  EXPECT_RGB(Canvas(145, -95), (Rgb{255, 0, 0}));
  EXPECT_RGB(Canvas(-130, 95), (Rgb{0, 255, 0}));  // the top edge stretched
  EXPECT_RGB(Canvas(-145, 0), (Rgb{0, 255, 0}));
  EXPECT_RGB(Canvas(-130, 80), (Rgb{0, 0, 255}));  // the centre fills the rest
  EXPECT_RGB(Canvas(0, 0), (Rgb{0, 0, 255}));
  // Simple drawing of the same picture scales the corners with it.
  img->type = Image::Type::Simple;
  Frame();
  EXPECT_RGB(Canvas(-130, 80), (Rgb{255, 0, 0}));
}

TEST_F(Draw, PreserveAspectAndFill) {
  Fill(Box(nullptr, "bg", {0, 0}, {750, 1334}), {0, 0, 0, 1});
  WritePng("square", 8, 8, [](int, int) { return 0xFFFFFFFFu; });
  auto* sq = Fill(Box(nullptr, "sq", {0, 300}, {400, 100}), {1, 1, 1, 1});
  sq->SetSpritePath("square");
  sq->preserveAspect = true;  // a 100 x 100 square in the middle of 400 x 100
  auto* bar = Fill(Box(nullptr, "bar", {0, -300}, {400, 100}), {1, 1, 1, 1});
  bar->SetSpritePath("square");
  bar->type = Image::Type::Filled;
  bar->fillAmount = 0.25f;  // from the left: x -200..-100
  Frame();
  EXPECT_RGB(Canvas(0, 300), (Rgb{255, 255, 255}));
  EXPECT_RGB(Canvas(-60, 300), (Rgb{0, 0, 0}));
  EXPECT_RGB(Canvas(-150, -300), (Rgb{255, 255, 255}));
  EXPECT_RGB(Canvas(-90, -300), (Rgb{0, 0, 0}));
}

TEST_F(Draw, MeshVerticesCarryTheirColours) {
  Node* n = Box(nullptr, "grad", {0, 0}, {400, 400});
  auto* m = n->AddComponent<Mesh>();
  m->AddQuad(n->LocalRect(), {1, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, 1, 1}, {0, 0, 1, 1});
  Frame();
  Rgb bottom = Canvas(0, -190), top = Canvas(0, 190), mid = Canvas(0, 0);
  EXPECT_GT(bottom.r, 230);
  EXPECT_GT(top.b, 230);
  EXPECT_NEAR(mid.r, 128, 12);
  EXPECT_NEAR(mid.b, 128, 12);
  EXPECT_EQ(gfx->LastDrawStats().meshes, 1);
}

// How many pixels of a canvas rectangle differ from the background.
int Ink(const std::vector<uint32_t>& px, int w, Rect canvasRect, Rgb bg) {
  int n = 0;
  for (int y = int(kCanvasHeight / 2 - canvasRect.YMax()); y < kCanvasHeight / 2 - canvasRect.y;
       ++y)
    for (int x = int(canvasRect.x + kCanvasWidth / 2); x < canvasRect.XMax() + kCanvasWidth / 2;
         ++x)
      if (!Near(At(px, w, x, y), bg, 8)) ++n;
  return n;
}

TEST_F(Draw, JapaneseTextInksOnlyItsRectangleAndTagsColourIt) {
  Fill(Box(nullptr, "bg", {0, 0}, {750, 1334}), {0, 0, 0, 1});
  Node* n = Box(nullptr, "msg", {0, 0}, {300, 300});
  auto* t = n->AddComponent<Text>();
  t->text = "<color=#FF0000>赤い</color>時計の針が、三時十五分を指していた。";
  t->fontSize = 40;
  Frame();
  EXPECT_GT(Ink(px, w, {-150, -150, 300, 300}, {0, 0, 0}), 2000);
  EXPECT_EQ(Ink(px, w, {-375, 160, 750, 100}, {0, 0, 0}), 0);
  // Wrapped on more than one line, and the first glyphs are red.
  EXPECT_GT(t->PreferredHeight(), 80);
  bool red = false;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 80; ++x) {
      Rgb c = Canvas(-150 + x, 150 - y);
      red = red || (c.r > 200 && c.g < 40);
    }
  EXPECT_TRUE(red);
  EXPECT_GT(gfx->LastDrawStats().glyphs, 15);
}

TEST_F(Draw, RotatedPicturesAndPreferredHeight) {
  Fill(Box(nullptr, "bg", {0, 0}, {750, 1334}), {0, 0, 0, 1});
  // A 400 x 40 bar turned a quarter: it now stands 40 wide and 400 tall.
  Node* bar = Box(nullptr, "bar", {0, 0}, {400, 40});
  Fill(bar, {0, 1, 0, 1});
  bar->SetLocalRotation(90);
  Frame();
  EXPECT_RGB(Canvas(0, 150), (Rgb{0, 255, 0}));
  EXPECT_RGB(Canvas(150, 0), (Rgb{0, 0, 0}));
  // Scroll views size their content by the laid-out height: lines times the line's spacing.
  Node* n = Box(nullptr, "log", {0, 0}, {600, 100});
  auto* t = n->AddComponent<Text>();
  t->fontSize = 30;
  t->text = "一行目\n二行目";
  float two = t->PreferredHeight();
  t->text = "一行目\n二行目\n三行目";
  float three = t->PreferredHeight();
  EXPECT_GT(two, 60);
  EXPECT_FLOAT_EQ(three, two * 1.5f);
  t->lineSpacing = 2;
  EXPECT_FLOAT_EQ(t->PreferredHeight(), three * 2);
}

TEST_F(Draw, TypingOutALineRasterisesOneGlyphAFrame) {
  Node* n = Box(nullptr, "msg", {0, 0}, {600, 400});
  auto* t = n->AddComponent<Text>();
  t->fontSize = 32;
  const std::u32string line = U"一二三四五六七八九十百千万億兆京垓秭穣溝";
  std::string typed;
  for (char32_t c : line) {
    char buf[5] = {};
    // Encode one code point (all three bytes for these).
    buf[0] = char(0xE0 | (c >> 12));
    buf[1] = char(0x80 | ((c >> 6) & 0x3F));
    buf[2] = char(0x80 | (c & 0x3F));
    typed += buf;
    t->SetText(typed);
    Frame();
    EXPECT_LE(gfx->LastDrawStats().glyphsRendered, 1) << typed;
  }
  Frame();
  EXPECT_EQ(gfx->LastDrawStats().glyphsRendered, 0);
}

TEST_F(Draw, ScreenshotIsA750x1334PngAndRepeatable) {
  BuildDemoScene(*scene);
  Frame();
  auto a = (_dir / "a.png").string(), b = (_dir / "b.png").string();
  ASSERT_TRUE(gfx->SavePNG(a));
  Frame();
  ASSERT_TRUE(gfx->SavePNG(b));
  SDL_Surface* s = IMG_Load(a.c_str());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->w, 750);
  EXPECT_EQ(s->h, 1334);
  SDL_FreeSurface(s);
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  std::string da((std::istreambuf_iterator<char>(fa)), {}),
      db((std::istreambuf_iterator<char>(fb)), {});
  EXPECT_EQ(da, db);
  // The message window's paragraph is drawn, inside its rectangle only.
  Node* msg = scene->Find("Demo/MessageWindow/Message");
  ASSERT_TRUE(msg);
  std::vector<uint32_t> withText = px;
  msg->GetComponent<Text>()->SetEnabled(false);
  Frame();
  Rect mr = msg->CanvasRect();
  // Closing punctuation ("。」" here) may hang past the right edge.
  mr.w += 2 * 32;
  int inside = 0, outside = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (withText[size_t(y) * w + x] == px[size_t(y) * w + x]) continue;
      Vec2 c{x - kCanvasWidth / 2 + 0.5f, kCanvasHeight / 2 - y - 0.5f};
      ++(mr.Contains(c) ? inside : outside);
    }
  EXPECT_GT(inside, 3000);
  EXPECT_EQ(outside, 0);
  // The backlog's first line is cut by its viewport's top edge: nothing drawn above it.
  Node* viewport = scene->Find("Demo/Backlog/Viewport");
  Rect vr = viewport->CanvasRect();
  Node* backlog = scene->Find("Demo/Backlog");
  Rect br = backlog->CanvasRect();
  Rect band{vr.x, vr.YMax() + 1, vr.w, br.YMax() - vr.YMax() - 4};
  std::vector<uint32_t> before = px;
  scene->Find("Demo/Backlog/Viewport/Content")->SetActive(false);
  Frame();
  int changed = 0;
  for (int y = int(kCanvasHeight / 2 - band.YMax()); y < kCanvasHeight / 2 - band.y; ++y)
    for (int x = int(band.x + kCanvasWidth / 2); x < band.XMax() + kCanvasWidth / 2; ++x)
      changed += before[size_t(y) * w + x] != px[size_t(y) * w + x];
  EXPECT_EQ(changed, 0);
}

class Letterbox : public Draw {
 protected:
  Letterbox() { outW = 1000, outH = 1000; }
};

TEST_F(Letterbox, WideOutputGetsBarsAndScreenshotsStayCanvasSized) {
  Fill(Box(nullptr, "bg", {0, 0}, {750, 1334}), {1, 1, 1, 1});
  Frame();
  std::vector<uint32_t> whole;
  int ow, oh;
  ASSERT_TRUE(gfx->ReadPixels(whole, ow, oh, true));
  ASSERT_EQ(ow, 1000);
  // The canvas is 562 px wide in the middle of 1000: black bars either side.
  EXPECT_RGB(At(whole, ow, 100, 500), (Rgb{0, 0, 0}));
  EXPECT_RGB(At(whole, ow, 900, 500), (Rgb{0, 0, 0}));
  EXPECT_RGB(At(whole, ow, 500, 500), (Rgb{255, 255, 255}));
  EXPECT_RGB(At(whole, ow, 500, 2), (Rgb{255, 255, 255}));
  EXPECT_EQ(w, 750);
  EXPECT_EQ(h, 1334);
  EXPECT_RGB(At(px, w, 3, 3), (Rgb{255, 255, 255}));
}

TEST(Font, MissingFontFileIsAClearError) {
  GraphicsOptions o;
  o.fontFile = "/nonexistent/font.ttc";
  std::string err;
  EXPECT_FALSE(Graphics::Create(o, &err));
  EXPECT_NE(err.find("/nonexistent/font.ttc"), std::string::npos) << err;
  EXPECT_NE(FindJapaneseFont(), "");
}

}  // namespace
}  // namespace nz::sdl
