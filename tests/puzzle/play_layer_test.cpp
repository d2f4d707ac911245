// The puzzle screen on the fixed clock: taps inside and outside the answer region, the cut-in's
// timings, the input gate, the answer region's integer fitting, the answer button's bounds, the
// review request, the back-and-resume path and the retry entry.
#include <cmath>

#include "engine/scene.h"
#include "engine/sound.h"
#include "puzzle_fixture.h"
#include "state/records.h"
#include "ui/settings_data.h"

namespace nz::test {
namespace {

Vec2 RegionCentre() { return PixelOnScreen(kRegionX, kRegionY); }
Vec2 Elsewhere() { return PixelOnScreen(600, 700); }

TEST_F(PuzzleTest, TheViewShowsTheWholePictureUnderTheBar) {
  Enter(kFootprint);
  Rect r = StagePart()->CanvasRect();
  EXPECT_FLOAT_EQ(r.x, -375.f);
  EXPECT_FLOAT_EQ(r.YMax(), 667.f - 116.f);
  EXPECT_FLOAT_EQ(r.w, 750.f);
  EXPECT_FLOAT_EQ(r.h, 935.f);
  EXPECT_FLOAT_EQ(play->Magnification(), 1.f);
  EXPECT_EQ(play->PictureSize(), (Vec2{750, 935}));
}

TEST_F(PuzzleTest, TapInsideShowsTheMarkerAtOnceAndClears48sLater) {
  Enter(kFootprint);
  int se = Count("se", "id", "etoki_tap");
  Tap(RegionCentre());
  double tapAt = Now();
  EXPECT_TRUE(MarkerShown());
  EXPECT_NEAR(MarkerScreen().x, RegionCentre().x, 0.01);
  EXPECT_NEAR(MarkerScreen().y, RegionCentre().y, 0.01);
  EXPECT_EQ(Count("se", "id", "etoki_tap"), se + 1);
  EXPECT_EQ(Haptics(), 1);
  Run(4.8 - 2 * kFrame);
  EXPECT_EQ(LayerTime("ClearLayer"), -1) << "not before 4.8 s";
  ASSERT_TRUE(RunUntil([&] { return LayerTime("ClearLayer") >= 0; }, 0.1));
  EXPECT_NEAR(LayerTime("ClearLayer") - tapAt, 4.8, 0.001);
  EXPECT_EQ(LayerTime("MissLayer"), -1);
  EXPECT_FALSE(MarkerShown());
  EXPECT_FALSE(Part("Sokoda")->ActiveSelf());
  EXPECT_FLOAT_EQ(pinch->scale, 1.f);
}

TEST_F(PuzzleTest, TapOutsideShowsTheMarkerAsTheCutInLeavesAndMisses) {
  Enter(kFootprint);
  Tap(Elsewhere());
  double tapAt = Now();
  EXPECT_FALSE(MarkerShown()) << "placed, not shown";
  Run(0.55);  // the picture's shake, which carries the marker with it, is over
  EXPECT_NEAR(MarkerScreen().x, Elsewhere().x, 0.01);
  EXPECT_NEAR(MarkerScreen().y, Elsewhere().y, 0.01);
  EXPECT_TRUE(Part("Sokoda")->ActiveSelf()) << "the cut-in slides in";
  RunUntil([&] { return MarkerShown(); }, 3.0);
  EXPECT_NEAR(Now() - tapAt, 2.6, kFrame / 2);
  ASSERT_TRUE(RunUntil([&] { return LayerTime("MissLayer") >= 0; }, 3.0));
  EXPECT_NEAR(LayerTime("MissLayer") - tapAt, 4.8, 0.001);
  EXPECT_EQ(LayerTime("ClearLayer"), -1);
}

// A tap that goes down and up within one frame (a quick tap, an input script) still counts.
TEST_F(PuzzleTest, ATapWithinOneFrameCounts) {
  Enter(kFootprint);
  scene->GetInput().PointerDown(0, Elsewhere());
  scene->GetInput().PointerUp(0, Elsewhere());
  Step();
  Run(4.9);
  EXPECT_GE(LayerTime("MissLayer"), 0);
}

// Taps the puzzle no longer takes are swallowed whole: no sound, no haptics, no shake.
TEST_F(PuzzleTest, TapsWhileTheMarkerShowsAreSwallowedWithoutASound) {
  Enter(kFootprint);
  Tap(RegionCentre());
  Run(0.6);  // the shake of any earlier tap is long over
  Vec2 marker = MarkerScreen();
  Vec2 stagePos = StagePart()->LocalPosition();
  int se = Count("se", "id", "etoki_tap");
  int haptics = Haptics();
  Tap(Elsewhere());
  Tap(RegionCentre());
  EXPECT_EQ(Count("se", "id", "etoki_tap"), se) << "a swallowed tap makes no sound";
  EXPECT_EQ(Haptics(), haptics);
  EXPECT_EQ(scene->Tweens().CountFor(StagePart()), 0) << "no shake";
  EXPECT_EQ(StagePart()->LocalPosition(), stagePos);
  EXPECT_EQ(MarkerScreen(), marker);
  Run(5);
  EXPECT_EQ(Count("layer", "name", "ClearLayer"), 1);
  EXPECT_EQ(Count("layer", "name", "MissLayer"), 0);
}

// Before a miss's marker shows, the answer is already given: a second tap (even a right one)
// cannot start a second cut-in or change the outcome.
TEST_F(PuzzleTest, OneAnswerPerPuzzle) {
  Enter(kFootprint);
  Tap(Elsewhere());
  EXPECT_EQ(Count("se", "id", "etoki_tap"), 1);
  Run(0.5);
  // Impatient taps through the whole cut-in: the first tap's sound is the only one.
  for (int i = 0; i < 12; ++i) {
    Tap(i % 2 ? Elsewhere() : RegionCentre());
    Run(0.3);
  }
  EXPECT_EQ(Count("se", "id", "etoki_tap"), 1);
  Run(2);
  EXPECT_EQ(Count("layer", "name", "MissLayer"), 1);
  EXPECT_EQ(Count("layer", "name", "ClearLayer"), 0);
}

TEST_F(PuzzleTest, WithTheGateClosedATapOnlyGivesFeedback) {
  Enter(kFootprint, /*playing=*/false);
  Tap(Elsewhere());
  EXPECT_EQ(Count("se", "id", "etoki_tap"), 1);
  EXPECT_EQ(Haptics(), 1);
  EXPECT_GT(scene->Tweens().CountFor(StagePart()), 0) << "the picture shakes";
  Tap(RegionCentre());
  EXPECT_EQ(Count("se", "id", "etoki_tap"), 2);
  EXPECT_EQ(Haptics(), 2);
  Run(0.6);
  EXPECT_EQ(StagePart()->LocalPosition(), (Vec2{0, 0})) << "shakes end where they began";
  Run(6);
  EXPECT_FALSE(MarkerShown());
  EXPECT_FALSE(Part("Sokoda")->ActiveSelf());
  EXPECT_EQ(LayerTime("ClearLayer"), -1);
  EXPECT_EQ(LayerTime("MissLayer"), -1);
}

TEST_F(PuzzleTest, NoHapticsWhenTheyAreSwitchedOff) {
  Enter(kFootprint);
  ModelManager::Instance()->IsVivration = false;
  Tap(Elsewhere());
  EXPECT_EQ(Haptics(), 0);
}

// ---------------------------------------------------------------- answer region

TEST_F(PuzzleTest, AnswerRegionAtHalfMagnification) {
  // Half the layout width for the same 750-pixel picture: m = 0.5.
  StagePart()->SetSizeDelta({375, 467.5f});
  Enter(kNoIllust);  // keeps the footprint picture of the talk before
  Enter(kFootprint);
  Enter(kNoIllust);
  EXPECT_FLOAT_EQ(play->Magnification(), 0.5f);
  Node* region = StagePart("AnswerLayer");
  EXPECT_EQ(region->sizeDelta(), (Vec2{25, 20}));
  EXPECT_EQ(play->AnswerColliderSize(), (Vec2{25, 20}));
  EXPECT_EQ(play->AnswerColliderOffset(), (Vec2{12, 10}));
  EXPECT_EQ(region->anchoredPosition(), (Vec2{150, 400}));
}

TEST_F(PuzzleTest, AnswerRegionTruncatesTowardZero) {
  Enter(kFootprint);
  struct Case {
    float m;
    int x, y, w, h;
    Vec2 size, pos;
  } cases[] = {
      {1.f, 200, 300, 100, 80, {100, 80}, {200, 635}},
      {0.5f, 301, 1000, 51, 41, {25, 20}, {150, -32}},  // below the 935 line: toward zero
      {0.3f, 7, 935, 9, 3, {2, 0}, {2, 0}},
  };
  for (const Case& c : cases) {
    // The magnification is the picture's layout width over its 750 pixels.
    StagePart()->SetSizeDelta({750 * c.m, 935 * c.m});
    UseTalk(kFootprint, Region(c.x, c.y, c.w, c.h));
    Enter(kFootprint);
    ASSERT_FLOAT_EQ(play->Magnification(), c.m);
    Node* region = StagePart("AnswerLayer");
    EXPECT_EQ(region->sizeDelta(), c.size) << c.m << " " << c.x;
    EXPECT_EQ(region->anchoredPosition(), c.pos) << c.m << " " << c.x;
  }
}

TEST_F(PuzzleTest, TheRegionIsCentredOnTheAnswerPoint) {
  Enter(kFootprint);
  Rect r = StagePart("AnswerLayer")->CanvasRect();
  Vec2 c = Input::CanvasToScreen(r.Center());
  EXPECT_NEAR(c.x, RegionCentre().x, 0.01);
  EXPECT_NEAR(c.y, RegionCentre().y, 0.01);
  // Just inside and just outside its edges.
  Tap(PixelOnScreen(kRegionX + kRegionW / 2 - 1, kRegionY));
  Run(4.9);
  EXPECT_GE(LayerTime("ClearLayer"), 0);
}

TEST_F(PuzzleTest, JustOutsideTheRegionMisses) {
  Enter(kFootprint);
  // 80 high is short of a fingertip (88 on screen), so its edge lies 44 from the centre.
  Tap(PixelOnScreen(kRegionX, kRegionY + 88 / 2 + 1));
  Run(4.9);
  EXPECT_GE(LayerTime("MissLayer"), 0);
}

TEST_F(PuzzleTest, AMissingPictureLeavesAPlayablePuzzle) {
  Enter(kMissing);
  EXPECT_EQ(StagePart()->GetComponent<Image>()->sprite, nullptr);
  EXPECT_TRUE(StagePart("MissingText")->ActiveSelf());
  EXPECT_FLOAT_EQ(play->Magnification(), 1.f);
  Tap(PixelOnScreen(100, 200));
  Run(4.9);
  EXPECT_GE(LayerTime("ClearLayer"), 0);
}

TEST_F(PuzzleTest, ATalkWithoutIllustKeepsThePreviousPicture) {
  Enter(kFootprint);
  Sprite* before = StagePart()->GetComponent<Image>()->sprite;
  ASSERT_NE(before, nullptr);
  Enter(kNoIllust);
  EXPECT_EQ(StagePart()->GetComponent<Image>()->sprite, before);
  EXPECT_FALSE(StagePart("MissingText")->ActiveSelf());
}

// ---------------------------------------------------------------- question and review

TEST_F(PuzzleTest, ReviewRequestEveryThirdQuestionByTheGeneralStatus) {
  Enter(kFootprint, false);
  auto closeQuestion = [&] {
    Run(0.6);  // slid in
    TapNode("Dialogs/QuestionDialog/btn_close");
    Run(0.6);
  };
  play->ShowQuestion();
  EXPECT_EQ(Count("dialog_show", "name", "QuestionDialog"), 1);
  EXPECT_EQ(Record<Progress>(GM()).ReviewCount, 1);
  closeQuestion();
  play->ShowQuestion();
  EXPECT_EQ(Count("dialog_show", "name", "QuestionDialog"), 2);
  EXPECT_EQ(Record<Progress>(GM()).ReviewCount, 2);
  closeQuestion();
  play->ShowQuestion();
  EXPECT_EQ(Count("dialog_show", "name", "QuestionDialog"), 2);
  EXPECT_EQ(Count("dialog_show", "name", "ReviewDialog"), 1);
  EXPECT_EQ(Record<Progress>(GM()).ReviewCount, 0);
  Run(0.6);
  auto* review = dynamic_cast<ReviewDialog*>(UI().GetDialog("ReviewDialog"));
  ASSERT_NE(review, nullptr);
  auto settings = EditorSettingData::Load(scene->GetResources());
  ASSERT_TRUE(settings);
  EXPECT_EQ(review->ShownText(), ReviewDialog::ReplaceLineBreaks(settings->REVIEW_DEFAULT_TEXT));
  TapNode("Dialogs/ReviewDialog/btn_close");
  EXPECT_EQ(Count("dialog_show", "name", "QuestionDialog"), 3) << "the question follows";
  EXPECT_EQ(Record<Progress>(GM()).ReviewCount, 1);
  EXPECT_EQ(Count("url", "url", kShareLink), 0);
}

TEST_F(PuzzleTest, ReviewButtonOpensTheStoreRecordsItAndAsksTheQuestion) {
  Enter(kFootprint, false);
  Record<Progress>(GM()).ReviewCount = 2;
  play->ShowQuestion();
  ASSERT_EQ(Count("dialog_show", "name", "ReviewDialog"), 1);
  Run(0.6);
  TapNode("Dialogs/ReviewDialog/btn_review");
  EXPECT_EQ(Count("url", "url", kShareLink), 1);
  EXPECT_TRUE(GM().CheckIsReviewDone());
  EXPECT_EQ(Count("dialog_show", "name", "QuestionDialog"), 1);
  // Once reviewed, the request never comes again.
  for (int i = 0; i < 4; ++i) {
    Run(0.6);
    TapNode("Dialogs/QuestionDialog/btn_close");
    Run(0.6);
    play->ShowQuestion();
  }
  EXPECT_EQ(Count("dialog_show", "name", "ReviewDialog"), 1);
  EXPECT_EQ(Count("dialog_show", "name", "QuestionDialog"), 5);
}

TEST(ReviewText, BackslashNBecomesALineBreak) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"いつも\\nありがとう", "いつも\nありがとう"},
      {"\\n\\n", "\n\n"},
      {"a\\\\nb", "a\\\nb"},
      {"末尾\\", "末尾\\"},
      {"\\t stays", "\\t stays"},
      {"real\nbreak", "real\nbreak"},
  };
  for (auto& c : cases) EXPECT_EQ(ReviewDialog::ReplaceLineBreaks(c.in), c.out) << c.in;
}

