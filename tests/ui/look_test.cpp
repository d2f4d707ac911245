// What the player sees: the header at the top, the screen dimmed behind an open dialog and
// back to its own colours once the last dialog has closed. Drawn offscreen by the SDL renderer;
// the frames are also written as PNGs into the build folder for a look.
#include <gtest/gtest.h>

#include "platform/sdl/sdl_platform.h"
#include "ui_fixture.h"

namespace nz::test {
namespace {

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

class Look : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    sdl::GraphicsOptions opt;
    opt.renderer = "software";
    gfx = sdl::Graphics::Create(opt, &err);
    if (!gfx) GTEST_SKIP() << "no renderer: " << err;
    gfx->Attach(g.S());
    ASSERT_TRUE(g.Start());
    g.Frames(70);  // on the title
  }
  Frame Shot(const std::string& name) {
    gfx->Draw(g.S());
    gfx->SavePNG(std::string(NZ_BINARY_DIR) + "/look_" + name + ".png");
    Frame f;
    EXPECT_TRUE(gfx->ReadPixels(f.px, f.w, f.h));
    return f;
  }
  GameScene g;
  std::unique_ptr<sdl::Graphics> gfx;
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
