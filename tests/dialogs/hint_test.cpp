// Hints under their cover, the questionnaire that may pay for one, and the review dialog's two
// events.
#include <algorithm>
#include <functional>
#include <set>

#include "dialogs_fixture.h"
#include "engine/scene.h"
#include "puzzle/hint_dialog.h"
#include "puzzle/play_ads.h"
#include "puzzle/play_dialogs.h"
#include "puzzle/play_layer.h"
#include "puzzle/qanda_dialog.h"
#include "state/pref_keys.h"
#include "state/records.h"
#include "ui/settings_data.h"

namespace nz::test {
namespace {

using J = nlohmann::json;

// The ad side as the hint sees it: every call noted; a rewarded video earns its reward when
// the test says so.
class FakeAds : public IPlayAds {
 public:
  void ShowRewardedAd(Component&, std::function<void()> f) override {
    reward = std::move(f);
    ++videos;
    if (earns && reward) reward();
  }
  void HideBanner() override { calls.push_back("HideBanner"); }
  void ShowBanner() override { calls.push_back("ShowBanner"); }
  void SetResumeCallback(std::function<void()> f) override { resume = std::move(f); }
  void HideRectangle() override { calls.push_back("HideRectangle"); }
  void HideTrapRectangle() override { calls.push_back("HideTrapRectangle"); }
  void ShowRectangle(int position) override {
    calls.push_back("ShowRectangle" + std::to_string(position));
  }
  bool ShowTrapRectangle() override {
    calls.push_back("ShowTrapRectangle");
    return true;
  }
  int Count(const std::string& c) const { return static_cast<int>(std::count(calls.begin(), calls.end(), c)); }

  std::function<void()> reward, resume;
  bool earns = false;
  int videos = 0;
  std::vector<std::string> calls;
};

HintDialog& Hint() { return *dynamic_cast<HintDialog*>(UIManager::Instance()->GetDialog("HintDialog")); }
QandADialog& QandA() { return *dynamic_cast<QandADialog*>(UIManager::Instance()->GetDialog("QandADialog")); }
ReviewDialog& Review() { return *dynamic_cast<ReviewDialog*>(UIManager::Instance()->GetDialog("ReviewDialog")); }

// A test of the hint with the content's status blocks and the scene's review-dialog setting.
class HintTestBase : public DialogsTest {
 protected:
  // The fake is registered before the fixture's own set-up and taken out after its tear-down, so
  // both run with it in place. It is a member of this test and dies with it, which is why the
  // pointer must be cleared.
  void SetUp() override {
    SetPlayAds(&ads);
    DialogsTest::SetUp();
  }
  void TearDown() override {
    DialogsTest::TearDown();
    SetPlayAds(nullptr);
  }
  // Finds the HintDialog component under the Dialogs node by name and type and writes the setting
  // into its JSON; other nodes stay as they are. A derived test must choose reviewDialog before
  // SetUp runs.
  void EditScene(J& main) const override {
    for (auto& n : main["nodes"])
      if (n.value("name", "") == "Dialogs")
        for (auto& d : n["children"])
          if (d.value("name", "") == "HintDialog")
            for (auto& c : d["components"])
              if (c.value("type", "") == "HintDialog") c["isReviewDialog"] = reviewDialog;
  }
  // The count in the preferences, which is a different value from GM().HintCount: the review's
  // hint event brings that one to 1 and leaves this one at 3.
  int StoredCount() { return static_cast<int>(prefs->GetInt(pref_key::HINT_COUNT)); }
  // The puzzle's hint button, as the player presses it.
  void OpenHintFromPuzzle(int talk) {
    EnterPuzzle(talk);
    TapNode("Layers/PlayLayer/btn_hint");
    Run(0.4);
    ASSERT_TRUE(UI().IsDialogOpen("HintDialog"));
  }
  void TapCover() { TapNode("Dialogs/HintDialog/cover/hint"); }
  // Read from the loaded scene, so it works only after SetUp; this is why the case table holds the
  // mark "=review" in its place.
  std::string ReviewHintText() {
    return EditorSettingData::Load(scene->GetResources())->REVIEW_HINT_TEXT;
  }

