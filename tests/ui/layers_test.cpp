// Layer switching: the splash hand-over, the names, the fade switch landing later, the header.
#include <gtest/gtest.h>

#include "engine/log.h"
#include "engine/tween.h"
#include "ui/click.h"
#include "ui_fixture.h"

namespace nz::test {
namespace {

// Turns the trace's "layer" events into pairs of time and name, in the order the layers were
// entered. The splash entry made by Start is among them, so callers count from there.
std::vector<std::pair<double, std::string>> LayerEvents(Scene& s) {
  std::vector<std::pair<double, std::string>> out;
  for (auto& e : s.GetTrace().Events("layer"))
    out.emplace_back(e["t"].get<double>(), e["name"].get<std::string>());
  return out;
}

TEST(Layers, EveryLayerOfTheTableIsCreatedAndOnlyTheSplashIsActive) {
  GameScene g;
  ASSERT_TRUE(g.Start());
  const char* names[] = {"SplashLayer",   "TopLayer",         "NovelLayer",
                         "PlayLayer",     "ClearLayer",       "MissLayer",
                         "RetryLayer",    "NextLayer",        "GoodClearLayer",
                         "BadEndLayer",   "StageSelectLayer", "StageSelectPageLayer",
                         "CategoryLayer", "ResultLayer",      "ScoreLayer",
                         "ConfirmLayer",  "CushionLayer"};
  for (const char* n : names) EXPECT_TRUE(g.Layers().HasLayer(n)) << n;
  // A screen added to the game comes with its id: the table holds those and no other.
  EXPECT_EQ(g.Layers()._layersDictionary.size(), kScreenNames.size() - kFirstTableScreen);
  EXPECT_EQ(g.ActiveLayers(), std::vector<std::string>{"SplashLayer"});
  EXPECT_EQ(g.Layers().LayerNanme(), "SplashLayer");
  EXPECT_FALSE(g.Layers().HasLayer("ListLayer"));
}

// Code names the screens by id: every id of the table answers to a screen of the scene's table,
// and the table holds no screen without one; the opening (built over the title) and the summary
// no screen carries are not rows of it.
TEST(Layers, EveryScreenIdNamesAScreenOfTheTable) {
  GameScene g;
  ASSERT_TRUE(g.Start());
  for (size_t i = 0; i < kScreenNames.size(); ++i) {
    const std::string name(kScreenNames[i]);
    EXPECT_EQ(g.Layers().HasLayer(name), i >= kFirstTableScreen) << name;
    EXPECT_EQ(ScreenIdOf(name), static_cast<ScreenId>(i)) << name;
  }
  EXPECT_EQ(g.Layers()._layersDictionary.size(), kScreenNames.size() - kFirstTableScreen);
  EXPECT_EQ(g.Layers().GetLayer(ScreenId::Cushion), g.Layers().GetLayer("CushionLayer"));
  EXPECT_EQ(ScreenName(ScreenId::Opening), "OpeningLayer");
  EXPECT_EQ(ScreenIdOf("ListLayer"), std::nullopt);
}

// The screen shown and the one before it, as ids, follow every kind of switch; a switch to a
// screen no row carries changes neither.
TEST(Layers, TheScreenShownAndTheOneBeforeAreKnownById) {
  GameScene g;
  ASSERT_TRUE(g.Start());
  auto& lm = g.Layers();
  EXPECT_EQ(lm.CurrentScreen(), ScreenId::Splash);
  EXPECT_EQ(lm.PrevScreen(), std::nullopt);
  lm.SetLayer(ScreenId::Result);
  lm.SetLayer(ScreenId::Score);
  EXPECT_EQ(lm.CurrentScreen(), ScreenId::Score);
  EXPECT_EQ(lm.PrevScreen(), ScreenId::Result);
  EXPECT_EQ(lm.LayerNanme(), "ScoreLayer");
  lm.ChangeLayer(ScreenId::Confirm, true);
  EXPECT_EQ(lm.CurrentScreen(), ScreenId::Score) << "a fade switch lands on a later update";
  g.S().RunFor(0.1);
  EXPECT_EQ(lm.CurrentScreen(), ScreenId::Confirm);
  EXPECT_EQ(lm.PrevScreen(), ScreenId::Score);
  lm.BackLayer();
  EXPECT_EQ(lm.CurrentScreen(), ScreenId::Score);
  LogCapture log;
  lm.ChangeLayer(ScreenId::ShindanSummaryPlay, true);
  lm.SetLayer(ScreenId::ShindanSummaryPlay);
  g.S().RunFor(0.1);
  EXPECT_EQ(lm.CurrentScreen(), ScreenId::Score);
  EXPECT_EQ(g.ActiveLayers(), std::vector<std::string>{"ScoreLayer"});
  EXPECT_TRUE(log.Contains("no layer named \"ShindanSummaryPlayLayer\""));
}

// Back to the screen before by the name the manager holds for it: the switch is not thrown off by
// that name changing under it.
TEST(Layers, EnteringTheScreenBeforeByItsOwnName) {
  GameScene g;
  ASSERT_TRUE(g.Start());
  auto& lm = g.Layers();
  EXPECT_EQ(lm.PrevLayer(), nullptr);
  lm.SetLayer(ScreenId::Result);
  lm.SetLayer(ScreenId::Score);
  EXPECT_EQ(lm.PrevLayer(), lm.GetLayer(ScreenId::Result));
  lm.SetLayer(lm.PrevLayerName());
  EXPECT_EQ(lm.LayerNanme(), "ResultLayer");
  EXPECT_EQ(lm.PrevLayerName(), "ScoreLayer");
  EXPECT_EQ(lm.PrevLayer(), lm.GetLayer(ScreenId::Score));
  EXPECT_EQ(g.ActiveLayers(), std::vector<std::string>{"ResultLayer"});
}

TEST(Layers, SplashHandsOverToTheTitleAfterOneSecond) {
  GameScene g;
  ASSERT_TRUE(g.Start());
  // Start has already entered the splash, so the second is counted from here.
  double entered = g.S().Time();
  g.S().RunFor(0.98);  // one frame short of the hand-over
  EXPECT_EQ(g.Layers().LayerNanme(), "SplashLayer");
  g.S().RunFor(0.04);
  auto ev = LayerEvents(g.S());
  // Exactly two: the splash itself and the title, with no other layer in between.
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].second, "SplashLayer");
  EXPECT_EQ(ev[1].second, "TopLayer");
  // The hand-over can only happen on a frame, so it may be up to one frame off the full second.
  EXPECT_NEAR(ev[1].first - ev[0].first, 1.0, kFrame + 1e-6);
  EXPECT_NEAR(ev[0].first, entered, 1e-3);  // the trace keeps 4 decimals
  EXPECT_EQ(g.ActiveLayers(), std::vector<std::string>{"TopLayer"});
  EXPECT_EQ(g.Layers().PrevLayerName(), "SplashLayer");
}

