// Choices and backlog: the two-choice box, the climax dialog, the backlog entries and dialog.
#include "engine/scene.h"
#include "state/records.h"
#include "story_fixture.h"

namespace nz::test {
namespace {

TEST_F(StoryTest, TwoChoiceAnswer) {
  Enter(kChoices, 0, 0);
  FinishTyping();
  novel->OnPointerNextBtn();
  ASSERT_EQ(TalkId(), 2);
  // The window keeps asking with the previous talk's line; no typing, no next button.
  EXPECT_EQ(ShownText(), "どっちへ行く？");
  EXPECT_FALSE(Find("Layers/NovelLayer/NextButton")->ActiveSelf());
  Node* box = Find("Layers/NovelLayer/DialogBox/QuestionDialog");
  Node* a = Find("Layers/NovelLayer/DialogBox/QuestionDialog/btn_choice_A");
  Run(1.5);
  EXPECT_TRUE(box->ActiveSelf());
  EXPECT_NEAR(a->LocalPosition().x, 0, 0.01);
  EXPECT_EQ(Find("Layers/NovelLayer/DialogBox/QuestionDialog/btn_choice_A/choice_a")
                ->GetComponent<Text>()
                ->text,
            "右へ");
  EXPECT_EQ(Record<StoryPlace>(GM()).LogData.back(), "\n<color=#28bf2d>選択肢</color>\n\n");

  Tap(Find("Layers/NovelLayer/DialogBox/QuestionDialog/btn_choice_B"));
  const double chosen = Now();
  EXPECT_EQ(Record<StoryPlace>(GM()).LogData.back(), "\n左へ\n");
  EXPECT_EQ(Record<StoryPlace>(GM()).CurrentSection, 1);
  EXPECT_EQ(Record<StoryPlace>(GM()).CurrentTalk, 1);
  // A second tap soon after the answer (a double tap) does nothing.
  Run(0.3);
  novel->OnPointerChoiceBtn(1);
  EXPECT_EQ(Record<StoryPlace>(GM()).CurrentTalk, 1);
  EXPECT_EQ(Count("se", "id", "kettei"), 1);
  RunUntil([&] { return TalkId() == 11; }, 4.0);
  EXPECT_NEAR(Now() - chosen, 2.67, 0.05);
  EXPECT_FALSE(box->ActiveSelf());
  // The chosen button blinked and ends opaque.
  auto* imgB =
      Find("Layers/NovelLayer/DialogBox/QuestionDialog/btn_choice_B")->GetComponent<Image>();
  EXPECT_GE(imgB->color.ClampedAlpha(), 1.f);
}

// A tap meant to read on that lands on a choice as it comes on screen is not an answer: the
// two-choice box and the climax dialog take taps 0.5 s after they appear.
TEST_F(StoryTest, AChoiceTakesNoTapForHalfASecond) {
  Enter(kChoices, 0, 3);
  Node* box = Find("Layers/NovelLayer/DialogBox/QuestionDialog");
  ASSERT_TRUE(RunUntil([&] { return box->ActiveSelf(); }, 1.0));
  const double shown = Now();
  Run(0.4);
  novel->OnPointerChoiceBtn(1);
  EXPECT_FALSE(novel->OnClicked()) << "taken " << Now() - shown << " s after it appeared";
  EXPECT_EQ(Count("se", "id", "kettei"), 0);
  Run(0.5 - (Now() - shown));
  novel->OnPointerChoiceBtn(1);
  EXPECT_TRUE(novel->OnClicked());

  Enter(kChoices, 0, 2);
  auto* dialog = dynamic_cast<ChoiceDialog*>(UI().GetDialog("ChoiceDialog"));
  ASSERT_NE(dialog, nullptr);
  Run(0.3);
  Tap(Find("Dialogs/ChoiceDialog/btn_3rd"));
  EXPECT_FALSE(dialog->IsClicked());
  Run(0.25);
  Tap(Find("Dialogs/ChoiceDialog/btn_3rd"));
  EXPECT_TRUE(dialog->IsClicked());
}

// Half a second after the answer, a tap on the chosen one moves on at once instead of waiting
// out its blinking; a quicker second tap (a double tap) still does nothing.
TEST_F(StoryTest, ATapOnTheChosenAnswerMovesOn) {
  Enter(kChoices, 0, 0);
  FinishTyping();
  novel->OnPointerNextBtn();
  Run(1.5);
  Node* b = Find("Layers/NovelLayer/DialogBox/QuestionDialog/btn_choice_B");
  Tap(b);
  const double chosen = Now();
  Run(0.4 - (Now() - chosen) - kFrame);
  Tap(b);
  EXPECT_NE(TalkId(), 11) << "a double tap is no hurry";
  Run(0.5 - (Now() - chosen));
  Tap(b);
  EXPECT_EQ(TalkId(), 11);
  EXPECT_LT(Now() - chosen, 0.5 + 2.5 * kFrame);

  Enter(kChoices, 0, 2);
  Run(0.6);
  Tap(Find("Dialogs/ChoiceDialog/btn_3rd"));
  const double picked = Now();
  Run(0.5 - (Now() - picked));
  Tap(Find("Dialogs/ChoiceDialog/btn_3rd"));
  EXPECT_EQ(TalkId(), 12);
  EXPECT_LT(Now() - picked, 0.5 + 2.5 * kFrame);
  EXPECT_FALSE(UI().IsDialogOpen("ChoiceDialog"));
  Run(6.0);
  EXPECT_EQ(TalkId(), 12) << "the held call to the story does not come a second time";
}

// Space and Enter on a chosen answer are a tap on it: half a second after the answer they move
// on at once, before that they do nothing (and reach nothing behind the choice).
struct HurryKeyCase {
  Key key;
  bool climax;  // the six-button dialog, else the two-choice box
  const char* what;
};

class ChoiceHurryKey : public StoryTest, public ::testing::WithParamInterface<HurryKeyCase> {};

TEST_P(ChoiceHurryKey, MovesOnFromTheChosenAnswer) {
  const HurryKeyCase c = GetParam();
  auto press = [&] {
    scene->GetInput().KeyDown(c.key);
    Step();
    scene->GetInput().KeyUp(c.key);
    Step();
  };
  double chosen = 0;
  int expected = 0;
  if (c.climax) {
    Enter(kChoices, 0, 2);
    Run(0.6);
    Tap(Find("Dialogs/ChoiceDialog/btn_3rd"));
    expected = 12;
  } else {
    Enter(kChoices, 0, 0);
    FinishTyping();
    novel->OnPointerNextBtn();
    Run(1.5);
    Tap(Find("Layers/NovelLayer/DialogBox/QuestionDialog/btn_choice_B"));
    expected = 11;
  }
  chosen = Now();
  ASSERT_EQ(Count("se", "id", "kettei"), 1) << c.what << ": the answer was taken";
  Run(0.3);
  press();
  EXPECT_NE(TalkId(), expected) << c.what << ": too soon after the answer";
  Run(0.5 - (Now() - chosen));
  press();
  EXPECT_EQ(TalkId(), expected) << c.what;
  EXPECT_LT(Now() - chosen, 0.5 + 2.5 * kFrame) << c.what;
  EXPECT_FALSE(UI().IsDialogOpen("ChoiceDialog")) << c.what;
  EXPECT_EQ(Count("se", "id", "kettei"), 1) << c.what << ": no second answer";
  Run(6.0);
  EXPECT_EQ(TalkId(), expected) << c.what << ": the answer's own call does not come again";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ChoiceHurryKey,
    ::testing::Values(HurryKeyCase{Key::Space, false, "Space on the two-choice box"},
                      HurryKeyCase{Key::Enter, false, "Enter on the two-choice box"},
                      HurryKeyCase{Key::Space, true, "Space on the climax"},
                      HurryKeyCase{Key::Enter, true, "Enter on the climax"}));

// Before an answer, Space and Enter choose nothing: no answer is the main one.
TEST_F(StoryTest, KeysChooseNothingOnAClimax) {
  Enter(kChoices, 0, 2);
  auto* dialog = dynamic_cast<ChoiceDialog*>(UI().GetDialog("ChoiceDialog"));
  ASSERT_NE(dialog, nullptr);
  Run(1.0);
  for (Key key : {Key::Space, Key::Enter}) {
    scene->GetInput().KeyDown(key);
    Step();
    scene->GetInput().KeyUp(key);
    Step();
  }
  EXPECT_FALSE(dialog->IsClicked());
  EXPECT_TRUE(UI().IsDialogOpen("ChoiceDialog"));
  EXPECT_EQ(TalkId(), 3);
}

// The backlog and notebook buttons stay where the story's are while a climax is asked: each
// opens over the choice, and closing it gives back the same choice, unanswered and answerable.
TEST_F(StoryTest, TheBacklogOpensOverAClimaxAndGivesItBack) {
  Enter(kChoices, 0, 2);
  auto* dialog = dynamic_cast<ChoiceDialog*>(UI().GetDialog("ChoiceDialog"));
  ASSERT_NE(dialog, nullptr);
  Node* log = Find("Dialogs/ChoiceDialog/btn_log");
  ASSERT_NE(log, nullptr);
  Run(0.6);
  // In the story's own backlog button's place, so a reader finds it where it always is.
  EXPECT_NEAR(Input::NodeCenterOnScreen(log).x,
              Input::NodeCenterOnScreen(Find("Layers/NovelLayer/btn_log")).x, 0.5);
  EXPECT_NEAR(Input::NodeCenterOnScreen(log).y,
              Input::NodeCenterOnScreen(Find("Layers/NovelLayer/btn_log")).y, 0.5);
  const size_t entries = Record<StoryPlace>(GM()).LogData.size();
  Tap(log);
  ASSERT_TRUE(UI().IsDialogOpen("LogDialog"));
  EXPECT_EQ(UI().FrontDialog(), Find("Dialogs/LogDialog")) << "over the choice";
  EXPECT_TRUE(UI().IsDialogOpen("ChoiceDialog"));
  EXPECT_FALSE(dialog->IsClicked()) << "the tap that opened the backlog chose nothing";
  auto* backlog = dynamic_cast<LogDialog*>(UI().GetDialog("LogDialog"));
  ASSERT_NE(backlog, nullptr);
  EXPECT_NE(backlog->ShownText().find("運命の選択"), std::string::npos) << "the line being asked";
  Run(1.0);
  Tap(Find("Dialogs/LogDialog/btn_close"));
  Run(1.0);
  EXPECT_FALSE(UI().IsDialogOpen("LogDialog"));
  EXPECT_TRUE(UI().IsDialogOpen("ChoiceDialog"));
  EXPECT_EQ(TalkId(), 3);
  EXPECT_FALSE(dialog->IsClicked());
  EXPECT_EQ(Record<StoryPlace>(GM()).LogData.size(), entries);
  Tap(Find("Dialogs/ChoiceDialog/btn_3rd"));
  EXPECT_TRUE(dialog->IsClicked());
  ASSERT_TRUE(RunUntil([&] { return TalkId() == 12; }, 6.0));
  // The notebook the same way, from its own button in the header's place.
  Enter(kChoices, 0, 2);
  Run(0.6);
  Tap(Find("Dialogs/ChoiceDialog/btn_clue"));
  ASSERT_TRUE(UI().IsDialogOpen("ClueDialog"));
  EXPECT_EQ(UI().FrontDialog(), Find("Dialogs/ClueDialog")) << "over the choice";
  EXPECT_FALSE(dialog->IsClicked());
  Run(1.0);
  Tap(Find("Dialogs/ClueDialog/btn_close"));
  Run(1.0);
  EXPECT_FALSE(UI().IsDialogOpen("ClueDialog"));
  EXPECT_TRUE(UI().IsDialogOpen("ChoiceDialog"));
  EXPECT_FALSE(dialog->IsClicked());
  // Once answered, the choice is leaving: its buttons open nothing over it.
  Tap(Find("Dialogs/ChoiceDialog/btn_1st"));
  Tap(Find("Dialogs/ChoiceDialog/btn_log"));
  Tap(Find("Dialogs/ChoiceDialog/btn_clue"));
  EXPECT_FALSE(UI().IsDialogOpen("LogDialog"));
  EXPECT_FALSE(UI().IsDialogOpen("ClueDialog"));
}

TEST_F(StoryTest, AChoiceIdMatchingNothingShowsTheChoiceAgain) {
  Enter(kChoices, 0, 3);
  Run(1.5);
  novel->OnPointerChoiceBtn(1);
  Run(3.0);
  EXPECT_EQ(TalkId(), 4);
  EXPECT_TRUE(Find("Layers/NovelLayer/DialogBox/QuestionDialog")->ActiveSelf());
}

TEST_F(StoryTest, ClimaxChoiceLandsOnTheChosenTalk) {
  Enter(kChoices, 0, 2);
  EXPECT_TRUE(UI().IsDialogOpen("ChoiceDialog"));
  EXPECT_FLOAT_EQ(UI().DialogDispTime, 0.5f);
  auto* dialog = dynamic_cast<ChoiceDialog*>(UI().GetDialog("ChoiceDialog"));
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(dialog->_btns.size(), 6u);
  size_t log = Record<StoryPlace>(GM()).LogData.size();
  Run(0.6);
  Tap(Find("Dialogs/ChoiceDialog/btn_3rd"));
  const double chosen = Now();
  EXPECT_TRUE(dialog->IsClicked());
  dialog->OnPointerClickBtnChoice(1);  // ignored
  EXPECT_EQ(Record<StoryPlace>(GM()).CurrentTalk, 2);  // id 12: section 1, talk 2
  EXPECT_EQ(Record<StoryPlace>(GM()).CurrentSection, 1);
  RunUntil([&] { return TalkId() == 12; }, 6.0);
  EXPECT_NEAR(Now() - chosen, 5.5, 0.02);
  EXPECT_FALSE(UI().IsDialogOpen("ChoiceDialog"));
  // The climax adds nothing of its own to the backlog: only the talk played after it.
  EXPECT_EQ(Record<StoryPlace>(GM()).LogData.size(), log + 1);
  EXPECT_EQ(Count("se", "id", "kettei"), 1);
}

// Every button leaves with its label: 1 s after the choice the unchosen ones are gone, words and
// all, and the chosen one blinks (five 1 s fades, yoyo) to transparent by 5 s. Opened again,
// all six read as before.
TEST_F(StoryTest, ClimaxLabelsFadeWithTheirButtons) {
  Enter(kChoices, 0, 2);
  auto* dialog = dynamic_cast<ChoiceDialog*>(UI().GetDialog("ChoiceDialog"));
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(dialog->_labels.size(), 6u);
  auto label = [&](int i) { return dialog->_labels[i].at(0); };
  Run(0.6);
  for (int i = 0; i < 6; ++i) EXPECT_GE(label(i)->Alpha(), 1.f) << "button " << i + 1;
  Tap(Find("Dialogs/ChoiceDialog/btn_3rd"));
  const double chosen = Now();
  Run(1.0 + 1.0 / 60 - (Now() - chosen));
  for (int i = 0; i < 6; ++i) {
    if (i == 2) continue;
    EXPECT_FLOAT_EQ(label(i)->Alpha(), 0.f) << "unchosen label " << i + 1;
    EXPECT_FLOAT_EQ(dialog->_btns[i]->Alpha(), 0.f) << "unchosen button " << i + 1;
  }
  EXPECT_GT(label(2)->Alpha(), 0.f) << "the chosen label blinks back";
  Run(4.2);
  EXPECT_FLOAT_EQ(label(2)->Alpha(), 0.f);
  EXPECT_FLOAT_EQ(dialog->_btns[2]->Alpha(), 0.f);
  ASSERT_TRUE(RunUntil([&] { return !UI().IsDialogOpen("ChoiceDialog"); }, 1.0));

  Enter(kChoices, 0, 2);
  Step();
  for (int i = 0; i < 6; ++i) EXPECT_GE(label(i)->Alpha(), 1.f) << "reopened, button " << i + 1;
}

TEST(StoryLog, EntriesAndTheirColours) {
  Talk narration;
  narration.Text = "雨だ。";
  EXPECT_EQ(LogEntryFor(narration), "\n<color=#9f9f9f>雨だ。</color>\n");
  Talk hero;
  hero.Speaker = "朝霧 ハヤト";
  hero.Text = "行こう";
  EXPECT_EQ(LogEntryFor(hero), "\n<color=#FF0000>朝霧 ハヤト</color>\n行こう\n");
  Talk other;
  other.Speaker = "白石 ミオ";
  other.Text = "うん";
  EXPECT_EQ(LogEntryFor(other), "\n<color=#3399FF>白石 ミオ</color>\nうん\n");
  Talk choice;
  choice.Type = "choice";
  choice.Speaker = "白石 ミオ";
  EXPECT_EQ(LogEntryFor(choice), "\n<color=#28bf2d>選択肢</color>\n\n");
  EXPECT_EQ(LogEntryForAnswer("右へ"), "\n右へ\n");
}

TEST_F(StoryTest, BacklogDialogShowsTheEntriesScrolledToTheNewest) {
  Enter(kBasic, 0, 0);
  FinishTyping();
  novel->OnPointerNextBtn();
  FinishTyping();
  novel->OnPointerNextBtn();
  ASSERT_EQ(Record<StoryPlace>(GM()).LogData.size(), 3u);
  Tap(Find("Layers/NovelLayer/btn_log"));
  ASSERT_TRUE(UI().IsDialogOpen("LogDialog"));
  auto* dialog = dynamic_cast<LogDialog*>(UI().GetDialog("LogDialog"));
  ASSERT_NE(dialog, nullptr);
  const std::string expected =
      "\n<color=#9f9f9f>雨が降っていた。</color>\n"
      "\n<color=#FF0000>朝霧 ハヤト</color>\nやあ、こんにちは。\n"
      "\n<color=#3399FF>白石 ミオ</color>\n行きましょう。\n";
  EXPECT_EQ(dialog->ShownText(), expected);
  ASSERT_NE(dialog->_textScroll, nullptr);

  // Closing twice in quick succession closes once; isPlaying comes back 0.5 s later.
  Record<PlayGate>(GM()).isPlaying = false;
  dialog->OnPointerClickBtnClose();
  dialog->OnPointerClickBtnClose();
  EXPECT_EQ(Count("dialog_hide", "name", "LogDialog"), 1);
  Run(0.45);
  EXPECT_FALSE(Record<PlayGate>(GM()).isPlaying);
  Run(0.1);
  EXPECT_TRUE(Record<PlayGate>(GM()).isPlaying);
  // Opened again: the same text.
  novel->OnPointerClickBtnLog();
  EXPECT_EQ(dialog->ShownText(), expected);

  // A backlog longer than the view opens scrolled to its newest entry (the bottom).
  for (int i = 0; i < 60; ++i)
    Record<StoryPlace>(GM()).LogData.push_back(LogEntryForAnswer("行 " + std::to_string(i)));
  dialog->Initialize();
  Node* content = Find("Dialogs/LogDialog/explane/Text");
  Node* view = Find("Dialogs/LogDialog/explane");
  ASSERT_GT(content->Size().y, view->Size().y);
  EXPECT_NEAR(dialog->_textScroll->NormalizedPosition().y, 0.f, 1e-3);
  EXPECT_NEAR(content->CanvasRect().YMin(), view->CanvasRect().YMin(), 0.5);
}

// Back from a puzzle (a fresh entry at the talk after it), the backlog still holds the lines
// read before it; a fresh entry anywhere earlier or in another chapter starts it afresh.
TEST_F(StoryTest, TheBacklogKeepsTheChapterAcrossAPuzzle) {
  Enter(kBasic, 0, 0);
  FinishTyping();
  novel->OnPointerNextBtn();
  ASSERT_EQ(Record<StoryPlace>(GM()).LogData.size(), 2u);
  Enter(kBasic, 0, 3);  // as the answer screen enters the story after a puzzle
  EXPECT_EQ(Record<StoryPlace>(GM()).LogData.size(), 3u);
  Enter(kBasic, 1, 0);  // a later section of the chapter
  EXPECT_EQ(Record<StoryPlace>(GM()).LogData.size(), 4u);
  Enter(kBasic, 0, 1);  // back to an earlier line
  EXPECT_EQ(Record<StoryPlace>(GM()).LogData.size(), 1u);
  Enter(kEffects, 0, 2);  // another chapter
  EXPECT_EQ(Record<StoryPlace>(GM()).LogData.size(), 1u);
}

TEST_F(StoryTest, AFreshEntryClearsTheBacklog) {
  Enter(kBasic, 0, 0);
  FinishTyping();
  novel->OnPointerNextBtn();
  EXPECT_EQ(Record<StoryPlace>(GM()).LogData.size(), 2u);
  Enter(kBasic, 0, 0);
  EXPECT_EQ(Record<StoryPlace>(GM()).LogData.size(), 1u);
}

}  // namespace
}  // namespace nz::test