TEST_F(PuzzleTest, ClosingTheQuestionLetsPlayInHalfASecondLaterOnce) {
  Enter(kClocks, false);
  play->ShowQuestion();
  Run(0.6);
  EXPECT_TRUE(play->ShownQuestion());
  auto* q = dynamic_cast<QuestionDialog*>(UI().GetDialog("QuestionDialog"));
  ASSERT_NE(q, nullptr);
  EXPECT_NEAR(q->_textScroll->NormalizedPosition().y, 1.f, 1e-4)
      << "a long question starts at its top";
  TapNode("Dialogs/QuestionDialog/btn_close");
  double closedAt = Now();
  // The second press comes in the next frame, down and up at once where the button then is, so
  // it is a click on it while it slides away: only the dialog's own guard stops it.
  Node* close = Find("Dialogs/QuestionDialog/btn_close");
  const Vec2 at = Input::NodeCenterOnScreen(close);
  ASSERT_EQ(scene->GetInput().Raycast(at), close) << "the second press lands on the button";
  scene->GetInput().PointerDown(0, at);
  scene->GetInput().PointerUp(0, at);
  Step();
  EXPECT_FALSE(play->ShownQuestion());
  EXPECT_EQ(Count("dialog_hide", "name", "QuestionDialog"), 1) << "closed once";
  // Play comes back 0.5 s after the first press, to the frame, and not again.
  Run(0.5 - 2 * kFrame);
  EXPECT_FALSE(Record<PlayGate>(GM()).isPlaying) << "not yet a frame before 0.5 s";
  RunUntil([&] { return Record<PlayGate>(GM()).isPlaying; }, 1.0);
  EXPECT_NEAR(Now() - closedAt, 0.5, kFrame / 2);
  Record<PlayGate>(GM()).isPlaying = false;
  Run(1.0);
  EXPECT_FALSE(Record<PlayGate>(GM()).isPlaying) << "the second press scheduled nothing";
  EXPECT_EQ(Count("dialog_hide", "name", "QuestionDialog"), 1);
  // Scrolled away and opened again: back at the top.
  q->_textScroll->SetVerticalNormalizedPosition(0.f);
  play->ShowQuestion();
  EXPECT_NEAR(q->_textScroll->NormalizedPosition().y, 1.f, 1e-4);
}