TEST(Layers, PrevLayerNameFollowsEachImmediateSwitch) {
  GameScene g;
  ASSERT_TRUE(g.Start());
  auto& lm = g.Layers();
  // SetLayer works at once; no Step is needed before the names are read.
  lm.SetLayer("ResultLayer");
  lm.SetLayer("ScoreLayer");
  EXPECT_EQ(lm.PrevLayerName(), "ResultLayer");
  EXPECT_EQ(lm.LayerNanme(), "ScoreLayer");
  // Setting the current layer again is a full switch, so it becomes its own predecessor.
  lm.SetLayer("ScoreLayer");
  EXPECT_EQ(lm.PrevLayerName(), "ScoreLayer");
  EXPECT_EQ(g.ActiveLayers(), std::vector<std::string>{"ScoreLayer"});
}

TEST(Layers, BackLayerReturnsToThePreviousAndKeepsPrevLayerName) {
  GameScene g;
  ASSERT_TRUE(g.Start());
  auto& lm = g.Layers();
  lm.SetLayer("ResultLayer");
  lm.SetLayer("ConfirmLayer");
  // Going back is not an ordinary switch: SetLayer("ResultLayer") would have left ConfirmLayer as
  // the previous name, while here both names end up as ResultLayer.
  lm.BackLayer();
  EXPECT_EQ(lm.LayerNanme(), "ResultLayer");
  EXPECT_EQ(lm.PrevLayerName(), "ResultLayer");
  EXPECT_EQ(g.ActiveLayers(), std::vector<std::string>{"ResultLayer"});
}

