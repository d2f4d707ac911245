// A walk through the game's screens and the dialogs each opens, with every request filling: after
// every frame no creative may lie over a control the player can press, and at each named moment
// the creatives on screen are exactly those the table below gives. The normal and trap weights
// differ (normal rectangles all from the first network's 2nd slot, traps all from the second
// network), so a rule that draws from the wrong set shows up as the wrong creative.
#include "ads_fixture.h"
#include "menus/config_dialog.h"
#include "screen_walk.h"
#include "story/novel_layer.h"

namespace nz::test {
namespace {

using Names = std::multiset<std::string>;
const Names kBanner = {"banner"};
const Names kRect = {"rect:admob2"};
const Names kTrap = {"trap:adg"};
const Names kNothing = {};
const Names kFull = {"full"};

nlohmann::json WalkWeights(nlohmann::json s) {
  const nlohmann::json weights = {{"admob_ratio", 0},       {"admob_ratio_2", 100},
                                  {"admob_ratio_3", 0},     {"adg_ratio", 0},
                                  {"trap_admob_ratio", 0},  {"trap_admob_ratio_2", 0},
                                  {"trap_admob_ratio_3", 0}, {"trap_adg_ratio", 100},
                                  {"qa_trap_count", 1000}};
  for (auto& [k, v] : weights.items()) s[k] = v;
  return s;
}

class Walk : public AdsTest {
 protected:
  void SetUp() override {
    AdsTest::SetUp();
    if (HasFatalFailure()) return;
    watch = std::make_unique<ScreenWatch>(*this);
    Record<Progress>(GM()).IsFirstOpen = false;  // no opening film on the way into the story
  }
  void TearDown() override {
    watch.reset();
    AdsTest::TearDown();
  }

  // Frames, each checked for a creative over a control.
  void Run(double seconds) {
    const int n = FramesIn(seconds);
    for (int i = 0; i < n; ++i) {
      Step();
      Check();
    }
  }
  void Check() {
    for (auto& f : watch->Overlaps()) {
      std::ostringstream m;
      m << "t=" << Now() << " " << LayerName() << " " << Dialogs() << ": " << f;
      if (faults.size() < 40 && (faults.empty() || faults.back() != m.str()))
        faults.push_back(m.str());
    }
  }
  std::string Dialogs() {
    std::string s;
    for (Node* d : UIManager::Instance()->_dialogs)
      if (d && UIManager::Instance()->IsDialogOpen(d->Name())) s += "[" + d->Name() + "]";
    return s;
  }
  // A tap the player makes, then the frames after it (checked).
  void Press(const std::string& path, double after = 0.6) {
    Node* n = Find(path);
    if (!n) {
      faults.push_back("no control " + path);
      return;
    }
    Tap(path);
    Check();
    Run(after);
  }
  // What is on screen now against the table.
  void Moment(const std::string& name, const Names& want) {
    Names got = watch->CreativeNames();
    if (got != want) {
      std::ostringstream m;
      m << "moment \"" << name << "\" (" << LayerName() << " " << Dialogs() << "): shown {";
      for (auto& s : got) m << s << " ";
      m << "} want {";
      for (auto& s : want) m << s << " ";
      m << "}";
      faults.push_back(m.str());
    }
  }
  // Opens a dialog from a header button, checks it, closes it by its close button.
  void HeaderDialog(const char* button, const char* dialog, const Names& inside,
                    const Names& after) {
    OpenDialog(std::string("Header/") + button, dialog, inside, after);
  }
  void OpenDialog(const std::string& button, const char* dialog, const Names& inside,
                  const Names& after) {
    Press(button, 0.8);
    if (!UIManager::Instance()->IsDialogOpen(dialog)) {
      faults.push_back(button + " opened no " + dialog);
      return;
    }
    Moment(std::string(dialog) + " over " + LayerName(), inside);
    std::string close = std::string("Dialogs/") + dialog + "/btn_close";
    if (!Find(close)) close = std::string("Dialogs/") + dialog + "/bg/btn_close";
    if (Node* c = Find(close); c && !c->ActiveInHierarchy()) {
      // A paged dialog closes from its last page: Escape stands for the close.
      scene->GetInput().KeyDown(Key::Escape);
      Step();
      scene->GetInput().KeyUp(Key::Escape);
      Run(0.8);
    } else {
      Press(close, 0.8);
    }
    if (UIManager::Instance()->IsDialogOpen(dialog)) faults.push_back(std::string(dialog) + " stays open");
    Moment("after " + std::string(dialog) + " on " + LayerName(), after);
  }
  // The story hands over to the puzzle talk it is on: the cushion, the puzzle, its question.
  void ThroughTheHandOver() {
    const double from = Now();
    for (int i = 0; i < FramesIn(8.0) && (Count("dialog_show", "name", "QuestionDialog", from) == 0 ||
                                          Count("layer", "name", "PlayLayer", from) == 0);
         ++i) {
      Step();
      Check();
    }
    Run(0.8);
    Moment("question over the puzzle", kBanner);
    Press("Dialogs/QuestionDialog/btn_close", 1.0);
  }
  void ExpectClean() {
    if (!faults.empty() && getenv("NZ_WALK_LAYERS"))
      for (auto& e : Events("layer")) std::cerr << e.value("t", 0.0) << " " << e.value("name", "") << "\n";
    std::string all;
    for (auto& f : faults) all += "\n  " + f;
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:" << all;
  }

