// The diagnosis screens: the cushion's ad moment by its counters, its yes and no, the
// confirmation with and without a video to be had, the verdict's buttons, the score's
// celebration, and the writer's way in from the command line.
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "../ads/ads_fixture.h"
#include "engine/scene.h"
#include "puzzle/diagnosis_layers.h"
#include "state/records.h"
#include "story/particles.h"

namespace nz::test {
namespace {

class DiagnosisTest : public AdsTest {
 protected:
  // New remote values in the middle of a run (both blocks), as a fresh content file gives.
  void SetStatus(const nlohmann::json& changes) {
    nlohmann::json content = FixtureContent();
    content["status"] = AdStatus(changes);
    content["status_android"] = AdStatus(changes);
    ASSERT_TRUE(RemoteDataManager::SaveMsgData(content.dump()));
  }
  CushionLayer& Cushion() { return *Layer<CushionLayer>("CushionLayer"); }
  ConfirmLayer& Confirm() { return *Layer<ConfirmLayer>("ConfirmLayer"); }
  ResultLayer& Result() { return *Layer<ResultLayer>("ResultLayer"); }
  ScoreLayer& Score() { return *Layer<ScoreLayer>("ScoreLayer"); }
  int Interstitials(double after) {
    return Ads("interstitial", "show", "", after) + Ads("interstitial", "not_ready", "", after);
  }
  int Rectangles(double after) {
    int n = 0;
    for (const char* slot : {"admob1", "admob2", "admob3", "adg"})
      n += Ads("rect", "show", slot, after) + Ads("rect", "not_ready", slot, after);
    return n;
  }
  int Warned(const std::string& msg) { return static_cast<int>(logs.Count(msg)); }
  LogCapture logs;
};

// One entry of the cushion screen for each way its ad moment can go. The counters start where
// the case puts them; the threshold is reached when the counter, one up, is at least it.
TEST_F(DiagnosisTest, CushionEntryTakesOneAdBranchByItsCounters) {
  enum Want { kInterstitial, kTrap, kNothing, kRectangle, kBanner };
  using J = nlohmann::json;
  struct Case {
    const char* name;
    int interstitialBefore, trapBefore;
    Want want;
    int interstitialAfter, trapAfter;
    J status;
  } cases[] = {
      {"rectangle", 0, 0, kRectangle, 1, 1, J{{"rectangle_on", 1}}},
      {"banner when rectangles are off", 5, 7, kBanner, 6, 8, J{{"rectangle_on", 0}}},
      {"trap at its threshold", 0, 2, kTrap, 1, 0,
       J{{"rectangle_on", 1}, {"trap_on", 1}, {"trap_count", 3}, {"trap_time", 1.5}}},
      {"trap past its threshold", 0, 9, kTrap, 1, 0,
       J{{"trap_on", 1}, {"trap_count", 3}, {"trap_time", 1.5}}},
      {"trap due with traps off: no ad at all", 0, 0, kNothing, 1, 0,
       J{{"rectangle_on", 1}, {"trap_on", 0}, {"trap_count", 1}}},
      {"one short of the interstitial", 1, 0, kRectangle, 2, 1,
       J{{"rectangle_on", 1}, {"interstitial_count", 3}}},
      // Last: the interstitial stays on screen for a while.
      {"interstitial before any trap", 2, 0, kInterstitial, 0, 0,
       J{{"rectangle_on", 1}, {"trap_on", 1}, {"trap_count", 1}, {"interstitial_count", 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetStatus(c.status);
    Enter("TopLayer");
    Record<AdCounters>(GM()).InterstitialCount = c.interstitialBefore;
    Record<AdCounters>(GM()).TrapCount = c.trapBefore;
    const double entry = Now();
    const double before = entry - kFrame / 2;  // trace times are rounded
    Layers().SetLayer("CushionLayer");
    EXPECT_EQ(Ads("banner", "hide", "max", before), 1) << "the banner goes on entry";
    EXPECT_EQ(Record<AdCounters>(GM()).InterstitialCount, c.interstitialAfter);
    EXPECT_EQ(Record<AdCounters>(GM()).TrapCount, c.trapAfter);
    EXPECT_EQ(Cushion()._openTrap, c.want == kTrap);
    EXPECT_EQ(Interstitials(before), c.want == kInterstitial ? 1 : 0);
    Node* ad = Cushion()._AD;
    ASSERT_NE(ad, nullptr);
    if (c.want == kInterstitial || c.want == kBanner) {
      EXPECT_FALSE(ad->ActiveSelf());
      EXPECT_EQ(Ads("banner", "show", "max", before), 1);
    }
    if (c.want == kRectangle) {
      EXPECT_TRUE(ad->ActiveSelf()) << "the frame at once";
      // The rectangle itself 0.6 s later: not in the 35th frame, in the 36th.
      RunTo(entry + 35 * kFrame);
      EXPECT_EQ(Rectangles(before), 0);
      Step();
      EXPECT_EQ(Rectangles(before), 1);
      EXPECT_EQ(Ads("banner", "show", "max", before), 0);
    }
    if (c.want == kTrap) {
      RunTo(entry + 89 * kFrame);
      EXPECT_FALSE(Cushion()._trapBg->ActiveSelf());
      const int bannerHides = Ads("banner", "hide", "max", before);
      Step();
      EXPECT_TRUE(Cushion()._trapBg->ActiveSelf()) << "1.5 s after the entry";
      EXPECT_EQ(Ads("banner", "hide", "max", before), bannerHides + 1)
          << "the banner goes under the trap";
      EXPECT_EQ(Ads("trap_panel", "show", "CushionLayer", before), 1);
      EXPECT_EQ(Ads("trap", "show", "", before) + Ads("trap", "not_ready", "", before), 1);
      // No close delay here: the close works in the frame the panel came up after.
      Tap("Layers/CushionLayer/Trap/btn_close");
      EXPECT_FALSE(Cushion()._trapBg->ActiveSelf());
      EXPECT_FALSE(Cushion()._openTrap);
      EXPECT_GE(Ads("trap", "hide", "", before), 1);
      EXPECT_EQ(Ads("banner", "show", "max", before), 1) << "the banner is back";
    }
    RunFor(1.0);
    if (c.want != kRectangle) {
      EXPECT_EQ(Rectangles(before), 0);
    }
    if (c.want == kNothing) {
      EXPECT_FALSE(Cushion()._trapBg->ActiveSelf());
      EXPECT_EQ(Ads("banner", "show", "max", before), 0);
    }
  }
}

// Leaving while the trap is still to come: it never turns up over the next screen.
TEST_F(DiagnosisTest, CushionTrapDueWhenLeftNeverShows) {
  SetStatus({{"trap_on", 1}, {"trap_count", 1}, {"trap_time", 1.0}});
  const double before = Now();
  Enter("CushionLayer");
  ASSERT_TRUE(Cushion()._openTrap);
  const double left = Tap("Layers/CushionLayer/btn_list") - kFrame / 2;
  // The list takes the rectangles away and brings the banner back.
  EXPECT_GE(Ads("rect", "hide", "", left), 1);
  EXPECT_EQ(Ads("banner", "show", "max", left), 1);
  EXPECT_TRUE(RunUntil([&] { return LayerName() == "StageSelectLayer"; }, 1.0));
  RunFor(2.0);
  EXPECT_EQ(Ads("trap_panel", "show", "", before), 0);
  EXPECT_FALSE(Cushion()._openTrap);
}

// Yes moves to the next question, or after the last one (at most ten) to the confirmation.
TEST_F(DiagnosisTest, CushionYesCountsQuestionsUpToTheConfirmation) {
  constexpr const char* kNoSummary = "### ChangeLayer: no layer named \"ShindanSummaryPlayLayer\"";
  struct Case {
    int stages, section;
    int wantSection;
    bool confirm;
  } cases[] = {
      {3, 0, 1, false}, {3, 1, 2, false}, {3, 2, 0, true}, {20, 8, 9, false},
      {20, 9, 0, true}, {10, 9, 0, true}, {0, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stages << " stages, question " << c.section + 1);
    SetStatus({{"stage_count", c.stages}});
    Enter("CushionLayer");
    RunFor(0.5);
    Record<StoryPlace>(GM()).CurrentSection = c.section;
    const int clicks = Count("se", "id", "btn_click");
    const int warned = Warned(kNoSummary);
    const double pressed = Tap("Layers/CushionLayer/btn_yes");
    Tap("Layers/CushionLayer/btn_yes");  // a second, quick tap answers nothing more
    EXPECT_EQ(Count("se", "id", "btn_click"), clicks + 2);
    EXPECT_EQ(Record<StoryPlace>(GM()).CurrentSection, c.wantSection);
    if (c.confirm) {
      // The confirmation is asked for 0.2 s after the tap and lands in the fade's next frame.
      RunTo(pressed + 12 * kFrame);
      EXPECT_EQ(LayerName(), "CushionLayer");
      ASSERT_TRUE(RunUntil([&] { return LayerName() == "ConfirmLayer"; }, 2 * kFrame));
      EXPECT_NEAR(LastTime("layer", "name", "ConfirmLayer") - pressed, 0.2 + kFrame, 1e-3);
      EXPECT_EQ(Count("se", "id", "kettei", pressed), 1) << "the confirmation's own sound";
      Step();
    } else {
      RunTo(pressed + 17 * kFrame);
      EXPECT_EQ(Warned(kNoSummary), warned);
      Step();
      EXPECT_EQ(Warned(kNoSummary), warned + 1) << "0.3 s after the tap, once";
      RunFor(0.5);
      EXPECT_EQ(Warned(kNoSummary), warned + 1);
      EXPECT_EQ(LayerName(), "CushionLayer") << "no screen of that name: the cushion stays";
    }
    Enter("TopLayer");
    Record<StoryPlace>(GM()).CurrentSection = 0;
  }
}

// No leaves without counting; neither answer works while a trap is due or up, nor does next.
TEST_F(DiagnosisTest, CushionNoAndTheTrapLock) {
  constexpr const char* kNoSummary = "### ChangeLayer: no layer named \"ShindanSummaryPlayLayer\"";
  SetStatus({{"stage_count", 5}, {"trap_on", 1}, {"trap_count", 2}, {"trap_time", 1.0}});
  Enter("CushionLayer");  // trap counter 1 of 2: no trap this time
  ASSERT_FALSE(Cushion()._openTrap);
  const double pressed = Tap("Layers/CushionLayer/btn_no");
  EXPECT_EQ(Record<StoryPlace>(GM()).CurrentSection, 0) << "no does not count a question";
  RunTo(pressed + 17 * kFrame);
  EXPECT_EQ(Warned(kNoSummary), 0);
  Step();
  EXPECT_EQ(Warned(kNoSummary), 1);

  Enter("TopLayer");
  Enter("CushionLayer");  // 2 of 2: the trap falls due
  ASSERT_TRUE(Cushion()._openTrap);
  const double locked = Now();
  const int clicks = Count("se", "id", "btn_click");
  Tap("Layers/CushionLayer/btn_yes");
  Tap("Layers/CushionLayer/btn_no");
  Tap("Layers/CushionLayer/btn_next");
  EXPECT_EQ(Count("se", "id", "btn_click"), clicks + 3) << "each press still sounds";
  EXPECT_EQ(Record<StoryPlace>(GM()).CurrentSection, 0);
  EXPECT_EQ(Ads("banner", "show", "max", locked), 0) << "next did nothing";
  RunFor(1.0);
  ASSERT_TRUE(Cushion()._trapBg->ActiveSelf());
  Tap("Layers/CushionLayer/btn_yes");  // the panel covers the screen: the tap is its own
  EXPECT_EQ(Record<StoryPlace>(GM()).CurrentSection, 0);
  const double opened = Tap("Layers/CushionLayer/Trap/btn_close") + kFrame / 2;
  Tap("Layers/CushionLayer/btn_next");
  EXPECT_GE(Ads("rect", "hide", "", opened), 1) << "next takes the rectangles away";
  EXPECT_EQ(Ads("banner", "show", "max", opened), 1);
  Tap("Layers/CushionLayer/btn_yes");
  EXPECT_EQ(Record<StoryPlace>(GM()).CurrentSection, 1);
  RunFor(0.5);
  EXPECT_EQ(Warned(kNoSummary), 2);
}

// The verdict straight away: the result screen offers its next step.
TEST_F(DiagnosisTest, ConfirmResultOpensTheVerdictWithItsButtons) {
  Enter("ConfirmLayer");
  EXPECT_EQ(Count("se", "id", "kettei"), 1) << "the entry's sound";
  Result()._showNextStageButton = false;
  const double pressed = Tap("Layers/ConfirmLayer/btn_result");
  EXPECT_EQ(Count("se", "id", "kettei"), 2);
  EXPECT_TRUE(Result()._showNextStageButton);
  EXPECT_GE(Ads("rect", "hide", "", pressed - kFrame), 1);
  EXPECT_EQ(Ads("banner", "show", "max", pressed - kFrame), 1);
  ASSERT_TRUE(RunUntil([&] { return LayerName() == "ResultLayer"; }, 0.5));
  EXPECT_TRUE(Result()._listButton->ActiveSelf());
  EXPECT_FALSE(Result()._closeButton->ActiveSelf());
}

// A video is ready (every request fills): it starts 0.5 s after the press and, watched
// through, opens the verdict.
TEST_F(DiagnosisTest, ConfirmMovieWithAVideoReady) {
  Enter("ConfirmLayer");
  RunFor(0.5);
  ASSERT_TRUE(Max().IsRewardedMovieReady());
  const double pressed = Tap("Layers/ConfirmLayer/btn_movie");
  Tap("Layers/ConfirmLayer/btn_movie");  // a second press in the half second adds nothing
  EXPECT_EQ(Count("se", "id", "btn_click"), 2);
  RunTo(pressed + 29 * kFrame);
  EXPECT_EQ(Ads("rewarded", "show", "max"), 0);
  Step();
  EXPECT_EQ(Ads("rewarded", "show", "max"), 1) << "0.5 s after the press";
  EXPECT_EQ(LayerName(), "ConfirmLayer") << "the verdict waits for the video";
  services->QueueAdOutcome("reward");
  ASSERT_TRUE(RunUntil([&] { return LayerName() == "ResultLayer"; }, 8.0));
  EXPECT_EQ(Warned("### Shindan Result Completed"), 1);
  EXPECT_EQ(Ads("rewarded", "show", "max"), 1);
}

class DiagnosisNoFill : public DiagnosisTest {
 protected:
  double Fill() const override { return 0.0; }
};

// No video to be had: the verdict at once, no video asked for, nothing logged as watched.
TEST_F(DiagnosisNoFill, ConfirmMovieWithoutAVideoShowsTheVerdictAtOnce) {
  Enter("ConfirmLayer");
  ASSERT_FALSE(Max().IsRewardedMovieReady());
  Result()._showNextStageButton = false;
  const double pressed = Tap("Layers/ConfirmLayer/btn_movie");
  ASSERT_TRUE(RunUntil([&] { return LayerName() == "ResultLayer"; }, 2 * kFrame));
  EXPECT_NEAR(FirstTime("layer", "name", "ResultLayer") - pressed, kFrame, 1e-3);
  EXPECT_EQ(Ads("rewarded", "show", "max") + Ads("rewarded", "not_ready", "max"), 0);
  EXPECT_EQ(Warned("### Shindan Result Completed"), 0);
  EXPECT_TRUE(Result()._closeButton->ActiveSelf()) << "the movie way sets no next step";
  EXPECT_FALSE(Result()._listButton->ActiveSelf());
}

// The verdict's buttons by the way in and by whether the case was passed.
TEST_F(DiagnosisTest, ResultButtonsByIsPass) {
  struct Case {
    bool showNext, pass;
    bool list, next, retry, close;
  } cases[] = {
      {true, true, true, true, false, false},
      {true, false, true, false, true, false},
      {false, true, false, false, false, true},
      {false, false, false, false, false, true},
  };
  ResultLayer& r = Result();
  ASSERT_NE(r._scroll, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "next step " << c.showNext << ", passed " << c.pass);
    r._showNextStageButton = c.showNext;
    Record<Progress>(GM()).IsPass = c.pass;
    r._scroll->SetNormalizedPosition({0.f, 0.f});
    Enter("ResultLayer");
    EXPECT_EQ(r._listButton->ActiveSelf(), c.list);
    EXPECT_EQ(r._nextButton->ActiveSelf(), c.next);
    EXPECT_EQ(r._retryButton->ActiveSelf(), c.retry);
    EXPECT_EQ(r._closeButton->ActiveSelf(), c.close);
    EXPECT_NEAR(r._scroll->NormalizedPosition().y, 1.f, 1e-4) << "the explanation at its top";
  }
}

// Retry: the puzzle screen is prepared 0.1 s after the press and entered 0.1 s after that;
// list and close lead to the section list; next only sounds.
TEST_F(DiagnosisTest, ResultRetryListCloseAndNext) {
  ResultLayer& r = Result();
  r._showNextStageButton = true;
  Record<Progress>(GM()).IsPass = false;
  Enter("ResultLayer");
  const double pressed = Tap("Layers/ResultLayer/ButtonBox/btn_retry");
  EXPECT_EQ(Count("se", "id", "kettei"), 1);
  RunTo(pressed + 11 * kFrame);
  EXPECT_EQ(LayerName(), "ResultLayer");
  Step();
  EXPECT_EQ(LayerName(), "PlayLayer") << "0.2 s after the press, at once";
  EXPECT_NEAR(LastTime("layer", "name", "PlayLayer") - pressed, 0.2, 1e-3);

  for (const char* button : {"btn_list", "btn_close"}) {
    SCOPED_TRACE(button);
    r._showNextStageButton = std::string(button) == "btn_list";
    Enter("ResultLayer");
    Tap(std::string("Layers/ResultLayer/ButtonBox/") + button);
    EXPECT_TRUE(RunUntil([&] { return LayerName() == "StageSelectLayer"; }, 0.5));
  }

  r._showNextStageButton = true;
  Record<Progress>(GM()).IsPass = true;
  Enter("ResultLayer");
  r._onClicked = true;
  const int sounds = Count("se", "id", "kettei");
  Tap("Layers/ResultLayer/ButtonBox/btn_next");
  EXPECT_EQ(Count("se", "id", "kettei"), sounds + 1);
  EXPECT_FALSE(r._onClicked);
  RunFor(0.5);
  EXPECT_EQ(LayerName(), "ResultLayer");
}

int PlayingClear() {
  int n = 0;
  if (ParticleManager* pm = ParticleManager::Instance())
    for (ParticleSystem* ps : pm->Playing())
      if (ps && ps->settings.name == "clear") ++n;
  return n;
}

// The score screen sounds on entry, celebrates 0.1 s later, and its next puts the marks out.
TEST_F(DiagnosisTest, ScoreParticleAndMarks) {
  ScoreLayer& s = Score();
  ASSERT_TRUE(s._useScore);
  ASSERT_TRUE(s._useParticle);
  ASSERT_NE(s._scoreText, nullptr);
  ASSERT_NE(s._explaneText, nullptr);
  ASSERT_EQ(s._scoreIconList.size(), 3u);
  for (int visit = 0; visit < 2; ++visit) {
    SCOPED_TRACE(testing::Message() << "visit " << visit + 1);
    const double entry = Now();
    const double before = entry - kFrame / 2;
    Layers().SetLayer("ScoreLayer");
    EXPECT_EQ(Count("se", "id", "stage_clear", before), 1);
    for (Image* icon : s._scoreIconList) {
      ASSERT_NE(icon->sprite, nullptr);
      EXPECT_EQ(icon->sprite->path, "ui/score_on");
    }
    RunTo(entry + 5 * kFrame);
    EXPECT_EQ(PlayingClear(), 0);
    Step();
    EXPECT_EQ(PlayingClear(), 1) << "0.1 s after the entry";
    // Over the middle of the score, two world units up: not at the screen's origin.
    for (ParticleSystem* ps : ParticleManager::Instance()->Playing())
      if (ps && ps->settings.name == "clear") {
        const Rect r = ps->GetNode()->CanvasRect();
        EXPECT_NEAR(r.x + r.w / 2, 0.f, 0.5f);
        EXPECT_NEAR(r.y + r.h / 2, 2.f * ParticleManager::kWorldUnit, 0.5f);
      }
    Tap("Layers/ScoreLayer/btn_next");
    for (Image* icon : s._scoreIconList) {
      ASSERT_NE(icon->sprite, nullptr);
      EXPECT_EQ(icon->sprite->path, "ui/score_off");
    }
    EXPECT_EQ(LayerName(), "ScoreLayer");
    RunFor(3.0);
  }
}

// The writer's way in: the real command, headless, straight to each diagnosis screen; a name
// that is no screen is refused.
TEST(DiagnosisPreview, ScreenOptionEntersTheScreenAfterTheTitle) {
  TempDir dir;
  const std::string bin = std::string(NZ_BINARY_DIR) + "/nazotoki";
  for (const char* screen : {"CushionLayer", "ConfirmLayer", "ResultLayer", "ScoreLayer"}) {
    SCOPED_TRACE(screen);
    const std::string trace = dir / (std::string(screen) + ".jsonl");
    const std::string cmd = bin + " --headless --run-for 4 --data-dir " + dir.Path() +
                            " --screen " + screen + " --trace " + trace + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(trace);
    std::string line;
    std::vector<std::string> layers;
    while (std::getline(in, line)) {
      auto e = nlohmann::json::parse(line, nullptr, false);
      if (e.is_object() && e.value("ev", "") == "layer") layers.push_back(e.value("name", ""));
    }
    ASSERT_FALSE(layers.empty());
    EXPECT_EQ(layers.back(), screen);
    EXPECT_NE(std::find(layers.begin(), layers.end(), "TopLayer"), layers.end())
        << "the title comes first";
  }
  const std::string bad = bin + " --headless --run-for 1 --data-dir " + dir.Path() +
                          " --screen NoSuchLayer >/dev/null 2>&1";
  int rc = std::system(bad.c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 2);
}

}  // namespace
}  // namespace nz::test