// A layer that counts its entries and hand-overs, for the life cycle cases.
int gCreates = 0, gEntries = 0, gPreInits = 0;
// Its counters are globals, since AddComponent builds the layer without arguments; a test using
// them has to reset them first.
class CountingLayer : public LayerBase {
  NZ_COMPONENT(CountingLayer)
 public:
  void Create() override {
    LayerBase::Create();
    ++gCreates;
  }
  void Initialize() override {
    LayerBase::Initialize();
    ++gEntries;
    // Asks on every entry for a button that does not exist: the layer must log it and still be
    // entered.
    SetPointerClick("missing_button", [] {});
  }
  void PreInitialize() override { ++gPreInits; }
};
NZ_REGISTER_COMPONENT(CountingLayer);

TEST(Layers, CreatedOnceEnteredOnEveryEntryAndHandedDataWithoutEntering) {
  // Set to zero before the scene exists, so nothing from an earlier run is counted.
  gCreates = gEntries = gPreInits = 0;
  GameScene g;
  // Load instead of Start leaves the first Step to the test, so the extra node can join _layers
  // before the manager's first frame.
  ASSERT_TRUE(g.Load());
  // One more screen in the table: a node under the layers carrying CountingLayer.
  Node* n = g.Find("Layers")->CreateChild("CountingLayer");
  // Inactive before the component is added, so being created cannot be mistaken for being entered.
  n->SetActive(false);
  n->AddComponent<CountingLayer>();
  g.Layers()._layers.push_back(n);
  LogCapture log;
  // This frame creates the layer without entering it: one create, no entry, node still inactive.
  g.S().Step();
  auto& lm = g.Layers();
  EXPECT_EQ(gCreates, 1);
  EXPECT_EQ(gEntries, 0);
  EXPECT_FALSE(n->ActiveSelf());
  // Reaches the layer's PreInitialize while another screen is showing, without activating or
  // entering it.
  lm.PreInitialize("CountingLayer");
  EXPECT_EQ(gPreInits, 1);
  EXPECT_FALSE(n->ActiveSelf());
  EXPECT_NE(lm.GetLayer("CountingLayer"), nullptr);
  lm.SetLayer("CountingLayer");
  lm.SetLayer("CountingLayer");  // the current one again: left and entered afresh
  // Two SetLayer calls make two entries, but Create is not run again, so one-time setup belongs
  // there and per-visit setup in Initialize.
  EXPECT_EQ(gEntries, 2);
  EXPECT_EQ(gCreates, 1);
  EXPECT_TRUE(n->ActiveSelf());
  // The message says that the target UI was not found, with the button's name after the colon.
  EXPECT_TRUE(log.Contains("対象のUIが見つかりません.:missing_button"));
}

// A screen whose entry starts a call, a tween and a routine due at 0.5 s, and a plain call too.
std::vector<std::string> gEntryLog;
class EntryLayer : public LayerBase {
  NZ_COMPONENT(EntryLayer)
 public:
  void Initialize() override {
    LayerBase::Initialize();
    Entry().Invoke("Due", 0.5f, [] { gEntryLog.push_back("call"); });
    Entry().Hold(tw::LocalMoveX(GetNode(), 40, 0.5f)).OnComplete([] {
      gEntryLog.push_back("tween");
    });
    Entry().StartRoutine(Waits());
    Invoke("Plain", 0.5f, [] { gEntryLog.push_back("plain"); });
  }
  Routine Waits() {
    co_await Seconds(0.5f);
    gEntryLog.push_back("routine");
  }
};
NZ_REGISTER_COMPONENT(EntryLayer);

