// The play-side dialogs and title cards: the start card's timing, the stage label, and the
// buttons of the pause, next, restart, tutorial and trap dialogs.
#include "engine/scene.h"
#include "puzzle_fixture.h"
#include "state/records.h"

namespace nz::test {
namespace {

// Opens the play-side dialogs and cards, taps their buttons on a stepped clock and checks the
// counted events, the play gate, the cover and the current layer. The dialog tests begin on a
// puzzle entered with the gate closed, so a gate found open was opened by the dialog or card, or
// by the test itself. Callbacks are set before a dialog is opened, and buttons are tapped only
// after its slide-in. The label test needs no scene: it calls a static function, where padding is
// a minimum width, so 3 gives 03 and 123 stays whole.
TEST(StageLabel, AtLeastTwoDigitsRightAfterThePrefix) {
  struct {
    const char* prefix;
    int id;
    const char* out;
  } cases[] = {{"STAGE ", 3, "STAGE 03"},
               {"STAGE ", 12, "STAGE 12"},
               {"STAGE ", 123, "STAGE 123"},
               {"第", 0, "第00"},
               {"", 7, "07"}};
  for (auto& c : cases) EXPECT_EQ(PlayTitleLayer::StageLabel(c.prefix, c.id), c.out);
}

class DialogsTest : public PuzzleTest {
 protected:
  void SetUp() override {
    PuzzleTest::SetUp();
    if (HasFatalFailure()) return;
    Enter(kFootprint, false);
  }
  template <class T>
  T* Dialog(const std::string& name) {
    // A dialog of another type gives null just as a missing one does. EXPECT reports it because
    // ASSERT cannot be used in a function that returns a value.
    auto* d = dynamic_cast<T*>(UI().GetDialog(name));
    EXPECT_NE(d, nullptr) << name;
    return d;
  }
  void Open(const std::string& name) {
    UI().ShowDialog(name);
    // Lets the dialog finish sliding in, so that its buttons are at rest when they are tapped.
    Run(0.6);
  }
  // A cover that is not there counts as off.
  bool CoverOn() { return UI().OverFade && UI().OverFade->Enabled(); }
};

TEST_F(DialogsTest, StartCardClosesItselfAndLetsPlayInAfterOneAndAHalfSeconds) {
  UI().ShowDialog("StartDialog");
  // Taken before any frame runs, so the 1.5 s are measured from the call that shows the card.
  double openedAt = Now();
  // Up for 1.5 s to the frame: still up and play still held one frame before.
  RunTo(openedAt + 1.5 - kFrame);
  EXPECT_FALSE(Record<PlayGate>(GM()).isPlaying);
  EXPECT_EQ(Count("dialog_hide", "name", "StartDialog"), 0);
  ASSERT_TRUE(RunUntil([&] { return Record<PlayGate>(GM()).isPlaying; }, 2.0));
  EXPECT_NEAR(Now() - openedAt, 1.5, kFrame / 2);
  EXPECT_EQ(Count("dialog_hide", "name", "StartDialog"), 1);
  EXPECT_NEAR(LastTime("dialog_hide", "name", "StartDialog"), Now(), kFrame / 2)
      << "hidden in the same frame as play comes back";
  Run(0.35);
  EXPECT_FALSE(CoverOn()) << "the cover is faded out and off";
}

TEST_F(DialogsTest, PauseYesLeavesForTheChapterList) {
  // Opened by hand so that the closed gate checked below is the work of the yes button.
  Record<PlayGate>(GM()).isPlaying = true;
  Record<StoryPlace>(GM()).CurrentSection = 0;
  Open("PauseDialog");
  TapNode("Dialogs/PauseDialog/btn_yes");
  EXPECT_EQ(Count("se", "id", "kettei"), 1);
  EXPECT_FALSE(Record<PlayGate>(GM()).isPlaying);
  EXPECT_EQ(Layers().LayerNanme(), "StageSelectLayer");
  EXPECT_EQ(Count("dialog_hide", "name", "PauseDialog"), 1);
}

TEST_F(DialogsTest, PauseNoOnlyCloses) {
  Open("PauseDialog");
  TapNode("Dialogs/PauseDialog/btn_no");
  Run(0.4);
  EXPECT_EQ(Layers().LayerNanme(), "PlayLayer");
  EXPECT_FALSE(Record<PlayGate>(GM()).isPlaying) << "play is not resumed";
  EXPECT_FALSE(CoverOn());
}

TEST_F(DialogsTest, NextPlayOnlySoundsNoLeaves) {
  Open("NextDialog");
  TapNode("Dialogs/NextDialog/btn_play");
  EXPECT_EQ(Count("se", "id", "kettei"), 1);
  // The play button leaves the dialog open, which is why the no button can be tapped next without
  // opening it again.
  EXPECT_TRUE(UI().IsDialogOpen("NextDialog"));
  TapNode("Dialogs/NextDialog/btn_no");
  EXPECT_EQ(Layers().LayerNanme(), "StageSelectLayer");
}

TEST_F(DialogsTest, RestartButtonsRunTheirActions) {
  auto* d = Dialog<RestartDialog>("RestartDialog");
  int restarts = 0, continues = 0;
  d->restartCallback = [&] { ++restarts; };
  d->continueCallback = [&] { ++continues; };
  Open("RestartDialog");
  TapNode("Dialogs/RestartDialog/btn_continue");
  EXPECT_EQ(continues, 1);
  EXPECT_TRUE(Record<Progress>(GM()).PlayContinue);
  Open("RestartDialog");
  TapNode("Dialogs/RestartDialog/btn_redo");
  EXPECT_EQ(restarts, 1);
  // Continue left this flag true, so the order of the two presses matters: redo has to clear it.
  EXPECT_FALSE(Record<Progress>(GM()).PlayContinue);
  Open("RestartDialog");
  TapNode("Dialogs/RestartDialog/btn_close");
  double closedAt = Now();
  // A gate already open at the tap would end this wait at once and fail the 0.5 s check, so this
  // also shows that play was still held.
  ASSERT_TRUE(RunUntil([&] { return Record<PlayGate>(GM()).isPlaying; }, 1.0));
  EXPECT_NEAR(Now() - closedAt, 0.5, kFrame / 2);
}

TEST_F(DialogsTest, TutorialCloseRunsItsActionOnceTheCoverIsGone) {
  auto* d = Dialog<TutorialDialog>("TutorialDialog");
  int calls = 0;
  d->callback = [&] { ++calls; };
  Open("TutorialDialog");
  TapNode("Dialogs/TutorialDialog/btn_close");
  // The waits add up from the tap: no call by 0.2 s, exactly one by 0.4 s with the cover off, and
  // play let in by 0.6 s.
  Run(0.2);
  EXPECT_EQ(calls, 0);
  Run(0.2);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(CoverOn());
  Run(0.2);
  EXPECT_TRUE(Record<PlayGate>(GM()).isPlaying);
}

TEST_F(DialogsTest, TrapCloseFadesTheCoverButLeavesTheDialog) {
  Open("TrapDialog");
  TapNode("Dialogs/TrapDialog/btn_close");
  Run(0.4);
  EXPECT_FALSE(CoverOn());
  // Closing takes away only the cover; the dialog still counts as open afterwards.
  EXPECT_TRUE(UI().IsDialogOpen("TrapDialog"));
}

TEST_F(DialogsTest, TitleCardStopsPlayThenHandsOverToTheStartCard) {
  Record<PlayGate>(GM()).isPlaying = true;
  Node* card = Find("Overlays/PlayTitleLayer");
  ASSERT_NE(card, nullptr);
  auto* title = card->GetComponent<PlayTitleLayer>();
  ASSERT_NE(title, nullptr);
  // The flag and the text are set while the card is still waiting to be activated, since
  // activation is what starts its run.
  title->_isStartImage = true;
  title->SetText(4, "消えた時計");
  EXPECT_EQ(card->Find("StageText")->GetComponent<Text>()->text, title->stageText + "04");
  card->SetActive(true);
  Step();
  EXPECT_FALSE(Record<PlayGate>(GM()).isPlaying);
  EXPECT_TRUE(CoverOn());
  Run(title->showTime + kFrame);
  EXPECT_EQ(Count("dialog_show", "name", "StartDialog"), 1);
  // The card's node goes a frame after the start card is shown. From here on the card and title
  // pointers must not be used.
  Step();
  EXPECT_EQ(Find("Overlays/PlayTitleLayer"), nullptr) << "the card is gone";
  // The start card runs its own full time after the title card, and only its end opens the gate
  // that the title card closed.
  Run(StartDialog::kShowTime + kFrame);
  EXPECT_TRUE(Record<PlayGate>(GM()).isPlaying);
}

TEST_F(DialogsTest, FrontispieceHandsOverToTheStartCard) {
  Node* card = Find("Overlays/FrontispieceLayer");
  ASSERT_NE(card, nullptr);
  card->SetActive(true);
  // Long enough for the frontispiece's showing and for the removal of its node, so no extra step
  // is needed before looking for it.
  Run(2.1);
  EXPECT_EQ(Count("dialog_show", "name", "StartDialog"), 1);
  EXPECT_EQ(Find("Overlays/FrontispieceLayer"), nullptr);
}

}  // namespace
}  // namespace nz::test
