// The puzzle screen and its dialogs drawn offscreen by the SDL renderer: the picture fills its
// view, and every dialog's card is drawn light over the dimmed puzzle. The frames are written as
// PNGs into the build folder for a look.
#include "../common/look.h"
#include "puzzle_fixture.h"

namespace nz::test {
namespace {

class PuzzleLook : public PuzzleTest {
 protected:
  void SetUp() override {
    PuzzleTest::SetUp();
    if (HasFatalFailure()) return;
    std::string err;
    if (!look.Open(*scene, &err)) GTEST_SKIP() << "no renderer: " << err;
    Enter(kFootprint, false);
  }
  void TearDown() override {
    look.Close();
    PuzzleTest::TearDown();
  }
  Frame Shot(const std::string& name) { return look.Shot("puzzle_look_" + name); }
  OffscreenLook look;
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