// ---------------------------------------------------------------- buttons, back and retry

TEST_F(PuzzleTest, HeaderButtonsWorkOnlyWhilePlaying) {
  Enter(kFootprint, false);
  TapNode("Layers/PlayLayer/btn_hint");
  TapNode("Layers/PlayLayer/btn_question");
  TapNode("Layers/PlayLayer/btn_setting");
  EXPECT_EQ(Count("se", "id", "kettei"), 3) << "the sound comes before the gate";
  EXPECT_EQ(UI().OpenDialogCount(), 0u);
  Record<PlayGate>(GM()).isPlaying = true;
  TapNode("Layers/PlayLayer/btn_hint");
  EXPECT_TRUE(UI().IsDialogOpen("HintDialog"));
  EXPECT_FALSE(Record<PlayGate>(GM()).isPlaying);
  EXPECT_FLOAT_EQ(UI().DialogDispTime, 0.f);
}

TEST_F(PuzzleTest, BackThenReturnResumesMarkerZoomAndCutIn) {
  Enter(kFootprint);
  pinch->ZoomAbout({0, 0}, 2.f);
  Tap(PixelOnScreen(375, 467.5f));  // the picture's middle stays under the view's middle
  double tapAt = Now();
  Run(1.0);
  Vec2 marker = MarkerScreen();
  TapNode("Layers/PlayLayer/btn_back");
  double leftAt = Now();
  EXPECT_FALSE(Record<PlayGate>(GM()).isPlaying);
  Run(10);
  EXPECT_EQ(Layers().LayerNanme(), "StageSelectLayer");
  EXPECT_EQ(LayerTime("MissLayer"), -1) << "no outcome while the player is away";
  EXPECT_TRUE(play->DoNotInit());
  // The chapter list's return button (the puzzle was the screen before it).
  Layers().SetLayer("PlayLayer");
  double backAt = Now();
  EXPECT_TRUE(Record<PlayGate>(GM()).isPlaying);
  EXPECT_FLOAT_EQ(pinch->scale, 2.f);
  EXPECT_EQ(MarkerScreen(), marker);
  EXPECT_FALSE(play->DoNotInit());
  ASSERT_TRUE(RunUntil([&] { return LayerTime("MissLayer") >= 0; }, 5.0));
  EXPECT_NEAR(LayerTime("MissLayer") - backAt, 4.8 - (leftAt - tapAt), 2 * kFrame);
}