// Each way of leaving the screen 0.3 s into its entry ends what the entry started; the plain call
// stands alone and runs at 0.5 s whatever happened.
TEST(Layers, LeavingAScreenEndsWhatItsEntryStarted) {
  struct Case {
    const char* how;
    std::function<void(LayerManager&)> leave;
    std::vector<std::string> log;
  };
  const std::vector<std::string> all = {"routine", "tween", "call", "plain"};
  const Case cases[] = {
      {"stays", [](LayerManager&) {}, all},
      {"switched away at once", [](LayerManager& lm) { lm.SetLayer("ResultLayer"); }, {"plain"}},
      {"faded away", [](LayerManager& lm) { lm.ChangeLayer("ResultLayer", false); }, {"plain"}},
      {"back to the screen before", [](LayerManager& lm) { lm.BackLayer(); }, {"plain"}},
      // Entered again: the new entry's own steps run 0.5 s after it, the first entry's none.
      {"entered again", [](LayerManager& lm) { lm.SetLayer("EntryLayer"); }, {"plain"}},
  };
  for (const Case& c : cases) {
    gEntryLog.clear();
    GameScene g;
    ASSERT_TRUE(g.Load());
    Node* n = g.Find("Layers")->CreateChild("EntryLayer");
    n->SetActive(false);
    n->AddComponent<EntryLayer>();
    g.Layers()._layers.push_back(n);
    g.S().Step();
    auto& lm = g.Layers();
    lm.SetLayer("ScoreLayer");
    lm.SetLayer("EntryLayer");
    g.Frames(18);  // 0.3 s
    c.leave(lm);
    g.Frames(12);  // 0.5 s
    EXPECT_EQ(gEntryLog, c.log) << c.how;
    if (std::string(c.how) == "entered again") {
      g.Frames(17);
      EXPECT_EQ(gEntryLog.size(), 1u) << "one frame before the second entry's steps";
      g.Frames(1);
      EXPECT_EQ(gEntryLog,
                (std::vector<std::string>{"plain", "routine", "tween", "call", "plain"}));
    }
  }
}

TEST(Layers, EnteringALayerDropsThePreviousScreensFlicks) {
  GameScene g;
  ASSERT_TRUE(g.Start());
  auto* mm = ModelManager::Instance();
  // Callbacks left over would run on the next screen's flicks and, as the first registration is
  // kept, would also block that screen from adding its own.
  mm->AddGestureCallback(FlickDirection::Right, [] {});
  mm->AddGestureCallback(FlickDirection::Left, [] {});
  g.Layers().SetLayer("ResultLayer");
  EXPECT_FALSE(mm->HasGestureCallback(FlickDirection::Right));
  EXPECT_FALSE(mm->HasGestureCallback(FlickDirection::Left));
}

TEST(Layers, UnknownNamesChangeNothingAndAreLogged) {
  GameScene g;
  ASSERT_TRUE(g.Start());
  auto& lm = g.Layers();
  // Moves off the splash first, so that the current and the previous layer are two known,
  // different names to compare with.
  lm.SetLayer("ResultLayer");
  LogCapture log;
  // Counted after that switch, so the end of the test can show that none of the calls traced
  // another one.
  size_t events = g.S().GetTrace().Events("layer").size();
  struct Case {
    const char* what;
    std::function<void()> call;
  } cases[] = {
      {"SetLayer", [&] { lm.SetLayer("ListLayer"); }},
      {"ChangeLayer", [&] { lm.ChangeLayer("ShindanSummaryPlayLayer", true); }},
      {"PreInitialize", [&] { lm.PreInitialize("ListLayer"); }},
      {"GetLayer", [&] { EXPECT_EQ(lm.GetLayer("ListLayer"), nullptr); }},
      {"CrossFade", [&] { lm._fade->CrossFade("ListLayer", false); }},
  };
  for (auto& c : cases) {
    // Each case must log its own message; without clearing, the first one would satisfy all the
    // others.
    log.Clear();
    c.call();
    // Fade switches land on a later update, so a wrongly accepted name needs these frames to show
    // itself.
    g.Frames(2);
    EXPECT_TRUE(log.Contains("no layer named")) << c.what;
    EXPECT_EQ(lm.LayerNanme(), "ResultLayer") << c.what;
    EXPECT_EQ(lm.PrevLayerName(), "SplashLayer") << c.what;
    EXPECT_EQ(g.ActiveLayers(), std::vector<std::string>{"ResultLayer"}) << c.what;
  }
  EXPECT_EQ(g.S().GetTrace().Events("layer").size(), events);
}

