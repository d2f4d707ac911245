// The ad moments of the screens: traps with their locks and close delay, rectangles counted
// across the outcome screens, the interstitials of the retry, answer, ending and header moments,
// the rewarded answer, and the review prompt between questions.
#include "ads_fixture.h"
#include "engine/scene.h"
#include "state/records.h"
#include "ui/dialog.h"

namespace nz::test {
namespace {

double PanelShownAt(const GameHarness& g, const std::string& screen) {
  double t = -1;
  for (auto& e : g.Events("ad"))
    if (e.value("kind", "") == "trap_panel" && e.value("action", "") == "show" &&
        e.value("slot", "") == screen)
      t = e.value("t", -1.0);
  return t;
}

class TrapEveryTime : public AdsTest {
 protected:
  nlohmann::json Status() const override {
    return AdStatus({{"trap_on", 1}, {"trap_count", 1}, {"trap_count_2nd", 1}, {"trap_time", 1.5},
                     {"rectangle_on", 1}});
  }
};

// The clear screen: the next button is dead from the entry until the trap, shown 1.5 s after
// the entry, has been closed; the close works from the 31st frame of the trap on (30 frames of
// 0.5 s pass first).
TEST_F(TrapEveryTime, ClearScreenLockAndCloseDelayToTheFrame) {
  const double entry = Now();
  Enter("ClearLayer");
  auto* clear = Layer<ClearLayer>("ClearLayer");
  ASSERT_NE(clear, nullptr);
  ASSERT_NE(clear->_ads._trapBg, nullptr);
  EXPECT_EQ(Ads("rect", "show"), 0) << "a trap is due: no rectangle";
  RunTo(entry + 1.0);
  Tap("Layers/ClearLayer/btn_next");
  EXPECT_EQ(Count("se", "id", "kettei"), 0) << "locked while the trap is due";
  ASSERT_TRUE(RunUntil([&] { return clear->_ads._trapBg->ActiveSelf(); }, 1.0));
  const double shown = Now();
  EXPECT_NEAR(shown - entry, 1.5, 1e-6);
  EXPECT_NEAR(PanelShownAt(*this, "ClearLayer"), shown, 1e-4) << "in the trace";
  EXPECT_EQ(Ads("trap", "show") + Ads("trap", "not_ready"), 1) << "one trap source drawn";
  EXPECT_EQ(Ads("banner", "hide", "max", shown - 1e-3), 1) << "the trap hides the banner";

  // A click in the 30th frame after the trap came up is too early; one in the 31st closes it
  // (two fingers, so the second can go down in the frame the first comes up).
  Vec2 close = Input::NodeCenterOnScreen(Find("Layers/ClearLayer/Trap/btn_close"));
  RunTo(shown + 28 * kFrame);
  scene->GetInput().PointerDown(0, close);
  Step();
  scene->GetInput().PointerUp(0, close);
  scene->GetInput().PointerDown(1, close);
  Step();
  EXPECT_NEAR(Now() - shown, 30 * kFrame, 1e-6);
  EXPECT_TRUE(clear->_ads._trapBg->ActiveSelf()) << "not yet closable";
  scene->GetInput().PointerUp(1, close);
  Step();
  EXPECT_NEAR(Now() - shown, 31 * kFrame, 1e-6);
  EXPECT_FALSE(clear->_ads._trapBg->ActiveSelf());
  EXPECT_EQ(Ads("banner", "show", "max", shown + 30.5 * kFrame), 1) << "the banner is back";
  Tap("Layers/ClearLayer/btn_next");
  EXPECT_EQ(Count("se", "id", "kettei"), 1);
  EXPECT_TRUE(RunUntil([&] { return LayerName() == "NextLayer"; }, 1.0));
}

// The miss screen's trap has no close delay, and its next button works once the trap is up.
TEST_F(TrapEveryTime, MissScreenTrapClosesAtOnceAndUnlocksWhenShown) {
  auto* miss = Layer<MissLayer>("MissLayer");
  ASSERT_NE(miss, nullptr);
  Enter("MissLayer");
  RunFor(1.0);
  Tap("Layers/MissLayer/btn_next");
  EXPECT_EQ(LayerName(), "MissLayer") << "locked while the trap is due";
  ASSERT_TRUE(RunUntil([&] { return miss->_ads._trapBg->ActiveSelf(); }, 1.0));
  Tap("Layers/MissLayer/Trap/btn_close");  // two frames after it came up
  EXPECT_FALSE(miss->_ads._trapBg->ActiveSelf());

  // Again, now leaving by the next button with the trap still up: it goes with the screen.
  Enter("ClearLayer");
  Enter("MissLayer");
  ASSERT_TRUE(RunUntil([&] { return miss->_ads._trapBg->ActiveSelf(); }, 2.0));
  const double left = Now();
  Tap("Layers/MissLayer/btn_next");
  EXPECT_TRUE(RunUntil([&] { return LayerName() == "RetryLayer"; }, 1.0));
  RunFor(0.5);
  EXPECT_FALSE(miss->_ads._trapBg->ActiveSelf());
  EXPECT_GE(Ads("trap", "hide", "", left), 1) << "no trap rectangle left over the retry screen";
}

// An ending's next button waits for its trap's close, which itself waits 0.5 s.
TEST_F(TrapEveryTime, EndingNextWaitsForTheClose) {
  Record<StoryPlace>(GM()).CurrentTalk = 5;  // the clear talk
  Enter("GoodClearLayer");
  auto* good = Layer<GoodClearLayer>("GoodClearLayer");
  ASSERT_NE(good, nullptr);
  RunFor(1.0);
  good->OnPointerClickBtnNext();
  EXPECT_EQ(LayerName(), "GoodClearLayer");
  ASSERT_TRUE(RunUntil([&] { return good->_ads._trapBg->ActiveSelf(); }, 1.0));
  good->OnPointerBtnTrapClose();
  EXPECT_TRUE(good->_ads._trapBg->ActiveSelf()) << "the close waits 0.5 s";
  good->OnPointerClickBtnNext();
  EXPECT_EQ(LayerName(), "GoodClearLayer");
  RunFor(0.5);
  good->OnPointerBtnTrapClose();
  EXPECT_FALSE(good->_ads._trapBg->ActiveSelf());
  good->OnPointerClickBtnNext();
  EXPECT_EQ(LayerName(), "NovelLayer");
}

class TrapEveryThird : public AdsTest {
 protected:
  nlohmann::json Status() const override {
    return AdStatus({{"trap_on", 1}, {"trap_count", 3}, {"rectangle_on", 1}});
  }
};

// Clear and miss screens count together: rectangle, rectangle, trap, rectangle.
TEST_F(TrapEveryThird, OutcomeScreensShareTheTrapCounter) {
  const char* screens[] = {"ClearLayer", "MissLayer", "ClearLayer", "MissLayer"};
  const bool trap[] = {false, false, true, false};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(testing::Message() << "entry " << i + 1 << " " << screens[i]);
    const double at = Now();
    Enter(screens[i]);
    int rects = 0;
    for (const char* slot : {"admob1", "admob2", "admob3", "adg"})
      rects += Ads("rect", "show", slot, at) + Ads("rect", "not_ready", slot, at);
    EXPECT_EQ(rects, trap[i] ? 0 : 1);
    RunFor(2.0);
    EXPECT_EQ(Ads("trap_panel", "show", "", at), trap[i] ? 1 : 0);
    Enter("NextLayer");
  }
  EXPECT_EQ(Record<AdCounters>(GM()).TrapCount, 1);
}

class TrapsOff : public AdsTest {
 protected:
  nlohmann::json Status() const override {
    return AdStatus({{"trap_on", 0}, {"trap_count", 1}, {"rectangle_on", 1}});
  }
};

TEST_F(TrapsOff, AtTheThresholdNothingIsPlacedAndNextWorks) {
  const double at = Now();
  Enter("ClearLayer");
  RunFor(2.0);
  EXPECT_EQ(Ads("rect", "show", "", at) + Ads("rect", "not_ready", "", at), 0);
  EXPECT_EQ(Ads("trap_panel", "show", "", at), 0);
  EXPECT_EQ(Ads("banner", "show", "", at), 0);
  Tap("Layers/ClearLayer/btn_next");
  EXPECT_TRUE(RunUntil([&] { return LayerName() == "NextLayer"; }, 1.0));
}

class EveryOtherInterstitial : public AdsTest {
 protected:
  nlohmann::json Status() const override {
    return AdStatus({{"interstitial_count", 2}, {"interstitial_count_2nd", 2}, {"rectangle_on", 1}});
  }
};

// Retry and answer screens count together; the retry buttons wait 0.5 s for the rectangle on
// an entry without an interstitial, and an interstitial covers the screen until it is over.
TEST_F(EveryOtherInterstitial, RetryAndAnswerScreensAlternate) {
  auto* retry = Layer<RetryLayer>("RetryLayer");
  ASSERT_NE(retry, nullptr);
  Enter("RetryLayer");  // 1: a rectangle, 0.5 s later
  EXPECT_FALSE(retry->_isShownRectangle);
  Frames(FramesIn(0.5) - 2);
  EXPECT_FALSE(retry->_isShownRectangle);
  Frames(1);
  EXPECT_TRUE(retry->_isShownRectangle) << "30 frames after the entry";
  EXPECT_EQ(Ads("interstitial", "show"), 0);

  const double next = Now();
  Enter("NextLayer");  // 2: the interstitial
  EXPECT_EQ(Ads("interstitial", "show", "max", next - 1e-3), 1);
  EXPECT_EQ(Shown("Interstitial"), 1);
  Tap("Layers/NextLayer/btn_next");
  EXPECT_EQ(LayerName(), "NextLayer") << "the ad takes the tap";
  ASSERT_TRUE(RunUntil([&] { return Ads("interstitial", "dismissed") == 1; }, 6.0));
  EXPECT_NEAR(LastAd("interstitial", "dismissed") - next, 5.0, 2 * kFrame);
  GM().HideRectangle();  // as the clear screen does before the answer
  Tap("Layers/NextLayer/btn_next");
  EXPECT_EQ(LayerName(), "NovelLayer");

  RunFor(1.0);          // the next interstitial loaded
  Enter("RetryLayer");  // 3: a rectangle again
  EXPECT_FALSE(retry->_isShownRectangle);
  const double fourth = Now();
  Enter("RetryLayer");  // 4: an interstitial, buttons live at once
  EXPECT_TRUE(retry->_isShownRectangle);
  EXPECT_EQ(Ads("interstitial", "show", "max", fourth - 1e-3), 1);
}

// The ending's second press goes through the interstitial; the story goes on once it is over.
TEST_F(EveryOtherInterstitial, EndingContinuesAfterTheInterstitial) {
  auto* good = Layer<GoodClearLayer>("GoodClearLayer");
  ASSERT_NE(good, nullptr);
  Record<StoryPlace>(GM()).CurrentTalk = 5;
  Enter("GoodClearLayer");
  good->OnPointerClickBtnNext();
  EXPECT_EQ(LayerName(), "NovelLayer") << "first press: at once";
  Record<StoryPlace>(GM()).CurrentTalk = 5;
  Enter("GoodClearLayer");
  const double press = Now();
  good->OnPointerClickBtnNext();
  EXPECT_EQ(LayerName(), "GoodClearLayer");
  EXPECT_EQ(Record<AdCounters>(GM()).InterstitialTrigger, "good");
  ASSERT_TRUE(RunUntil([&] { return LayerName() == "NovelLayer"; }, 6.0));
  EXPECT_NEAR(Now() - press, 5.0, 2 * kFrame);
  EXPECT_EQ(Record<AdCounters>(GM()).InterstitialTrigger, "");
  // A later interstitial sends no screen on.
  RunFor(1.0);  // the next one loaded
  Enter("NextLayer");  // counted: 1
  Enter("NextLayer");  // 2: shown
  ASSERT_TRUE(RunUntil([&] { return Ads("interstitial", "dismissed") == 2; }, 6.0));
  EXPECT_EQ(LayerName(), "NextLayer");
}

class NothingFills : public EveryOtherInterstitial {
 protected:
  double Fill() const override { return 0.0; }
};

// With no interstitial to be had the continue press goes on at once and leaves no request
// standing (which would otherwise send an ending screen on at some unrelated later dismissal).
TEST_F(NothingFills, EndingGoesOnWithoutAnInterstitial) {
  auto* bad = Layer<BadEndLayer>("BadEndLayer");
  ASSERT_NE(bad, nullptr);
  for (int press = 1; press <= 2; ++press) {
    SCOPED_TRACE(press);
    Record<StoryPlace>(GM()).CurrentTalk = 1;
    Enter("BadEndLayer");
    bad->OnPointerClickBtnNext();
    EXPECT_EQ(LayerName(), "NovelLayer");
    EXPECT_EQ(Record<AdCounters>(GM()).InterstitialTrigger, "");
  }
  EXPECT_EQ(Ads("interstitial", "not_ready"), 1);
}

class HeaderEverySecond : public AdsTest {
 protected:
  nlohmann::json Status() const override { return AdStatus({{"interstitial_count", 2}}); }
  double Fill() const override { return 0.0; }
};

// The list button counts without going back to 0: from the 2nd press on, every press asks.
TEST_F(HeaderEverySecond, ListButtonAsksFromTheSecondPressOn) {
  auto* header = scene->FindComponent<Header>();
  ASSERT_NE(header, nullptr);
  const int want[] = {0, 0, 1, 2, 3};
  for (int press = 0; press < 5; ++press) {
    if (press) header->OnPointerClickBtnList();
    EXPECT_EQ(Ads("interstitial", "not_ready"), want[press]) << "after " << press << " presses";
    Step();
  }
  EXPECT_EQ(Record<AdCounters>(GM()).InterstitialCount, 4);
}

class Rewarded : public AdsTest {
 protected:
  nlohmann::json Status() const override { return AdStatus({}); }
  void AskForTheAnswer() {
    Enter("RetryLayer");
    services->QueueDialogAnswer(DialogAnswer::Yes);
    Tap("Layers/RetryLayer/btn_answer");
  }
  // Times the pay-out ran: it leads to the clear screen.
  int Skips() { return Count("layer", "name", "ClearLayer"); }
};

// Watched to the end: paid once (though both the reward and the dismissal arrive), the music
// paused while it plays and resumed twice, two loads asked for.
TEST_F(Rewarded, WatchedToTheEndPaysOnce) {
  AskForTheAnswer();
  ASSERT_TRUE(RunUntil([&] { return Ads("rewarded", "show") == 1; }, 1.0));
  const double shown = LastAd("rewarded", "show");
  const int loadsBefore = Ads("rewarded", "load");
  const int resumesBefore = static_cast<int>(Events("bgm_resume").size());
  EXPECT_EQ(Events("bgm_pause").empty(), false);
  ASSERT_TRUE(RunUntil([&] { return Ads("rewarded", "dismissed") == 1; }, 7.0));
  EXPECT_NEAR(LastAd("rewarded", "reward") - shown, 6.0, 2 * kFrame);
  EXPECT_EQ(Ads("rewarded", "reward"), 1);
  EXPECT_EQ(Ads("rewarded", "load") - loadsBefore, 2);
  EXPECT_EQ(static_cast<int>(Events("bgm_resume").size()) - resumesBefore, 2);
  RunFor(1.0);
  EXPECT_EQ(Skips(), 1) << "the pay-out ran once";
  EXPECT_EQ(LayerName(), "ClearLayer");
}

// Closed early: no pay-out, the retry screen stays.
TEST_F(Rewarded, ClosedEarlyPaysNothing) {
  services->QueueAdOutcome("close");
  AskForTheAnswer();
  ASSERT_TRUE(RunUntil([&] { return Ads("rewarded", "dismissed") == 1; }, 3.0));
  RunFor(0.5);
  EXPECT_EQ(Ads("rewarded", "reward"), 0);
  EXPECT_EQ(Skips(), 0);
  EXPECT_EQ(LayerName(), "RetryLayer");
}

// Failed to display, or none loaded: the music plays on, the player hears why, and the answer
// is not given (a video pays for it); the retry still works.
TEST_F(Rewarded, NoVideoTellsThePlayerAndKeepsTheRetry) {
  services->QueueAdOutcome("fail");
  AskForTheAnswer();
  ASSERT_TRUE(RunUntil([&] { return Count("notice", "text", ads::kNoVideoNotice) == 1; }, 2.0));
  EXPECT_EQ(Events("bgm_pause").size(), Events("bgm_resume").size());
  RunFor(1.0);
  EXPECT_EQ(Skips(), 0);
  EXPECT_EQ(LayerName(), "RetryLayer");
  Tap("Layers/RetryLayer/btn_retry");
  EXPECT_TRUE(RunUntil([&] { return LayerName() == "PlayLayer"; }, 1.0));
}

class RewardedNeverFills : public Rewarded {
 protected:
  double Fill() const override { return 0.0; }
};

TEST_F(RewardedNeverFills, NoAnswerWithoutAVideo) {
  AskForTheAnswer();
  ASSERT_TRUE(RunUntil([&] { return Count("notice", "text", ads::kNoVideoNotice) == 1; }, 2.0));
  RunFor(1.0);
  EXPECT_EQ(Ads("rewarded", "not_ready"), 1);
  EXPECT_EQ(Skips(), 0);
  EXPECT_EQ(LayerName(), "RetryLayer");
}

class ReviewEveryFourth : public AdsTest {
 protected:
  nlohmann::json Status() const override { return AdStatus({{"review_count", 3}}); }
};

// With a review threshold of 3, the 4th, 8th and 12th run of the question display asks for the
// review instead (the run its buttons start shows the question).
TEST_F(ReviewEveryFourth, EveryFourthRunAsksForTheReview) {
  Record<StoryPlace>(GM()).CurrentTalk = kFootprint;
  Layers().PreInitialize("PlayLayer");
  Enter("PlayLayer");
  Step();
  auto* play = Layer<PlayLayer>("PlayLayer");
  ASSERT_NE(play, nullptr);
  // Each run of the display, its dialog then put away; the run after a review prompt stands
  // for the prompt's button.
  std::string runs;
  int questions = 0, reviews = 0;
  UIManager* ui = UIManager::Instance();
  while (runs.size() < 12) {
    play->DoCloseQuestion();
    play->ShowQuestion();
    int q = Count("dialog_show", "name", "QuestionDialog");
    int r = Count("dialog_show", "name", "ReviewDialog");
    runs += q > questions ? 'Q' : r > reviews ? 'R' : '?';
    questions = q;
    reviews = r;
    RunFor(0.6);
    ui->HideDialog(r > 0 && runs.back() == 'R' ? "ReviewDialog" : "QuestionDialog");
    RunFor(0.6);
  }
  EXPECT_EQ(runs, "QQQRQQQRQQQR");
}

}  // namespace
}  // namespace nz::test