TEST_F(PuzzleTest, ReturningFromTheChapterListResumesTheMusic) {
  Enter(kFootprint);
  auto* sound = scene->FindComponent<SoundManager>();
  ASSERT_NE(sound, nullptr);
  sound->CurrentBGM = "kinpaku";
  sound->PlayBGM("kinpaku");
  TapNode("Layers/PlayLayer/btn_back");
  Run(2.0);
  ASSERT_EQ(Layers().LayerNanme(), "StageSelectLayer");
  sound->Pause(sound->CurrentBGM);  // what the list does on entry
  Layers().SetLayer("PlayLayer");
  EXPECT_FALSE(sound->MusicPaused());
  EXPECT_EQ(Count("bgm_resume", "name", "kinpaku"), 1);
}

TEST_F(PuzzleTest, BackAfterTheCutInShowsTheOutcomeOnReturn) {
  Enter(kFootprint);
  Tap(RegionCentre());
  Run(3.8);  // the cut-in is gone; the switch is 1 s away
  TapNode("Layers/PlayLayer/btn_back");
  Run(5);
  EXPECT_EQ(LayerTime("ClearLayer"), -1);
  Layers().SetLayer("PlayLayer");
  Run(PlayLayer::kOutcomeDelay + kFrame);
  EXPECT_GE(LayerTime("ClearLayer"), 0);
}

