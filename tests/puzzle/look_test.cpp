// The puzzle screen and its dialogs drawn offscreen by the SDL renderer: the picture fills its
// view, and every dialog's card is drawn light over the dimmed puzzle. The frames are written as
// PNGs into the build folder for a look.
#include "platform/sdl/sdl_platform.h"
#include "puzzle_fixture.h"

namespace nz::test {
namespace {

struct Frame {
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  // Brightness (0..255) at screen point (x, y), y up.
  int Luma(int x, int y) const {
    uint32_t p = px[static_cast<size_t>((h - 1 - y) * w + x)];
    int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return (r * 3 + g * 6 + b) / 10;
  }
};

class PuzzleLook : public PuzzleTest {
 protected:
  void SetUp() override {
    std::string err;
    sdl::GraphicsOptions opt;
    opt.renderer = "software";
    gfx = sdl::Graphics::Create(opt, &err);
    if (!gfx) GTEST_SKIP() << "no renderer: " << err;
    PuzzleTest::SetUp();
    if (HasFatalFailure()) return;
    gfx->Attach(*scene);
    Enter(kFootprint, false);
  }
  void TearDown() override {
    gfx.reset();
    PuzzleTest::TearDown();
  }
  Frame Shot(const std::string& name) {
    gfx->Draw(*scene);
    gfx->SavePNG(std::string(NZ_BINARY_DIR) + "/puzzle_look_" + name + ".png");
    Frame f;
    EXPECT_TRUE(gfx->ReadPixels(f.px, f.w, f.h));
    return f;
  }
  std::unique_ptr<sdl::Graphics> gfx;
};

TEST_F(PuzzleLook, ThePictureFillsItsViewAndEachDialogIsALightCardOverIt) {
  Run(0.2);
  Frame plain = Shot("play");
  ASSERT_EQ(plain.w, 750);
  // The picture's floor (lower middle of the view) is drawn, not the black behind it.
  EXPECT_GT(plain.Luma(375, 400), 30);
  for (const char* name : {"QuestionDialog", "ReviewDialog", "PauseDialog", "NextDialog",
                           "RestartDialog", "TutorialDialog"}) {
    UI().DialogDispTime = 0.5f;
    if (std::string(name) == "ReviewDialog")
      if (auto* r = dynamic_cast<ReviewDialog*>(UI().GetDialog(name)))
        r->SetDefaultEvent(
            "いつも遊んでいただきありがとうございます。\\nレビューで応援してください！");
    UI().ShowDialog(name);
    Run(0.7);
    Frame open = Shot(name);
    EXPECT_GT(open.Luma(375, 760), 150) << name << ": the card";
    EXPECT_LT(open.Luma(20, 300), plain.Luma(20, 300) + 1) << name << ": the puzzle behind";
    UI().HideDialog(name);
    Run(0.7);
  }
}

}  // namespace
}  // namespace nz::test
