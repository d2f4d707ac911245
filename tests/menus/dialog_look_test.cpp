// How the settings, help and rank dialogs sit on the screen: every part of the panel (its badge
// and close button included) on the canvas, whose size a window or a phone only scales, and above
// the banner's strip at the bottom; the help pages clear outside their rounded frame; the panels
// that hold text hide what lies behind them.
#include <gtest/gtest.h>

#include "../common/look.h"
#include "menus/config_dialog.h"
#include "menus_fixture.h"
#include "sdk/ad_standins.h"

namespace nz::test {
namespace {

// Active parts of a dialog that draw a picture, with their path below the dialog.
void DrawnParts(Node* n, const std::string& path, std::vector<std::pair<std::string, Node*>>& out) {
  if (!n->ActiveSelf()) return;
  if (n->GetComponent<Image>()) out.emplace_back(path, n);
  for (auto& c : n->Children()) DrawnParts(c.get(), path + "/" + c->Name(), out);
}

TEST(DialogLook, SettingsHelpAndRankLieOnTheScreenAboveTheBanner) {
  MenuScene m(SampleContentUrl());
  ASSERT_TRUE(m.Start());
  ASSERT_TRUE(m.WaitForTitle());
  UIManager& ui = *UIManager::Instance();
  // What is left of the canvas above the banner's strip.
  const float top = kCanvasHeight / 2, bottom = -kCanvasHeight / 2 + sdk::kBannerH;
  const float side = kCanvasWidth / 2;
  auto check = [&](const std::string& dialog) {
    Node* root = m.Find("Dialogs/" + dialog);
    ASSERT_NE(root, nullptr);
    std::vector<std::pair<std::string, Node*>> parts;
    for (auto& c : root->Children()) DrawnParts(c.get(), c->Name(), parts);
    ASSERT_GE(parts.size(), 3u) << "the panel, its badge and its buttons";
    for (auto& [path, n] : parts) {
      const Rect r = n->CanvasRect();
      EXPECT_TRUE(r.XMin() >= -side - 0.5f && r.XMax() <= side + 0.5f && r.YMax() <= top + 0.5f &&
                  r.YMin() >= bottom - 0.5f)
          << dialog << "/" << path << " spans x " << r.XMin() << ".." << r.XMax() << ", y "
          << r.YMin() << ".." << r.YMax() << "; the room is y " << bottom << ".." << top;
    }
  };
  for (const char* dialog : {"ConfigDialog", "HelpDialog", "ClassDialog"}) {
    SCOPED_TRACE(dialog);
    ui.DialogDispTime = 0.5f;
    ui.ShowDialog(dialog);
    m.RunFor(0.7);  // the slide is over
    ASSERT_TRUE(ui.IsDialogOpen(dialog));
    check(dialog);
    if (auto* help = dynamic_cast<HelpDialog*>(ui.GetDialog(dialog))) {
      for (int page = 1; page < help->PageCount(); ++page) {
        SCOPED_TRACE(page);
        help->OnPointerClickBtnNext();
        m.RunFor(0.1);
        check(dialog);  // the close button in place of the next one
      }
    }
    ui.HideDialog(dialog);
    m.RunFor(0.7);
  }
}

// The settings drawn as a window and a phone show them, the canvas letterboxed: no part of the
// light panel in the banner's strip at the bottom, nothing of it cut at the top.
TEST(DialogLook, SettingsDrawnAtAWindowsAndAPhonesSizeClearTheBannerStripAndTheTop) {
  MenuScene m(SampleContentUrl());
  ASSERT_TRUE(m.Start());
  ASSERT_TRUE(m.WaitForTitle());
  UIManager& ui = *UIManager::Instance();
  ui.DialogDispTime = 0.5f;
  ui.ShowDialog("ConfigDialog");
  m.RunFor(0.7);
  for (auto [w, h] : {std::pair{675, 1200}, {1170, 2532}, {1080, 1920}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    OffscreenLook look;
    std::string err;
    if (!look.Open(m.S(), &err, w, h)) GTEST_SKIP() << "no renderer: " << err;
    Picture out = look.Output();
    ASSERT_EQ(out.w, w);
    ASSERT_EQ(out.h, h);
    const float scale = std::min(w / kCanvasWidth, h / kCanvasHeight);
    const int ox = static_cast<int>((w - kCanvasWidth * scale) / 2);
    const int oy = static_cast<int>((h - kCanvasHeight * scale) / 2);
    auto brightest = [&](float fromY, float toY) {  // canvas units from the top
      int most = 0;
      for (int y = oy + static_cast<int>(fromY * scale); y < oy + static_cast<int>(toY * scale);
           ++y)
        for (int x = ox; x < ox + static_cast<int>(kCanvasWidth * scale); ++x)
          most = std::max(most, Picture::Luma(out.At(x, y)));
      return most;
    };
    EXPECT_GT(brightest(0, kCanvasHeight), 200) << "the panel is drawn";
    EXPECT_LT(brightest(kCanvasHeight - sdk::kBannerH, kCanvasHeight), 140) << "in the strip";
    EXPECT_LT(brightest(0, 3), 140) << "along the top edge";
  }
}

// A help page lies on the dialog's own panel: outside its rounded gold frame the panel must show,
// not square bits of the page's paper.
TEST(DialogLook, HelpPagesAreClearOutsideTheirRoundedFrame) {
  for (const char* page : {"help/help_1", "help/help_2", "help/help_3"}) {
    SCOPED_TRACE(page);
    Picture p = LoadPicture(page);
    ASSERT_GT(p.w, 40);
    ASSERT_GT(p.h, 40);
    const int w = p.w - 1, h = p.h - 1;
    for (auto [x, y] : {std::pair{0, 0},
                        {w, 0},
                        {0, h},
                        {w, h},
                        {4, 4},
                        {w - 4, 4},
                        {4, h - 4},
                        {w - 4, h - 4},
                        {0, h / 2}})
      EXPECT_EQ(Picture::Alpha(p.At(x, y)), 0) << "corner or edge at " << x << "," << y;
    // Inside the frame the page is paper, whole.
    for (auto [x, y] : {std::pair{20, 20}, {w - 20, h - 20}, {p.w / 2, 40}, {20, h / 2}})
      EXPECT_EQ(Picture::Alpha(p.At(x, y)), 255) << "inside at " << x << "," << y;
  }
}

// The message window, the backlog, the notebook and the settings and help panels: nothing behind
// them (the studio's paint dots, the story's own lines) may ghost through their text, so both the
// picture's middle and the colour it is drawn with are opaque.
TEST(DialogLook, PanelsThatHoldTextAreOpaque) {
  MenuScene m(SampleContentUrl());
  ASSERT_TRUE(m.Start());
  for (const char* path :
       {"Layers/NovelLayer/ChatBox", "Dialogs/LogDialog/panel", "Dialogs/ClueDialog/panel",
        "Dialogs/ConfigDialog/bg", "Dialogs/HelpDialog/bg"}) {
    SCOPED_TRACE(path);
    Node* n = m.Find(path);
    ASSERT_NE(n, nullptr);
    auto* img = n->GetComponent<Image>();
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->color.a, 1.f) << "drawn see-through";
    ASSERT_NE(img->sprite, nullptr);
    Picture p = LoadPicture(img->sprite->path);
    ASSERT_GT(p.w, 0);
    EXPECT_EQ(Picture::Alpha(p.At(p.w / 2, p.h / 2)), 255) << img->sprite->path;
  }
}

}  // namespace
}  // namespace nz::test