TEST(Layers, FadeSwitchLandsOnALaterUpdateAndOverridesAnImmediateSwitch) {
  GameScene g;
  ASSERT_TRUE(g.Start());
  auto& lm = g.Layers();
  // Only files the request: the fade image comes on now, the layer changes in the next Step.
  lm.ChangeLayer("CategoryLayer", true);
  EXPECT_EQ(lm.LayerNanme(), "SplashLayer");  // not yet
  Image* bg = lm._fade->_bg;
  EXPECT_TRUE(bg->Enabled());
  lm.SetLayer("ScoreLayer");  // meanwhile
  EXPECT_EQ(lm.LayerNanme(), "ScoreLayer");
  // The waiting switch is carried out over the newer ScoreLayer. The previous name is taken on
  // landing, so it is ScoreLayer and not the SplashLayer that was current when the fade was asked
  // for.
  g.S().Step();
  EXPECT_EQ(lm.LayerNanme(), "CategoryLayer");
  EXPECT_EQ(lm.PrevLayerName(), "ScoreLayer");
  EXPECT_EQ(g.ActiveLayers(), std::vector<std::string>{"CategoryLayer"});
  EXPECT_FALSE(bg->Enabled());
}

TEST(Layers, SeveralFadeSwitchesLandInTheOrderAsked) {
  GameScene g;
  ASSERT_TRUE(g.Start());
  auto& lm = g.Layers();
  size_t before = g.S().GetTrace().Events("layer").size();
  // Two requests in one frame must both be kept; the second does not replace the first.
  lm.ChangeLayer("ResultLayer", false);
  lm.ChangeLayer("ConfirmLayer", false);
  g.Frames(2);
  auto ev = LayerEvents(g.S());
  // Two more events than before: both layers were really entered, even though only the last one
  // remains.
  ASSERT_EQ(ev.size(), before + 2);
  EXPECT_EQ(ev[before].second, "ResultLayer");
  EXPECT_EQ(ev[before + 1].second, "ConfirmLayer");
  EXPECT_EQ(lm.LayerNanme(), "ConfirmLayer");
}

// The hidden position has the larger y, so the header leaves upwards and a falling value means it
// is sliding in.
float HeaderY(GameScene& g) { return g.Find("Header")->LocalPosition().y; }

TEST(Layers, HeaderReturnsAfterAFadeSwitchWithHeaderAndStaysHiddenWithout) {
  GameScene g;
  ASSERT_TRUE(g.Start());
  auto& ui = g.UI();
  auto& lm = g.Layers();
  EXPECT_FLOAT_EQ(HeaderY(g), UIManager::kHeaderHiddenY);
  EXPECT_FALSE(ui.IsHeaderShown());

  // Set to something other than 0.25 so that the change made by the landing switch can be seen.
  ui.HeaderDispTime = 0.5f;  // the scene's value until the first fade switch
  lm.ChangeLayer("ConfirmLayer", true);
  g.S().Step();  // lands: the header slides in over 0.25 s from now on
  EXPECT_FLOAT_EQ(ui.HeaderDispTime, 0.25f);
  EXPECT_TRUE(ui.IsHeaderShown());
  // Seven of the slide's 15 frames: the header must be strictly between its two positions.
  g.Frames(7);  // 0.1167 s into the slide
  float mid = HeaderY(g);
  EXPECT_LT(mid, UIManager::kHeaderHiddenY);
  EXPECT_GT(mid, UIManager::kHeaderShownY);
  // 7 + 8 = 15 frames, the whole 0.25 s.
  g.Frames(8);  // 0.25 s
  EXPECT_FLOAT_EQ(HeaderY(g), UIManager::kHeaderShownY);

  lm.ChangeLayer("ResultLayer", false);
  // One frame for the switch to land; the 15 after it are the slide out.
  g.Frames(1);
  EXPECT_FALSE(ui.IsHeaderShown());
  g.Frames(15);
  EXPECT_FLOAT_EQ(HeaderY(g), UIManager::kHeaderHiddenY);
  // Another half second, so that a header coming back late would be caught.
  g.Frames(30);
  EXPECT_FLOAT_EQ(HeaderY(g), UIManager::kHeaderHiddenY);
}

TEST(Layers, HeaderSlidesOutAndBackWhenSwitchingBetweenScreensWithHeader) {
  GameScene g;
  ASSERT_TRUE(g.Start());
  auto& lm = g.Layers();
  lm.ChangeLayer("ConfirmLayer", true);
  // One frame to land and 15 to slide in, with a few to spare.
  g.Frames(20);
  ASSERT_FLOAT_EQ(HeaderY(g), UIManager::kHeaderShownY);
  lm.ChangeLayer("CategoryLayer", true);
  // The header starts and ends at the same place, so only the highest y on the way can prove that
  // it moved.
  float highest = HeaderY(g);
  for (int i = 0; i < 20; ++i) {
    g.S().Step();
    highest = std::max(highest, HeaderY(g));
  }
  // A whole unit of margin keeps rounding from passing as movement.
  EXPECT_GT(highest, UIManager::kHeaderShownY + 1.f);  // it did leave
  EXPECT_FLOAT_EQ(HeaderY(g), UIManager::kHeaderShownY);
}