TEST_F(PuzzleTest, APuzzleLeftHalfWayIsDroppedByTheNextOne) {
  Enter(kFootprint);
  Tap(RegionCentre());
  Run(0.5);
  TapNode("Layers/PlayLayer/btn_back");
  Run(1);
  Enter(kClocks);  // another puzzle, started afresh
  EXPECT_FALSE(MarkerShown());
  Run(8);
  EXPECT_EQ(LayerTime("ClearLayer"), -1);
  Tap(PixelOnScreen(100, 500));
  Run(4.9);
  EXPECT_GE(LayerTime("ClearLayer"), 0) << "the new puzzle takes its tap";
}

TEST_F(PuzzleTest, RetryShowsTheQuestionAtOnce) {
  Enter(kFootprint);
  Tap(Elsewhere());
  Run(5);
  ASSERT_GE(LayerTime("MissLayer"), 0);
  Record<Progress>(GM()).IsRetry = true;
  Layers().ChangeLayer("PlayLayer", false);
  ASSERT_TRUE(RunUntil([&] { return Layers().LayerNanme() == "PlayLayer"; }, 1.0));
  EXPECT_NEAR(DialogShowTime("QuestionDialog"), Now(), 1e-3);
  EXPECT_FALSE(Record<PlayGate>(GM()).isPlaying);
  EXPECT_FALSE(MarkerShown());
}