  std::unique_ptr<ScreenWatch> watch;
  std::vector<std::string> faults;
};

// Rectangles at every result moment (no trap or interstitial falls due).
class WalkRectangles : public Walk {
 protected:
  nlohmann::json Status() const override {
    return WalkWeights(AdStatus({{"rectangle_on", 1}, {"trap_on", 1}}));
  }
};

TEST_F(WalkRectangles, NoCreativeOverAControlAndEachMomentAsTheTableSays) {
  ASSERT_TRUE(RunUntil([&] { return LayerName() == "TopLayer"; }, 3.0));
  Run(1.0);
  Moment("title", kBanner);

  // The story, and the dialogs it opens.
  Enter("NovelLayer");
  Run(1.0);
  Moment("story", kBanner);
  HeaderDialog("btn_config", "ConfigDialog", kBanner, kBanner);
  HeaderDialog("btn_Q", "HelpDialog", kBanner, kBanner);
  HeaderDialog("btn_special", "ClassDialog", kBanner, kBanner);
  OpenDialog("Layers/NovelLayer/btn_log", "LogDialog", kBanner, kBanner);
  OpenDialog("Layers/NovelLayer/btn_clue", "ClueDialog", kBanner, kBanner);

  // A miss: the miss screen's rectangle, then the retry screen's own, 0.5 s after its entry.
  Enter("MissLayer");
  Run(0.2);
  Moment("miss", kRect);
  HeaderDialog("btn_Q", "HelpDialog", kNothing, kRect);
  Press("Layers/MissLayer/btn_next", 0.1);
  Moment("retry, first 0.5 s", kNothing);
  Run(0.6);
  Moment("retry", kRect);
  // The help pages over the retry screen turn and close.
  Press("Header/btn_Q", 0.8);
  Moment("help over retry", kNothing);
  auto* help = dynamic_cast<HelpDialog*>(UIManager::Instance()->GetDialog("HelpDialog"));
  ASSERT_NE(help, nullptr);
  for (int page = 1; page <= 3 && page < help->PageCount(); ++page) {
    Press("Dialogs/HelpDialog/bg/btn_next", 0.3);
    EXPECT_EQ(help->Count(), page) << "the help page turns";
  }
  scene->GetInput().KeyDown(Key::Escape);
  Step();
  scene->GetInput().KeyUp(Key::Escape);
  Run(0.8);
  EXPECT_FALSE(UIManager::Instance()->IsDialogOpen("HelpDialog")) << "Escape closes the help";
  Moment("retry after help", kRect);
  HeaderDialog("btn_config", "ConfigDialog", kNothing, kRect);

  // Retry: back to the puzzle, the banner back.
  Press("Layers/RetryLayer/btn_retry", 1.5);
  Moment("puzzle after retry", kBanner);
  Press("Dialogs/QuestionDialog/btn_close", 1.0);
  Moment("puzzle", kBanner);
  OpenDialog("Layers/PlayLayer/btn_log", "LogDialog", kBanner, kBanner);
  OpenDialog("Layers/PlayLayer/btn_setting", "ConfigDialog", kBanner, kBanner);
  OpenDialog("Layers/PlayLayer/btn_hint", "HintDialog", kBanner, kBanner);
  // The questionnaire (as the hint dialog opens it): its own rectangle, the banner away; after
  // it, the banner back.
  UIManager::Instance()->ShowDialog("QandADialog");
  ads::HideBanner();
  Run(0.8);
  Moment("questionnaire", kRect);
  Press("Dialogs/QandADialog/btn_yes", 0.8);
  Moment("questionnaire, the next question", kRect);
  if (Node* c = Find("Dialogs/QandADialog/btn_close"); c && c->ActiveInHierarchy()) {
    Press("Dialogs/QandADialog/btn_close", 0.8);
    Moment("puzzle after the questionnaire", kBanner);
  } else {
    UIManager::Instance()->HideDialog("QandADialog");
    Run(0.8);
  }

  // A clear: its rectangle; the answer screen; the story.
  Enter("ClearLayer");
  Run(0.2);
  Moment("clear", kRect);
  Press("Layers/ClearLayer/btn_next", 1.0);
  Moment("answer", kBanner);
  Press("Layers/NextLayer/btn_next", 1.0);
  Moment("story after the answer", kBanner);

  // The endings: their rectangle, and the story after their continue.
  Record<StoryPlace>(GM()).CurrentTalk = 5;
  Enter("GoodClearLayer");
  Run(0.3);
  Moment("good clear", kRect);
  Press("Layers/GoodClearLayer/" + std::string("btn_next"), 1.0);
  Moment("story after the good clear", kBanner);

  Record<StoryPlace>(GM()).CurrentTalk = kFootprint;
  Enter("NovelLayer");
  ThroughTheHandOver();

  // Out of the retry screen by the header: its rectangle goes, the banner comes back.
  Enter("MissLayer");
  Press("Layers/MissLayer/btn_next", 0.8);
  Moment("retry again", kRect);
  Press("Header/btn_list", 1.0);
  Moment("chapter list from the retry screen", kBanner);
  HeaderDialog("btn_config", "ConfigDialog", kBanner, kBanner);
  Record<StoryPlace>(GM()).CurrentTalk = 0;  // a line that waits for the player
  Enter("NovelLayer");
  Run(1.0);
  Moment("story from the chapter list", kBanner);

  // The diagnosis screens: the cushion's rectangle 0.6 s after its entry, gone with the screen.
  Enter("CushionLayer");
  Run(1.0);
  Moment("diagnosis cushion", kRect);
  HeaderDialog("btn_Q", "HelpDialog", kNothing, kRect);
  for (const char* screen : {"ResultLayer", "ScoreLayer", "ConfirmLayer"}) {
    Enter(screen);
    Run(0.5);
    Moment(screen, kBanner);
  }
  ExpectClean();
}

// Traps at every result moment and an interstitial at every counted one.
class WalkTraps : public Walk {
 protected:
  nlohmann::json Status() const override {
    return WalkWeights(AdStatus({{"rectangle_on", 1},
                                 {"trap_on", 1},
                                 {"trap_count", 1},
                                 {"trap_count_2nd", 1},
                                 {"interstitial_count", 1},
                                 {"interstitial_count_2nd", 1}}));
  }
  void UntilFullScreenGone() {
    for (int i = 0; i < FramesIn(8.0) && watch->CreativeNames().count("full"); ++i) {
      Step();
      Check();
    }
    Run(0.6);
  }
};

TEST_F(WalkTraps, NoCreativeOverAControlAndEachMomentAsTheTableSays) {
  ASSERT_TRUE(RunUntil([&] { return LayerName() == "TopLayer"; }, 3.0));
  Run(1.0);
  Moment("title", kBanner);

  // The clear screen: nothing while the trap is due, then the trap; a dialog over it hides it.
  Enter("ClearLayer");
  Run(0.5);
  Moment("clear, trap due", kNothing);
  Run(1.2);
  Moment("clear trap", kTrap);
  HeaderDialog("btn_Q", "HelpDialog", kNothing, kTrap);
  HeaderDialog("btn_config", "ConfigDialog", kNothing, kTrap);
  Press("Layers/ClearLayer/Trap/btn_close", 0.5);
  Moment("clear, trap closed", kBanner);
  Press("Layers/ClearLayer/btn_next", 1.0);
  Moment("answer, interstitial", kFull);
  UntilFullScreenGone();
  Moment("answer", kBanner);
  Press("Layers/NextLayer/btn_next", 1.0);
  Moment("story", kBanner);
  Record<StoryPlace>(GM()).CurrentTalk = kFootprint;
  Enter("NovelLayer");
  ThroughTheHandOver();

  // The miss screen's trap; its next works with the trap up, and the trap goes with the screen.
  Enter("MissLayer");
  Run(1.8);
  Moment("miss trap", kTrap);
  Press("Layers/MissLayer/btn_next", 0.5);
  Moment("retry, interstitial", kFull);
  UntilFullScreenGone();
  Moment("retry after the interstitial", kNothing);
  HeaderDialog("btn_Q", "HelpDialog", kNothing, kNothing);
  Press("Layers/RetryLayer/btn_retry", 1.5);
  Moment("puzzle", kBanner);
  Press("Dialogs/QuestionDialog/btn_close", 1.0);

  // The good clear: its trap, then the continue through an interstitial into the story.
  Record<StoryPlace>(GM()).CurrentTalk = 5;
  Enter("GoodClearLayer");
  Run(1.8);
  Moment("good clear trap", kTrap);
  Run(0.5);  // closable half a second after it came up
  Press("Layers/GoodClearLayer/Trap/btn_close", 0.5);
  Moment("good clear, trap closed", kBanner);
  Press("Layers/GoodClearLayer/btn_next", 0.5);
  Moment("good clear, interstitial", kFull);
  UntilFullScreenGone();
  EXPECT_EQ(LayerName(), "NovelLayer");
  Moment("story after the good clear", kBanner);

  // The miss screen left by the header's list with the trap up: the trap goes, the banner back.
  Enter("MissLayer");
  Run(1.8);
  Moment("miss trap again", kTrap);
  Press("Header/btn_list", 0.5);
  Moment("chapter list from the miss screen, the list's interstitial", kFull);
  UntilFullScreenGone();
  Moment("chapter list from the miss screen", kBanner);
  ExpectClean();
}

}  // namespace
}  // namespace nz::test