// Every header button leads somewhere: the list to the chapter list (through the fade, header
// kept), the star to the class dialog, the question mark to the help pages, the gear to the
// settings; each dialog slides in over 0.5 s.
TEST(Layers, HeaderButtonsReachTheirScreens) {
  struct Case {
    const char* button;
    const char* layer;   // the layer entered, or nullptr
    const char* dialog;  // the dialog opened, or nullptr
    const char* sound;   // the confirm sound, or nullptr
  };
  const Case cases[] = {
      {"btn_list", "StageSelectLayer", nullptr, nullptr},
      {"btn_special", nullptr, "ClassDialog", "kettei"},
      {"btn_Q", nullptr, "HelpDialog", "kettei"},
      {"btn_config", nullptr, "ConfigDialog", nullptr},
  };
  // A new scene for each button, so no dialog or layer from the row before is left over.
  for (const Case& c : cases) {
    GameScene g;
    ASSERT_TRUE(g.Start());
    auto& lm = g.Layers();
    // Shows the header first; until then it sits at its hidden position.
    lm.ChangeLayer("ConfirmLayer", true);
    g.Frames(20);
    int hook = 0;
    g.UI().GetHeader()->ListPressHook = [&] { ++hook; };
    LogCapture log;
    // Sounds are counted before the tap, so only those the tap causes are compared.
    size_t sounds = g.S().GetTrace().Events("se").size();
    g.Tap(g.Find(std::string("Header/") + c.button));
    // Enough for the list button's switch to land and for the header to slide back in.
    g.Frames(20);
    EXPECT_EQ(hook, std::string(c.button) == "btn_list" ? 1 : 0) << c.button;
    // The dialog buttons must leave the screen behind as it was, on ConfirmLayer.
    EXPECT_EQ(lm.LayerNanme(), c.layer ? c.layer : "ConfirmLayer") << c.button;
    // ListLayer is not in the layer table, so a button asking for it would only log an error.
    EXPECT_FALSE(log.Contains("ListLayer")) << c.button;
    EXPECT_FLOAT_EQ(HeaderY(g), UIManager::kHeaderShownY) << c.button << ": the header stays";
    if (c.dialog) {
      // Only being open is checked: 20 frames are too few for a slide of 0.5 s, which takes 30.
      EXPECT_TRUE(g.UI().IsDialogOpen(c.dialog)) << c.button;
      EXPECT_FLOAT_EQ(g.UI().DialogDispTime, 0.5f) << c.button;
    }
    auto se = g.S().GetTrace().Events("se");
    if (c.sound) {
      ASSERT_EQ(se.size(), sounds + 1) << c.button;
      EXPECT_EQ(se.back().value("id", ""), c.sound) << c.button;
    }
  }
}

TEST(Layers, HeaderBackRunsTheScreensCallbackOnlyOnceOneIsSet) {
  GameScene g;
  ASSERT_TRUE(g.Start());
  g.Layers().ChangeLayer("ConfirmLayer", true);
  g.Frames(20);
  Node* back = g.Find("Header/btn_back");
  g.Tap(back);  // nothing set yet: nothing happens
  int backs = 0;
  // The callback is set on the UIManager after the first tap; that tap is not made up for, so the
  // count ends at 1.
  g.UI().SetCallbackBtnBack([&] { ++backs; });
  g.Tap(back);
  EXPECT_EQ(backs, 1);
}

TEST(Layers, FadeLayerCoversTheWholeCanvas) {
  GameScene g;
  ASSERT_TRUE(g.Start());
  Node* bg = g.Find("Fade/FadeLayer/bg");
  EXPECT_EQ(bg->Size(), Vec2(kCanvasWidth, kCanvasHeight));
  // The image is on only from a fade request until its switch lands; at rest it must be off
  // although its node spans the canvas.
  EXPECT_FALSE(g.Layers()._fade->_bg->Enabled());
  EXPECT_NE(g.Layers()._fade->_canvas, nullptr);
}

}  // namespace
}  // namespace nz::test
