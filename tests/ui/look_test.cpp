// What the player sees: the header at the top, the screen dimmed behind an open dialog and
// back to its own colours once the last dialog has closed. Drawn offscreen by the SDL renderer;
// the frames are also written as PNGs into the build folder for a look.
#include <gtest/gtest.h>

#include "../common/look.h"
#include "ui_fixture.h"

namespace nz::test {
namespace {

class Look : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    if (!look.Open(g.S(), &err)) GTEST_SKIP() << "no renderer: " << err;
    ASSERT_TRUE(g.Start());
    g.Frames(70);  // on the title
  }
  Frame Shot(const std::string& name) { return look.Shot("look_" + name); }
  GameScene g;
  OffscreenLook look;
};

TEST_F(Look, DimmedBehindAnOpenDialogAndUndimmedWhenItHasClosed) {
  g.Layers().SetLayer("ResultLayer");
  g.Frames(1);
  Frame before = Shot("layer");
  const int x = 40, y = 300;  // the screen behind, beside the dialog's panel
  int plain = before.Luma(x, y);
  ASSERT_GT(plain, 150);  // a light placeholder panel

  g.UI().DialogDispTime = 0.5f;
  g.UI().ShowDialog("QuestionDialog");
  g.Frames(40);
  Frame open = Shot("dialog_open");
  EXPECT_LT(open.Luma(x, y), plain / 2);  // clearly dimmed, still visible
  EXPECT_GT(open.Luma(x, y), plain / 8);
  EXPECT_GT(open.Luma(375, 667), 150);  // the panel itself is not dimmed

  g.UI().HideDialog("QuestionDialog");
  g.Frames(40);
  Frame closed = Shot("dialog_closed");
  EXPECT_EQ(closed.Luma(x, y), plain);
}

TEST_F(Look, HeaderSitsAtTheTopWhenShownAndOffScreenWhenHidden) {
  Frame hidden = Shot("title");
  g.Layers().ChangeLayer("ConfirmLayer", true);
  g.Frames(30);
  Frame shown = Shot("header");
  Node* header = g.Find("Header");
  Rect r = header->CanvasRect();
  EXPECT_FLOAT_EQ(r.YMax(), kCanvasHeight / 2);  // flush with the top edge
  EXPECT_FLOAT_EQ(r.w, kCanvasWidth);
  g.Layers().ChangeLayer("ResultLayer", false);
  g.Frames(30);
  EXPECT_FLOAT_EQ(header->CanvasRect().YMin(), kCanvasHeight / 2);  // just above the screen
  (void)hidden;
  (void)shown;
}

}  // namespace
}  // namespace nz::test

namespace nz::test {
namespace {

TEST_F(Look, AFadeSwitchAskedByATimedCallShowsNoBlackFrame) {
  g.Layers().SetLayer("ResultLayer");
  g.Frames(1);
  int plain = Shot("before_switch").Luma(375, 300);
  // Timed calls come after the tweens in a frame, so the switch's cover is drawn once before
  // its sequence runs.
  g.Layers()._fade->Invoke("SwitchToMiss", 0.f,
                           [this] { g.Layers().ChangeLayer("ScoreLayer", false); });
  g.S().Step();
  EXPECT_TRUE(g.Layers()._fade->_bg->Enabled());
  EXPECT_EQ(Shot("switch_frame").Luma(375, 300), plain);
  g.S().Step();
  EXPECT_EQ(g.Layers().LayerNanme(), "ScoreLayer");
  EXPECT_FALSE(g.Layers()._fade->_bg->Enabled());
}

}  // namespace
}  // namespace nz::test