  FakeAds ads;
  bool reviewDialog = false;
};

// One row of the table: the state before the tap, then what must hold after it. Rows are filled by
// position, so a field inserted in the middle needs its value at the same place in the rows.
struct HintCase {
  const char* name;
  int counter;
  J general, android;
  bool reviewDialog;
  const char* answer;  // the native dialog's answer, when one is asked
  bool videoEarns;
  // expected
  std::string title;  // "=review" for the settings' review hint text
  int counterAfter;
  bool openAfter;
  std::vector<std::string> urls;
  std::string dialogAfter;  // a dialog opened by the tap
  int videos;
  bool hintDialogOpenAfter;
};

void PrintTo(const HintCase& c, std::ostream* os) { *os << c.name; }

class HintCounter : public HintTestBase, public ::testing::WithParamInterface<HintCase> {
 protected:
  J Status() const override { return GetParam().general; }
  J AndroidStatus() const override { return GetParam().android; }
  // Both choices go before the base SetUp, where the scene's JSON takes over reviewDialog; a later
  // change would not reach the loaded dialog.
  void SetUp() override {
    reviewDialog = GetParam().reviewDialog;
    ads.earns = GetParam().videoEarns;
    HintTestBase::SetUp();
  }
};

const std::string kVideo = HintDialog::kVideoTitle, kQuest = HintDialog::kQuestionnaireTitle;

// The first three hints are free (0 to 1, 2 to 3). From 3 on the count rises when the price is
// paid: VideoSkipped asks for one video and stays at 3, QuestionnaireYes goes from 5 to 6,
// QuestionnaireNo stays at 5 and closes the hint. ReviewMode opens the hint yet leaves 7 at 7. The
// case names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, HintCounter,
    ::testing::Values(
        HintCase{"FreshInstall", 0, {}, {}, false, "", false, "", 1, true, {}, "", 0, true},
        HintCase{"ThirdFree", 2, {}, {}, false, "", false, "", 3, true, {}, "", 0, true},
        HintCase{"StoreAtOnce", 3, {{"hint_review", 1}}, {}, false, "", false, "=review", 4, true,
                 {kStoreLink}, "", 0, true},
        HintCase{"StoreThroughReviewDialog", 3, {{"hint_review", 1}}, {}, true, "", false,
                 "=review", 3, false, {}, "ReviewDialog", 0, true},
        // The review switch is read from the general block only.
        HintCase{"ReviewSwitchOnPlatformBlockOnly", 3, {{"hint_review", 0}}, {{"hint_review", 1}},
                 false, "", true, kVideo, 4, true, {}, "", 1, true},
        HintCase{"VideoAtThree", 3, {}, {}, false, "", true, kVideo, 4, true, {}, "", 1, true},
        HintCase{"VideoSkipped", 3, {}, {}, false, "", false, kVideo, 3, false, {}, "", 1, true},
        HintCase{"VideoWithoutQuestionnaire", 5, {}, {{"question_num", 0}}, false, "", true,
                 kVideo, 6, true, {}, "", 1, true},
        HintCase{"QuestionnaireYes", 5, {}, {{"question_num", 3}}, false, "yes", false, kQuest, 6,
                 true, {}, "QandADialog", 0, true},
        HintCase{"QuestionnaireNo", 5, {}, {{"question_num", 3}}, false, "no", false, kQuest, 5,
                 false, {}, "", 0, false},
        HintCase{"ReviewMode", 7, {}, {{"isReview", 1}, {"question_num", 3}}, false, "", false,
                 HintDialog::kReviewModeTitle, 7, true, {}, "", 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(HintCounter, CoverTitleAndTap) {
  const HintCase& c = GetParam();
  prefs->SetInt(pref_key::HINT_COUNT, c.counter);
  OpenHintFromPuzzle(1);
  EXPECT_TRUE(Hint().CoverShown());
  EXPECT_EQ(Hint().HintText(), "窓の下を見て");
  EXPECT_EQ(Hint().TitleText(), c.title == "=review" ? ReviewHintText() : c.title);

  // An empty answer means no native dialog is expected. Otherwise the answer must be waiting
  // before the tap, because the tap brings the question.
  if (*c.answer) services->QueueDialogAnswer(std::string(c.answer) == "yes" ? DialogAnswer::Yes : DialogAnswer::No);
  TapCover();
  // One second covers the half second that the video, and the hint opening behind the
  // questionnaire, each wait for.
  Run(1.0);
  EXPECT_EQ(StoredCount(), c.counterAfter);
  EXPECT_EQ(Hint().CoverShown(), !c.openAfter);
  EXPECT_EQ(GM().GetHintData(0, 0, 1), c.openAfter);
  std::vector<std::string> urls;
  for (auto& e : Events("url")) urls.push_back(e.value("url", ""));
  EXPECT_EQ(urls, c.urls);
  EXPECT_EQ(ads.videos, c.videos);
  EXPECT_EQ(UI().IsDialogOpen("HintDialog"), c.hintDialogOpenAfter);
  for (const char* d : {"ReviewDialog", "QandADialog"})
    EXPECT_EQ(UI().IsDialogOpen(d), c.dialogAfter == d) << d;
  if (c.dialogAfter == "ReviewDialog") {
    EXPECT_EQ(Review().ShownText(), ReviewHintText());
  }
  EXPECT_EQ(GM().GetHintData(0, 0, 2), false) << "only this talk's hint";
}

// The rows fix which switch wins. Review mode beats the rest, even at a count of 0. Below 3 the
// title is empty. At exactly 3 the review text is used if its switch is on, otherwise the video
// title, even with 3 questions on offer. From 4 on a positive question number gives the
// questionnaire, while 0 and -1 give the video. The review text comes back with its backslash and
// n unchanged.
TEST(HintCoverTitle, ByCounterAndSwitches) {
  struct Case {
    int n;
    int64_t hintReview, questionNum, isReview;
    std::string title;
  } cases[] = {
      {0, 1, 3, 0, ""},       {2, 1, 3, 0, ""},      {3, 1, 3, 0, "R\\nT"}, {3, 0, 3, 0, kVideo},
      {4, 1, 0, 0, kVideo},   {4, 1, -1, 0, kVideo}, {4, 1, 1, 0, kQuest},  {9, 0, 5, 0, kQuest},
      {0, 0, 0, 1, HintDialog::kReviewModeTitle},    {5, 1, 3, 1, HintDialog::kReviewModeTitle},
  };
  for (auto& c : cases)
    EXPECT_EQ(HintDialog::CoverTitle(c.n, c.hintReview, c.questionNum, c.isReview, "R\\nT"), c.title)
        << c.n << " " << c.hintReview << " " << c.questionNum << " " << c.isReview;
}

class HintTest : public HintTestBase {};

TEST_F(HintTest, FirstThreeHintsOpenAtOnceAndStayOpenForTheirTalk) {
  for (int talk = 1; talk <= 3; ++talk) {
    SCOPED_TRACE(talk);
    OpenHintFromPuzzle(talk);
    TapCover();
    EXPECT_EQ(StoredCount(), talk);
    EXPECT_FALSE(Hint().CoverShown());
    // The opened state is stored per talk, with the talk as the last part of the key, so a later
    // visit can skip the cover.
    EXPECT_TRUE(prefs->GetInt("opened_hint_data0_0_" + std::to_string(talk)) == 1);
    TapNode("Dialogs/HintDialog/btn_close");
    Run(0.6);
  }
  // Coming back to the first puzzle: its hint is shown without a cover, and costs nothing.
  OpenHintFromPuzzle(1);
  // The count is now 3, where a fresh hint would have a price; the talk's opened state has to win
  // over the count.
  EXPECT_FALSE(Hint().CoverShown());
  EXPECT_EQ(StoredCount(), 3);
}

// Closing the hint gives the puzzle back: half a second later it takes taps again.
TEST_F(HintTest, CloseGivesPlayBackHalfASecondLater) {
  OpenHintFromPuzzle(1);
  EXPECT_FALSE(Record<PlayGate>(GM()).isPlaying);
  TapNode("Dialogs/HintDialog/btn_close");
  EXPECT_FALSE(UI().IsDialogOpen("HintDialog"));
  EXPECT_EQ(FramesUntilPlaying(), 30);
  Run(0.5);
  TapNode("Layers/PlayLayer/btn_hint");
  Run(0.1);
  EXPECT_TRUE(UI().IsDialogOpen("HintDialog")) << "the puzzle's own buttons work again";
}

// The dim behind the hint is gone 0.3 s after the close, not left over the puzzle.
TEST_F(HintTest, TheDimFadesOutInAThirdOfASecondAfterTheClose) {
  OpenHintFromPuzzle(1);
  Image* over = UI().OverFade;
  ASSERT_NE(over, nullptr);
  ASSERT_TRUE(over->Enabled());
  TapNode("Dialogs/HintDialog/btn_close");
  int frames = 0;
  while (over->Enabled() && frames < 240) {
    Step();
    ++frames;
  }
  EXPECT_EQ(frames, 18) << "0.3 s on the 1/60 s clock";
  EXPECT_FLOAT_EQ(over->color.a, 0.f);
}

TEST_F(HintTest, RewardedVideoIsAskedForHalfASecondAfterTheTap) {
  prefs->SetInt(pref_key::HINT_COUNT, 3);
  OpenHintFromPuzzle(1);
  TapCover();
  // 29 frames without a request and one on the 30th pin the delay to the frame: 30 / 60 = 0.5 s.
  for (int f = 1; f < 30; ++f) Step();
  EXPECT_EQ(ads.videos, 0);
  Step();
  EXPECT_EQ(ads.videos, 1);
  EXPECT_TRUE(Hint().CoverShown()) << "no reward yet";
  // The fake earns nothing by itself here, so the kept reward is run by hand. Count and cover
  // change inside that call, with no frame in between.
  ASSERT_TRUE(ads.reward);
  ads.reward();
  EXPECT_EQ(StoredCount(), 4);
  EXPECT_FALSE(Hint().CoverShown());
}

// The player asked for the video: closing the dialog in the half second before it comes does
// not call it off, and the reward opens the hint for that talk all the same.
TEST_F(HintTest, ClosingBeforeTheVideoComesStillPlaysItAndPays) {
  prefs->SetInt(pref_key::HINT_COUNT, 3);
  ads.earns = true;
  OpenHintFromPuzzle(1);
  TapCover();
  const double tapped = Now();
  TapNode("Dialogs/HintDialog/btn_close");
  EXPECT_FALSE(UI().IsDialogOpen("HintDialog"));
  ASSERT_TRUE(RunUntil([&] { return ads.videos > 0; }, 2.0));
  EXPECT_NEAR(Now() - tapped, HintDialog::kVideoDelay, kFrame / 2);
  Run(1.0);
  EXPECT_EQ(ads.videos, 1);
  EXPECT_EQ(StoredCount(), 4);
  EXPECT_TRUE(GM().GetHintData(0, 0, 1));
  // The next opening of that puzzle's hint shows it uncovered.
  TapNode("Layers/PlayLayer/btn_hint");
  Run(0.4);
  ASSERT_TRUE(UI().IsDialogOpen("HintDialog"));
  EXPECT_FALSE(Hint().CoverShown());
}

// A store link the opener refuses is logged by the hint escaped and cut short: an escape
// sequence never reaches the terminal, a 2 MB link never fills the log.
class HostileStoreLink : public HintTestBase {
 protected:
  J Status() const override {
    return {{"hint_review", 1},
            {"share_link", "javascript:\x1B]0;owned\x07" + std::string(2 << 20, 'a')}};
  }
};

TEST_F(HostileStoreLink, TheHintLogsTheRefusedLinkEscapedAndShort) {
  prefs->SetInt(pref_key::HINT_COUNT, 3);
  OpenHintFromPuzzle(1);
  LogCapture log;
  TapCover();
  bool logged = false;
  for (const auto& line : log.Lines()) {
    EXPECT_EQ(line.find('\x1B'), std::string::npos) << "a raw escape";
    EXPECT_LT(line.size(), 400u);
    logged = logged || line.rfind("### HintDialog: cannot open the store \"javascript:\\u001B]0;owned\\u0007", 0) == 0;
  }
  EXPECT_TRUE(logged);
  EXPECT_EQ(Events("url").size(), 0u);
}

// ---------------------------------------------------------------- review dialog

class ReviewEvents : public HintTestBase {
 protected:
  J Status() const override { return {{"hint_review", 1}}; }
  void OpenReview() {
    Open("ReviewDialog");
    ASSERT_TRUE(UI().IsDialogOpen("ReviewDialog"));
  }
};

TEST_F(ReviewEvents, DefaultEventRecordsTheReviewAndShowsTheQuestion) {
  EnterPuzzle(1);
  Review().SetDefaultEvent("応援してね\\nお願い");
  EXPECT_EQ(Review().ShownText(), "応援してね\nお願い");
  OpenReview();
  TapNode("Dialogs/ReviewDialog/btn_review");
  Run(0.2);
  ASSERT_EQ(Events("url").size(), 1u);
  EXPECT_EQ(Events("url")[0].value("url", ""), kStoreLink);
  EXPECT_EQ(prefs->GetInt(pref_key::IS_REVIEW_DONE), 1);
  EXPECT_EQ(Record<Progress>(GM()).HintCount, 0);
  EXPECT_FALSE(UI().IsDialogOpen("ReviewDialog"));
  EXPECT_TRUE(UI().IsDialogOpen("QuestionDialog"));
}

TEST_F(ReviewEvents, HintEventCountsTheReviewButLeavesTheHintCovered) {
  prefs->SetInt(pref_key::HINT_COUNT, 3);
  OpenHintFromPuzzle(1);
  Review().SetHintEvent("書いてくれたら\\nヒント");
  EXPECT_EQ(Review().ShownText(), "書いてくれたら\nヒント");
  OpenReview();
  TapNode("Dialogs/ReviewDialog/btn_review");
  Run(0.2);
  ASSERT_EQ(Events("url").size(), 1u) << "one handler: the hint event replaced the default one";
  EXPECT_EQ(Events("url")[0].value("url", ""), kStoreLink);
  EXPECT_EQ(prefs->GetInt(pref_key::IS_REVIEW_DONE), 1);
  EXPECT_EQ(Record<Progress>(GM()).HintCount, 1);
  EXPECT_EQ(StoredCount(), 3);
  EXPECT_TRUE(Hint().CoverShown());
  EXPECT_FALSE(UI().IsDialogOpen("ReviewDialog"));
  EXPECT_FALSE(UI().IsDialogOpen("QuestionDialog"));
  EXPECT_TRUE(UI().IsDialogOpen("HintDialog"));

  // Set back to the default event, one press is one review again, and the close button still
  // leads to the question.
  Review().SetDefaultEvent("x");
  OpenReview();
  TapNode("Dialogs/ReviewDialog/btn_close");
  Run(0.2);
  EXPECT_EQ(Events("url").size(), 1u);
  EXPECT_TRUE(UI().IsDialogOpen("QuestionDialog"));
}

// Dialogs give play back on their own delay after they close; one closed just before the
// question opened lets the question button and the review request's buttons through while the
// question is up. It is never shown over itself.
TEST_F(ReviewEvents, TheQuestionAlreadyUpIsNotShownAgain) {
  EnterPuzzle(1);
  auto* play = dynamic_cast<PlayLayer*>(Layers().GetLayer("PlayLayer"));
  ASSERT_NE(play, nullptr);
  TapNode("Layers/PlayLayer/btn_question");
  ASSERT_TRUE(UI().IsDialogOpen("QuestionDialog"));
  EXPECT_EQ(Count("dialog_show", "name", "QuestionDialog"), 1);
  Record<PlayGate>(GM()).isPlaying = true;  // a give-back of a dialog closed a moment before
  TapNode("Layers/PlayLayer/btn_question");  // still reachable while the question slides in
  Run(0.6);
  Review().SetDefaultEvent("x");
  play->ShowQuestion();  // the review request's close, with the question up
  Run(0.6);
  EXPECT_EQ(Count("dialog_show", "name", "QuestionDialog"), 1) << "shown over itself";
  EXPECT_TRUE(UI().IsDialogOpen("QuestionDialog"));
  // Closed, it opens again as before.
  TapNode("Dialogs/QuestionDialog/btn_close");
  Run(0.6);
  EXPECT_FALSE(UI().IsDialogOpen("QuestionDialog"));
  EXPECT_TRUE(Record<PlayGate>(GM()).isPlaying);
  TapNode("Layers/PlayLayer/btn_question");
  EXPECT_TRUE(UI().IsDialogOpen("QuestionDialog"));
  EXPECT_EQ(Count("dialog_show", "name", "QuestionDialog"), 2);
}

// ---------------------------------------------------------------- questionnaire

class Questionnaire : public HintTestBase {
 protected:
  J AndroidStatus() const override {
    return {{"question_num", 3}, {"qa_trap_count", 100}, {"rectangle_on", 1}};
  }
  void Answer(const char* button) { TapNode(std::string("Dialogs/QandADialog/") + button); }
};

TEST_F(Questionnaire, AnsweredToItsEndOverTheOpenedHint) {
  prefs->SetInt(pref_key::HINT_COUNT, 5);
  OpenHintFromPuzzle(1);
  services->QueueDialogAnswer(DialogAnswer::Yes);
  TapCover();
  ASSERT_TRUE(RunUntil([&] { return UI().IsDialogOpen("QandADialog"); }, 0.5));
  double shown = Now();
  EXPECT_EQ(StoredCount(), 6);
  EXPECT_GE(ads.Count("HideBanner"), 2) << "hidden by the hint and by the questionnaire";
  ASSERT_TRUE(RunUntil([&] { return !Hint().CoverShown(); }, 1.0));
  EXPECT_NEAR(Now() - shown, 0.5, 1e-6) << "the hint opens behind, half a second later";

  std::set<std::string> asked;
  for (int q = 1; q <= 3; ++q) {
    SCOPED_TRACE(q);
    EXPECT_EQ(QandA().Title(), "アンケート");
    EXPECT_EQ(QandA().Counter(), std::to_string(q) + "/3");
    EXPECT_EQ(ads.Count("ShowRectangle2"), 2 * q - 1);
    std::string question = QandA().Question();
    EXPECT_FALSE(question.empty());
    asked.insert(question);
    std::string yes = Find("Dialogs/QandADialog/btn_yes/label")->GetComponent<Text>()->text;
    Answer(q % 2 ? "btn_yes" : "btn_no");
    EXPECT_EQ(QandA().Title(), "回答結果");
    if (q % 2) {
      EXPECT_EQ(QandA().Question(), yes) << "the chosen answer is the result";
    }
    EXPECT_FALSE(Find("Dialogs/QandADialog/btn_yes")->ActiveSelf());
    bool last = q == 3;
    EXPECT_EQ(Find("Dialogs/QandADialog/btn_next")->ActiveSelf(), !last);
    EXPECT_EQ(Find("Dialogs/QandADialog/btn_close")->ActiveSelf(), last);
    EXPECT_EQ(QandA().Option(), last ? "アンケートにご協力いただき\nありがとうございました！"
                                     : "次の質問をお答えください！");
    if (!last) Answer("btn_next");
  }
  // Drawn from the whole questionnaire, not always its first question.
  EXPECT_GT(asked.size(), 1u);
  Record<PlayGate>(GM()).isPlaying = false;
  Answer("btn_close");
  Run(0.6);
  EXPECT_FALSE(UI().IsDialogOpen("QandADialog"));
  EXPECT_TRUE(UI().IsDialogOpen("HintDialog")) << "the hint is underneath";
  EXPECT_FALSE(Record<PlayGate>(GM()).isPlaying) << "the hint dialog's own close gives play back";
  EXPECT_EQ(ads.Count("ShowBanner"), 1);
  TapNode("Dialogs/HintDialog/btn_close");
  EXPECT_EQ(FramesUntilPlaying(), 30);
}

// The trap falls due every second answer; the sixth answer never brings one.
class QuestionnaireTrap : public Questionnaire {
 protected:
  // Seven questions meet the traps at answers 2 and 4, the left-out one at 6, and a last answer
  // with no next. The trap time of 1.0 s is the 60 frames counted in the test.
  J AndroidStatus() const override {
    return {{"question_num", 7}, {"qa_trap_count", 2}, {"trap_on", 1}, {"trap_time", 1.0},
            {"rectangle_on", 1}};
  }
};

TEST_F(QuestionnaireTrap, EverySecondAnswerLocksNextUntilTheTrapIsClosed) {
  Open("QandADialog");
  ASSERT_EQ(Record<AdCounters>(GM()).QATrapCount, 0);
  for (int q = 1; q <= 7; ++q) {
    SCOPED_TRACE(q);
    int rects = ads.Count("ShowRectangle2");
    Answer("btn_yes");
    bool trap = q % 2 == 0 && q != 6;
    EXPECT_EQ(QandA().IsTrap(), trap);
    EXPECT_EQ(Record<AdCounters>(GM()).QATrapCount, q % 2);
    // Below the count, the answer shows a rectangle again; at the count it does not.
    EXPECT_EQ(ads.Count("ShowRectangle2"), rects + (q % 2 ? 1 : 0));
    if (q == 7) break;
    if (!trap) {
      Answer("btn_next");
      EXPECT_EQ(QandA().QuestNum(), q + 1);
      continue;
    }
    Answer("btn_next");
    EXPECT_EQ(QandA().QuestNum(), q) << "next is dead while the trap is due";
    // The trap comes one second after the answer (two frames of it spent on the press above).
    for (int f = 2; f < 59; ++f) Step();
    EXPECT_FALSE(Find("Dialogs/QandADialog/Trap")->ActiveSelf());
    const int rectHides = ads.Count("HideRectangle"), bannerHides = ads.Count("HideBanner");
    Step();
    ASSERT_TRUE(Find("Dialogs/QandADialog/Trap")->ActiveSelf());
    EXPECT_EQ(ads.Count("ShowTrapRectangle"), q / 2 - (q > 6 ? 1 : 0));
    // Nothing else stays up under the trap's own ad.
    EXPECT_EQ(ads.Count("HideRectangle"), rectHides + 1);
    EXPECT_EQ(ads.Count("HideBanner"), bannerHides + 1);
    // It cannot be closed during its first half second: ready exactly 30 frames after it came.
    TapNode("Dialogs/QandADialog/Trap/btn_close");
    EXPECT_TRUE(Find("Dialogs/QandADialog/Trap")->ActiveSelf());
    for (int f = 2; f < 30; ++f) {
      EXPECT_FALSE(QandA().ReadyTrap()) << "frame " << f;
      Step();
    }
    EXPECT_TRUE(QandA().ReadyTrap());
    Run(0.5);
    int before = ads.Count("ShowRectangle2");
    TapNode("Dialogs/QandADialog/Trap/btn_close");
    EXPECT_FALSE(Find("Dialogs/QandADialog/Trap")->ActiveSelf());
    EXPECT_FALSE(QandA().IsTrap());
    EXPECT_EQ(ads.Count("HideTrapRectangle"), q / 2 - (q > 6 ? 1 : 0));
    EXPECT_EQ(ads.Count("ShowRectangle2"), before + 1) << "the rectangle comes back";
    Answer("btn_next");
    EXPECT_EQ(QandA().QuestNum(), q + 1);
  }
}

// The last answer may bring a trap: the questionnaire cannot be closed while the trap is due,
// which would leave the trap's ad over the game with no close; it can once the trap is closed.
class QuestionnaireLastTrap : public Questionnaire {
 protected:
  J AndroidStatus() const override {
    return {{"question_num", 2}, {"qa_trap_count", 2}, {"trap_on", 1}, {"trap_time", 1.0},
            {"rectangle_on", 1}};
  }
};

TEST_F(QuestionnaireLastTrap, CloseWaitsForTheTrapDueAfterTheLastAnswer) {
  Open("QandADialog");
  Answer("btn_yes");
  Answer("btn_next");
  Answer("btn_yes");
  ASSERT_TRUE(QandA().IsTrap());
  ASSERT_TRUE(Find("Dialogs/QandADialog/btn_close")->ActiveSelf());
  Answer("btn_close");
  EXPECT_TRUE(UI().IsDialogOpen("QandADialog")) << "the trap is due";
  Run(1.0);
  ASSERT_TRUE(Find("Dialogs/QandADialog/Trap")->ActiveSelf());
  Run(0.5);
  TapNode("Dialogs/QandADialog/Trap/btn_close");
  Answer("btn_close");
  EXPECT_FALSE(UI().IsDialogOpen("QandADialog"));
  EXPECT_EQ(ads.Count("HideTrapRectangle"), 1);
}

// Coming back from the background while the questionnaire is up keeps the banner hidden.
TEST_F(Questionnaire, ItsOpeningSetsTheResumeCallbackThatHidesTheBanner) {
  ads.resume = nullptr;
  Open("QandADialog");
  ASSERT_TRUE(ads.resume);
  const int hides = ads.Count("HideBanner");
  ads.resume();
  EXPECT_EQ(ads.Count("HideBanner"), hides + 1);
}

// A questionnaire that cannot be read, or holds nothing to ask, says so and can be closed.
class BrokenQuestionnaire : public Questionnaire,
                            public ::testing::WithParamInterface<const char*> {};

TEST_P(BrokenQuestionnaire, OpensWithAClosableNotice) {
  Record<GameSettings>(GM()).QandAData = GetParam();
  Open("QandADialog");
  EXPECT_EQ(QandA().ItemCount(), 0u);
  EXPECT_EQ(QandA().Question(), QandADialog::kNoQuestions);
  EXPECT_FALSE(Find("Dialogs/QandADialog/btn_yes")->ActiveSelf());
  EXPECT_FALSE(Find("Dialogs/QandADialog/btn_next")->ActiveSelf());
  Answer("btn_close");
  Run(0.6);
  EXPECT_FALSE(UI().IsDialogOpen("QandADialog"));
}

// From the outside in: text that is no JSON, a root that is no object, an object without a list,
// an empty list, and a list of three unusable items: one lacks both answers, one lacks the
// question, and one is not an object.
INSTANTIATE_TEST_SUITE_P(Files, BrokenQuestionnaire,
                         ::testing::Values("", "not json", "[]", "{}", R"({"data": {}})",
                                           R"({"data": []})",
                                           R"({"data": [{"mes": "q"}, {"yes": "a", "no": "b"}, 3]})"));

// The lines operators look for in the log, moment by moment: exactly these, worded so.
class LogLines : public Questionnaire {
 protected:
  J AndroidStatus() const override {
    return {{"question_num", 3}, {"qa_trap_count", 1}, {"trap_on", 1}, {"trap_time", 1.5},
            {"rectangle_on", 1}};
  }
};

TEST_F(LogLines, EachMomentWritesTheLinesOperatorsGrepFor) {
  const std::vector<std::string> watched = {"HintCount = ", "ん？HintCount = ",
                                            "### Q&A TrapTime = ", "Tenjin Instance  = ",
                                            "### Firebase Analytics Log Event"};
  struct Moment {
    const char* name;
    std::function<void()> act;
    std::vector<std::string> lines;  // each watched line written, whole or (ending in "*") its start
  };
  const Moment moments[] = {
      {"a free hint", [&] {
         OpenHintFromPuzzle(1);
         TapCover();
       }, {"HintCount = 0"}},
      {"the next free hint", [&] {
         TapNode("Dialogs/HintDialog/btn_close");
         Run(0.6);
         OpenHintFromPuzzle(2);
         TapCover();
       }, {"HintCount = 1"}},
      {"a questionnaire answer that brings the trap", [&] {
         Open("QandADialog");
         Answer("btn_yes");
       }, {"### Q&A TrapTime = 1.5"}},
      {"going to the background", [&] { scene->Pause(true); }, {}},
      {"back from it", [&] { scene->Pause(false); }, {"Tenjin Instance  = *"}},
  };
  for (const auto& m : moments) {
    SCOPED_TRACE(m.name);
    LogCapture log;
    m.act();
    std::vector<std::string> got;
    for (const auto& line : log.Lines())
      for (const auto& w : watched)
        if (line.rfind(w, 0) == 0) {
          got.push_back(line);
          break;
        }
    ASSERT_EQ(got.size(), m.lines.size()) << (got.empty() ? "" : got[0]);
    for (size_t i = 0; i < got.size(); ++i) {
      const std::string& want = m.lines[i];
      if (want.back() == '*')
        EXPECT_EQ(got[i].rfind(want.substr(0, want.size() - 1), 0), 0u) << got[i];
      else
        EXPECT_EQ(got[i], want);
    }
  }
}

// The items left out are named for the writer: once each, at the first opening only.
TEST_F(Questionnaire, ItemsMissingAStringAreLoggedOnceEach) {
  Record<GameSettings>(GM()).QandAData =
      R"({"data": [{"mes": "q1", "yes": "a", "no": "b"}, {"mes": "q2", "no": "b"}, 3,
                   {"mes": "", "yes": "a", "no": "b"}, {"yes": "a", "no": "b"},
                   {"mes": "q3", "yes": "a", "no": 5}]})";
  LogCapture log;
  for (int round = 0; round < 2; ++round) {
    Open("QandADialog");
    EXPECT_EQ(QandA().ItemCount(), 1u);
    UI().HideDialog("QandADialog");
    Run(0.6);
  }
  std::vector<std::string> told;
  for (const auto& line : log.Lines())
    if (line.find("left out of the questionnaire") != std::string::npos) told.push_back(line);
  const std::string at = "### QandADialog: left out of the questionnaire: ";
  EXPECT_EQ(told, (std::vector<std::string>{at + "item 1: no \"yes\" string",
                                            at + "item 2: not an object",
                                            at + "item 3: an empty \"mes\"",
                                            at + "item 4: no \"mes\" string",
                                            at + "item 5: no \"no\" string"}));
}

TEST(QuestionnaireFile, HoldsEnoughWholeYesNoQuestions) {
  auto text = ReadFile(AssetsDir() + "/data/questionnaire.json");
  ASSERT_TRUE(text.has_value());
  InputJson in;
  ASSERT_TRUE(InputJson::Parse(*text, in));
  EXPECT_GE(in.data.size(), 20u);
  // The reader can drop incomplete items without failing, so the file is parsed again as plain
  // JSON and the sizes are compared to find a dropped one.
  auto raw = J::parse(*text);
  EXPECT_EQ(in.data.size(), raw["data"].size()) << "no item is left out";
  for (auto& q : in.data) {
    EXPECT_FALSE(q.yes.empty());
    EXPECT_FALSE(q.no.empty());
    EXPECT_NE(q.yes, q.no);
  }
}

}  // namespace
}  // namespace nz::test
