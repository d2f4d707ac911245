// Frames drawn again only where they changed, and pictures held only while screens need them.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/node.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "platform/sdl/sdl_platform.h"
#include "test_screen.h"

namespace nz::sdl {
namespace {

namespace fs = std::filesystem;

// One scene and its renderer at the window size the game takes on a 1500-pixel screen.
struct Screen : TestScreen {
  Screen(const fs::path& dir, bool partial) : TestScreen(dir, partial, 675, 1200) {}
};

// The story screen's pictures: its background, a character and the message window's frame, a
// see-through panel cut in nine pieces whose middle is enlarged by nearest pixel.
void WritePictures(const fs::path& dir) {
  WritePng(dir / "pic/bg.png", 750, 1334, 1);
  WritePng(dir / "pic/chara.png", 300, 600, 2);
  WritePng(dir / "pic/panel.png", 60, 60, 3, true);
  std::ofstream(dir / "pic/panel.border.json") << R"({"border": [20, 20, 20, 20]})";
}

// A story screen in small: a background at its resting enlargement, a character, a message
// window in its frame with its typed line, and the "next" mark over the frame's lower right.
void Build(Scene& s) {
  auto box = [&](const char* name, Vec2 pos, Vec2 size) {
    Node* n = s.Root()->CreateChild(name);
    n->SetAnchoredPosition(pos);
    n->SetSizeDelta(size);
    return n;
  };
  box("bg", {0, 0}, {750 * 1.17f, 1334 * 1.17f})->AddComponent<Image>()->SetSpritePath("pic/bg");
  box("chara", {0, 100}, {450, 900})->AddComponent<Image>()->SetSpritePath("pic/chara");
  box("window", {0, -480}, {700, 300})->AddComponent<Image>()->color = {0, 0, 0.2f, 0.8f};
  auto* frame = box("frame", {0, -480}, {700, 300})->AddComponent<Image>();
  frame->SetSpritePath("pic/panel");
  frame->type = Image::Type::Sliced;
  auto* t = box("line", {0, -480}, {640, 200})->AddComponent<Text>();
  t->fontSize = 30;
  box("next", {320, -600}, {32, 28})->AddComponent<Image>()->color = {1, 1, 0.6f, 1};
}

TEST(Redraw, ChangedAreaAloneIsDrawnAndMatchesAWholeFrame) {
  fs::path dir = Assets();
  WritePictures(dir);
  Screen part(dir, true), whole(dir, false);
  Build(*part.scene);
  Build(*whole.scene);
  auto both = [&](const std::function<void(Scene&)>& change) {
    change(*part.scene);
    change(*whole.scene);
    auto a = part.Frame(), b = whole.Frame();
    EXPECT_TRUE(a == b) << "the partly redrawn frame differs from a whole one";
    return part.gfx->LastDrawStats();
  };
  DrawStats st = both([](Scene&) {});
  EXPECT_EQ(st.redrawW * st.redrawH, 675 * 1200);  // the first frame is whole
  st = both([](Scene&) {});
  EXPECT_EQ(st.redrawW * st.redrawH, 0);  // nothing changed: nothing drawn
  struct Case {
    const char* what;
    std::function<void(Scene&)> change;
    int maxArea;  // output pixels
  } cases[] = {
      // Over the frame's middle, edges and corner: its pieces are redrawn only under the mark.
      {"the next mark bobs",
       [](Scene& s) { s.Root()->Find("next")->SetAnchoredPosition({320, -604}); }, 40 * 40},
      {"a character is typed",
       [](Scene& s) { s.Root()->Find("line")->GetComponent<Text>()->SetText("雨"); }, 40 * 40},
      {"two more",
       [](Scene& s) { s.Root()->Find("line")->GetComponent<Text>()->SetText("雨の夜"); },
       80 * 40},
      {"the message window's frame fades", [](Scene& s) {
         s.Root()->Find("frame")->GetComponent<Image>()->SetAlpha(0.6f);
       }, 632 * 272},
      {"the next mark bobs back over the faded frame",
       [](Scene& s) { s.Root()->Find("next")->SetAnchoredPosition({320, -600}); }, 40 * 40},
      // Its right edge a pixel further out: the character is drawn from its own pixels until it
      // settles, so what is redrawn over it takes in all of it.
      {"the character grows a pixel wider", [](Scene& s) {
         Node* n = s.Root()->Find("chara");
         n->SetAnchoredPosition({0.6f, 100});
         n->SetSizeDelta({451.2f, 900});
       }, 420 * 820},
      {"the next mark comes over the character as it settles",
       [](Scene& s) { s.Root()->Find("next")->SetAnchoredPosition({100, 100}); }, 530 * 1070},
      {"the character fades", [](Scene& s) {
         s.Root()->Find("chara")->GetComponent<Image>()->SetAlpha(0.5f);
       }, 420 * 820},
      {"the background moves", [](Scene& s) {
         s.Root()->Find("bg")->SetAnchoredPosition({3, 0});
       }, 675 * 1200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    st = both(c.change);
    EXPECT_GT(st.redrawW * st.redrawH, 0);
    EXPECT_LE(st.redrawW * st.redrawH, c.maxArea);
    st = both([](Scene&) {});
    EXPECT_EQ(st.redrawW * st.redrawH, 0);
  }
}

// A line standing on the screen is drawn from the glyphs it was drawn with last time; anything it
// was drawn for that changes (its colour, outline, place, size, the fade or the cut of a screen
// above it) draws it anew, the same as a renderer that never saw it before.
TEST(Redraw, AStandingLineRedrawnAsAFreshRendererDrawsIt) {
  fs::path dir = Assets();
  using Change = std::function<void(Scene&)>;
  auto line = [](Scene& s) { return s.Root()->Find("panel/line"); };
  auto text = [&](Scene& s) { return line(s)->GetComponent<Text>(); };
  const std::vector<std::pair<const char*, Change>> changes = {
      {"nothing", [](Scene&) {}},
      {"its colour", [&](Scene& s) { text(s)->SetColor({1, 0.8f, 0.2f, 1}); }},
      {"its outline", [&](Scene& s) { text(s)->outline = {0.1f, 0.1f, 0.3f, 1}; }},
      {"its alignment", [&](Scene& s) { text(s)->alignment = Text::Align::MiddleCenter; }},
      {"its place", [&](Scene& s) { line(s)->SetAnchoredPosition({7, -3}); }},
      {"its size", [&](Scene& s) { line(s)->SetLocalScale({1.5f, 1.5f}); }},
      {"a pixel of the panel's width",
       [](Scene& s) { s.Root()->Find("panel")->SetSizeDelta({641, 300}); }},
      {"the panel's fade",
       [](Scene& s) { s.Root()->Find("panel")->GetComponent<CanvasGroup>()->SetAlpha(0.5f); }},
      {"the panel's cut", [](Scene& s) {
         s.Root()->Find("panel")->AddComponent<RectMask>();
         s.Root()->Find("panel")->SetSizeDelta({641, 60});
       }},
      {"its turn", [&](Scene& s) { line(s)->SetLocalRotation(4); }},
      {"upright again", [&](Scene& s) { line(s)->SetLocalRotation(0); }},
  };
  auto build = [&](Scene& s) {
    Node* panel = s.Root()->CreateChild("panel");
    panel->SetSizeDelta({640, 300});
    panel->AddComponent<CanvasGroup>();
    Node* n = panel->CreateChild("line");
    n->SetAnchors({0, 0}, {1, 1});
    n->SetSizeDelta({0, 0});
    auto* t = n->AddComponent<Text>();
    t->fontSize = 30;
    t->SetText("<ruby=あめ>雨</ruby>の<color=#80C0FFFF>夜</color>、峠の屋敷へ。");
  };
  TestScreen kept(dir, true, 675, 1200);
  build(*kept.scene);
  for (size_t k = 0; k < changes.size(); ++k) {
    SCOPED_TRACE(changes[k].first);
    changes[k].second(*kept.scene);
    std::vector<uint32_t> changed = kept.Frame();
    std::vector<uint32_t> again = kept.Frame();  // from what the last frame kept
    EXPECT_EQ(kept.gfx->LastDrawStats().redrawW * kept.gfx->LastDrawStats().redrawH, 0);
    TestScreen fresh(dir, true, 675, 1200);
    build(*fresh.scene);
    for (size_t j = 0; j <= k; ++j) changes[j].second(*fresh.scene);
    std::vector<uint32_t> want = fresh.Frame();
    EXPECT_TRUE(changed == want);
    EXPECT_TRUE(again == want);
  }
}

TEST(Pictures, DecodedWhenFirstDrawnAndLetGoPastTheBudgetOldestFirst) {
  fs::path dir = Assets();
  const int side = 1000;  // 4 MB decoded: two left-behind screens' worth pass the budget
  const size_t bytes = size_t(side) * side * 4;
  for (int i = 0; i < 3; ++i) WritePng(dir / ("pic/p" + std::to_string(i) + ".png"), side, side, i);
  Screen s(dir, true);
  Image* img[3];
  for (int i = 0; i < 3; ++i) {
    Node* n = s.scene->Root()->CreateChild("p" + std::to_string(i));
    n->SetSizeDelta({750, 1334});
    img[i] = n->AddComponent<Image>();
    img[i]->SetSpritePath("pic/p" + std::to_string(i));
    EXPECT_EQ(img[i]->sprite->width, side);  // the size is known before any decoding
    n->SetActive(false);
  }
  s.Frame();
  EXPECT_EQ(s.gfx->PictureBytes(), 0u);  // nothing shown, nothing decoded
  auto show = [&](int i) {
    for (int k = 0; k < 3; ++k) img[k]->GetNode()->SetActive(k == i);
    return s.Frame();
  };
  std::vector<uint32_t> first = show(0);
  EXPECT_EQ(s.gfx->PictureBytes(), bytes);
  show(1);
  EXPECT_EQ(s.gfx->PictureBytes(), 2 * bytes);  // the screen left is kept for a return
  show(2);
  EXPECT_EQ(s.gfx->PictureBytes(), 2 * bytes);  // past the budget the oldest went
  // Back on the first screen: decoded again, drawn the same.
  EXPECT_TRUE(show(0) == first);
  EXPECT_EQ(s.gfx->PictureBytes(), 2 * bytes);
}

TEST(Pictures, ShownThroughTheirStretchedCopyTheyHoldNoPixelsOfTheirOwn) {
  fs::path dir = Assets();
  WritePictures(dir);
  const size_t bg = 750 * 1334 * 4, chara = 300 * 600 * 4, panel = 60 * 60 * 4;
  Screen s(dir, true);
  Build(*s.scene);
  Node* back = s.scene->Root()->Find("bg");
  std::vector<uint32_t> first = s.Frame();  // drawn from the pictures themselves
  EXPECT_EQ(s.gfx->PictureBytes(), bg + chara + panel);
  // Every piece of the frame, its see-through middle enlarged by nearest pixel too, is drawn
  // from its copy exactly as from the picture.
  struct Step {
    const char* what;
    std::function<void()> change;
    size_t bytes;  // pictures' own pixels held after the frame
    bool sameAsFirst;
  } steps[] = {
      {"seen twice at rest: copies made", [] {}, bg + chara + panel, true},
      {"the copies stand in", [] {}, 0, true},
      {"still resting", [] {}, 0, true},
      {"moved 9 pixels: its copy still serves", [&] { back->SetAnchoredPosition({10, 0}); }, 0,
       false},
      {"back in place", [&] { back->SetAnchoredPosition({0, 0}); }, 0, true},
      {"enlarged: decoded again", [&] { back->SetLocalScale({1.1f, 1.1f}); }, bg, false},
      {"and again at rest", [&] { back->SetLocalScale({1, 1}); }, 0, true},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    st.change();
    std::vector<uint32_t> px = s.Frame();
    EXPECT_EQ(s.gfx->PictureBytes(), st.bytes);
    EXPECT_EQ(px == first, st.sameAsFirst);
  }
}

}  // namespace
}  // namespace nz::sdl