// ---------------------------------------------------------------- answer button mode

class AnswerButtonTest : public PuzzleTest {
 protected:
  nlohmann::json PlaySettings() const override { return {{"answerPattern", 1}}; }
};

TEST_F(AnswerButtonTest, BoundsOfTheAnswer) {
  // AnswerX 100, AnswerW 21 (a = 10); AnswerY 500, AnswerH 41 (b = 20).
  struct {
    float x, y;
    bool clear;
  } cases[] = {{110, 500, true}, {111, 500, false}, {90, 500, true},
               {89, 500, false}, {100, 520, true},  {100, 521, false},
               {100, 480, true}, {100, 479, false}, {110.5f, 500, false}};
  for (auto& c : cases) {
    Enter(kClocks);
    int clears = Count("layer", "name", "ClearLayer"), misses = Count("layer", "name", "MissLayer");
    Tap(PixelOnScreen(c.x, c.y));
    ASSERT_EQ(play->TapPixels(), (Vec2{c.x, c.y}));
    play->CheckAnswerConfirmation();  // the answer button's press
    play->CheckAnswerConfirmation();  // once per set-up
    Run(PlayLayer::kOutcomeDelay - 2 * kFrame);
    EXPECT_EQ(Count("layer", "name", "ClearLayer") + Count("layer", "name", "MissLayer"),
              clears + misses);
    Run(3 * kFrame);
    EXPECT_EQ(Count("layer", "name", "ClearLayer"), clears + (c.clear ? 1 : 0))
        << c.x << "," << c.y;
    EXPECT_EQ(Count("layer", "name", "MissLayer"), misses + (c.clear ? 0 : 1)) << c.x << "," << c.y;
  }
}

TEST_F(AnswerButtonTest, ATapMarksTheSpotAndTheButtonDecides) {
  Enter(kClocks);
  EXPECT_FALSE(Part("AnswerButton")->ActiveSelf());
  Tap(PixelOnScreen(300, 300));
  EXPECT_TRUE(MarkerShown());
  EXPECT_TRUE(Part("AnswerButton")->ActiveSelf());
  // A better idea: the mark moves.
  Tap(PixelOnScreen(100, 500));
  EXPECT_NEAR(play->TapPixels().x, 100, 1e-3);
  EXPECT_NEAR(play->TapPixels().y, 500, 1e-3);
  Run(0.55);  // the shake is over
  EXPECT_NEAR(MarkerScreen().x, PixelOnScreen(100, 500).x, 1e-3);
  Run(5);
  EXPECT_EQ(Layers().LayerNanme(), "PlayLayer") << "no cut-in decides in this mode";
  TapNode("Layers/PlayLayer/AnswerButton");
  Run(PlayLayer::kOutcomeDelay + kFrame);
  EXPECT_GE(LayerTime("ClearLayer"), 0);
}

TEST_F(AnswerButtonTest, TheTapIsReadOnTheZoomedAndPannedPicture) {
  Enter(kClocks);
  // Zoom 2 about the view's middle, then drag the picture 100 units left.
  pinch->ZoomAbout({0, 0}, 2.f);
  Node* content = pinch->content;
  content->SetLocalPosition(content->LocalPosition() + Vec2{-100, 0});
  // The view's middle (screen 375, 1218 - 467.5) shows pixel (375 + 50, 467.5).
  Tap({375, 1218 - 467.5f});
  EXPECT_NEAR(play->TapPixels().x, 425, 1e-2);
  EXPECT_NEAR(play->TapPixels().y, 467.5, 1e-2);
  // 60 units right of it: 30 pixels further.
  Tap({435, 1218 - 467.5f});
  EXPECT_NEAR(play->TapPixels().x, 455, 1e-2);
}

}  // namespace
}  // namespace nz::test

namespace nz::test {
namespace {

// The zoom hint under the bar and the how-to panel say what zooms on this machine: fingers on a
// touch screen, the wheel on a desktop.
TEST_F(PuzzleTest, ZoomHintSaysWhatWorksOnTheDevice) {
  struct Case {
    bool touch;
    const char* hint;
    const char* howTo;  // words the how-to panel must hold
  };
  const Case cases[] = {
      {false, "ホイールで拡大・ドラッグで移動", "マウスのホイールで拡大"},
      {true, "2本の指で拡大・なぞって移動", "2本の指で広げると拡大"},
  };
  for (const Case& c : cases) {
    services->SetTouchScreen(c.touch);
    Layers().SetLayer("TopLayer");
    Step();
    Enter(kFootprint);
    Node* hint = Find("Layers/PlayLayer/Footer/SubGuide");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->GetComponent<Text>()->text, c.hint) << "touch " << c.touch;
    Node* body = Find("Layers/PlayLayer/Scroll View/panel/body");
    ASSERT_NE(body, nullptr);
    body->Parent()->Parent()->SetActive(true);
    EXPECT_NE(body->GetComponent<Text>()->text.find(c.howTo), std::string::npos)
        << "touch " << c.touch << ": " << body->GetComponent<Text>()->text;
    body->Parent()->Parent()->SetActive(false);
  }
}

}  // namespace
}  // namespace nz::test
