// The placement rules where a slip shows only in which source, which unit or which counter is
// used: each fixture's normal and trap weights differ, so a rule reading the wrong set, the wrong
// code or the wrong counter shows the wrong creative or none.
#include <map>
#include <set>

#include "ads/ad_networks.h"
#include "ads_fixture.h"
#include "content/content_reader.h"
#include "state/records.h"
#include "ui/settings_data.h"

namespace nz::test {
namespace {

// Which sources were asked to show, by kind and slot, after a time.
std::string ShownSlots(const AdsTest& t, const std::string& kind, double after) {
  std::string s;
  for (auto& e : t.Events("ad"))
    if (e.value("kind", "") == kind && e.value("action", "") == "show" && e.value("t", 0.0) > after)
      s += (s.empty() ? "" : ",") + e.value("slot", std::string());
  return s;
}

// ---------------------------------------------------------------- the draw

class DrawEnds : public AdsTest {
 protected:
  // Normal: 1 / 0 / 0 / 99 (only a draw of 0 would give slot 1); traps: 0 / 0 / 0 / 99 (a draw of
  // 100 gives slot 1, every other draw the second network).
  nlohmann::json Status() const override {
    return AdStatus({{"admob_ratio", 1}, {"admob_ratio_2", 0}, {"admob_ratio_3", 0},
                     {"adg_ratio", 99}, {"trap_admob_ratio", 0}, {"trap_admob_ratio_2", 0},
                     {"trap_admob_ratio_3", 0}, {"trap_adg_ratio", 99}});
  }
};

// The draw runs over 1..100: never 0 (the normal set never gives slot 1), and 100 comes up (the
// trap set gives slot 1 about once in a hundred).
TEST_F(DrawEnds, TheDrawRunsFromOneToAHundred) {
  int normalSlot1 = 0, trapSlot1 = 0;
  for (int i = 0; i < 3000; ++i) {
    normalSlot1 += ads::DrawRectangle(scene.get(), RemoteDataManager::GetStatus(), false) == kRectAdmob1;
    trapSlot1 += ads::DrawRectangle(scene.get(), RemoteDataManager::GetStatus(), true) == kRectAdmob1;
  }
  EXPECT_EQ(normalSlot1, 0) << "a draw of 0";
  EXPECT_GT(trapSlot1, 5) << "no draw of 100";
  EXPECT_LT(trapSlot1, 80);
}

// ---------------------------------------------------------------- set-up and units

class OnlyTrapWeights : public AdsTest {
 protected:
  nlohmann::json Status() const override {
    return AdStatus({{"admob_ratio", 0}, {"admob_ratio_2", 0}, {"admob_ratio_3", 0},
                     {"adg_ratio", 0}, {"trap_admob_ratio", 0}, {"trap_admob_ratio_2", 40},
                     {"trap_admob_ratio_3", 0}, {"trap_adg_ratio", 60}, {"admob_testAd_on", 1}});
  }
};

// A source weighted only for traps is set up all the same (its normal and its trap view); one
// weighted in neither set is not. In test mode slot 1 would ask for the published test units, and
// slots 2 and 3 still ask for the operator's.
TEST_F(OnlyTrapWeights, SetUpByTheTrapWeightAlone) {
  EXPECT_EQ(Ads("rect", "setup", "admob2"), 1);
  EXPECT_EQ(Ads("trap", "setup", "admob2"), 1);
  EXPECT_EQ(Ads("rect", "setup", "adg") + Ads("trap", "setup", "adg"), 2);
  EXPECT_EQ(Ads("rect", "setup", "admob1") + Ads("rect", "setup", "admob3"), 0);
  auto data = AdvertisementData::Load(scene->GetResources());
  ASSERT_TRUE(data);
  for (auto& e : Events("ad")) {
    if (e.value("action", "") == "load" && e.value("slot", "") == "admob2" && e.contains("unit")) {
      EXPECT_EQ(e.value("unit", ""), data->ANDROID.ADMOB_RECTANGLE_2);
    }
  }
}

class TestMode : public AdsTest {
 protected:
  nlohmann::json Status() const override { return AdStatus({{"admob_testAd_on", 1}}); }
};

TEST_F(TestMode, SlotOneAsksForThePublishedTestUnits) {
  auto data = AdvertisementData::Load(scene->GetResources());
  ASSERT_TRUE(data);
  std::map<std::string, std::set<std::string>> units;  // "kind/slot" -> units asked for
  for (auto& e : Events("ad"))
    if (e.value("action", "") == "load" && e.contains("unit"))
      units[e.value("kind", "") + "/" + e.value("slot", "")].insert(e.value("unit", ""));
  const std::set<std::string> test = {AdmobSlot::kTestUnitAndroid};
  EXPECT_EQ(units["rect/admob1"], test);
  EXPECT_EQ(units["trap/admob1"], test);
  EXPECT_EQ(units["rect/admob2"], std::set<std::string>{data->ANDROID.ADMOB_RECTANGLE_2});
  EXPECT_EQ(units["trap/admob3"], std::set<std::string>{data->ANDROID.ADMOB_RECTANGLE_3});
}

// Weighted through the content's map alone, with none of the fixed keys: only the networks the
// map weighs are set up, and the draws show them (normal rectangles from slot 3, traps from the
// second network).
class MapWeightsOnly : public AdsTest {
 protected:
  nlohmann::json Status() const override {
    nlohmann::json s =
        AdStatus({{"rectangle_on", 1}, {"trap_on", 1}, {"trap_count", 2}, {"trap_time", 0.5}});
    for (const FixedWeightKey& k : FixedWeightKeys()) s.erase(k.key);
    s["rectangle_weights"] = {{"admob3", {{"normal", 100}}}, {"adg", {{"trap", 100}}}};
    return s;
  }
};

TEST_F(MapWeightsOnly, TheMapSetsUpAndDrawsItsNetworks) {
  EXPECT_EQ(Ads("rect", "setup", "admob3") + Ads("trap", "setup", "admob3"), 2);
  EXPECT_EQ(Ads("rect", "setup", "adg") + Ads("trap", "setup", "adg"), 2);
  EXPECT_EQ(Ads("rect", "setup", "admob1") + Ads("rect", "setup", "admob2"), 0);
  EXPECT_EQ(Ads("trap", "setup", "admob1") + Ads("trap", "setup", "admob2"), 0);
  const double at = Now();
  Enter("ClearLayer");
  EXPECT_EQ(ShownSlots(*this, "rect", at), "admob3");
  EXPECT_EQ(Record<AdCounters>(GM()).CurrentRectangle, kRectAdmob3);
  Enter("NextLayer");
  const double trapAt = Now();
  Enter("ClearLayer");
  RunFor(1.0);
  EXPECT_EQ(ShownSlots(*this, "trap", trapAt), "adg");
  EXPECT_EQ(Record<AdCounters>(GM()).CurrentTrapRectangle, kRectAdg);
}

// ---------------------------------------------------------------- which source a code shows

struct CodeCase {
  const char* name;
  int r1, r2, r3, g;  // normal weights; the trap set is the same, shifted by one source
  const char* rect;   // the slot the normal draw shows
  const char* trap;   // the slot the trap draw shows
};

class EachCode : public AdsTest, public ::testing::WithParamInterface<CodeCase> {
 protected:
  nlohmann::json Status() const override {
    const CodeCase& c = GetParam();
    // Traps one source further on: slot 1 -> 2 -> 3 -> second network -> slot 1.
    return AdStatus({{"rectangle_on", 1}, {"trap_on", 1}, {"trap_count", 2}, {"trap_time", 0.5},
                     {"admob_ratio", c.r1}, {"admob_ratio_2", c.r2}, {"admob_ratio_3", c.r3},
                     {"adg_ratio", c.g}, {"trap_admob_ratio", c.g}, {"trap_admob_ratio_2", c.r1},
                     {"trap_admob_ratio_3", c.r2}, {"trap_adg_ratio", c.r3}});
  }
};

// A clear screen's rectangle, then the next one's trap (in the middle); the shown source by code.
TEST_P(EachCode, TheCodesSource) {
  const CodeCase& c = GetParam();
  const double at = Now();
  Enter("ClearLayer");
  EXPECT_EQ(ShownSlots(*this, "rect", at), c.rect);
  Enter("NextLayer");
  const double trapAt = Now();
  Enter("ClearLayer");
  RunFor(1.0);
  EXPECT_EQ(ShownSlots(*this, "trap", trapAt), c.trap);
  // The second network's trap is placed in the middle, its rectangle at the bottom.
  Node* adg = nullptr;
  for (auto& v : Find("AdViews")->Children())
    if (v->Name() == "AdgRectangle" && v->ActiveSelf()) adg = v.get();
  if (std::string(c.trap) == "adg") {
    ASSERT_NE(adg, nullptr);
    EXPECT_NEAR(adg->CanvasRect().Center().y, 0.f, 1.f) << "the trap in the middle";
  }
}

INSTANTIATE_TEST_SUITE_P(Codes, EachCode,
                         ::testing::Values(CodeCase{"slot1", 100, 0, 0, 0, "admob1", "admob2"},
                                           CodeCase{"slot2", 0, 100, 0, 0, "admob2", "admob3"},
                                           CodeCase{"slot3", 0, 0, 100, 0, "admob3", "adg"},
                                           CodeCase{"adg", 0, 0, 0, 100, "adg", "admob1"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the second network's view

class SecondNetworkOnly : public AdsTest {
 protected:
  nlohmann::json Status() const override {
    return AdStatus({{"rectangle_on", 1}, {"admob_ratio", 0}, {"admob_ratio_2", 0},
                     {"admob_ratio_3", 0}, {"adg_ratio", 100}, {"trap_admob_ratio", 0},
                     {"trap_admob_ratio_2", 0}, {"trap_admob_ratio_3", 0}, {"trap_adg_ratio", 0}});
  }
};

// The first placement of the launch shows the view (its first ad arrived at set-up); every
// placement after a hide shows a fresh one (the hide asks for it).
TEST_F(SecondNetworkOnly, FirstPlacementShowsAndEachHideReloads) {
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    const int loads = Ads("rect", "load", "adg");
    Enter("ClearLayer");
    EXPECT_EQ(Shown("AdgRectangle"), 1) << "the view on screen";
    Tap("Layers/ClearLayer/btn_next");
    RunFor(1.0);
    EXPECT_EQ(Shown("AdgRectangle"), 0);
    EXPECT_EQ(Ads("rect", "load", "adg") - loads, 1) << "a fresh ad asked for";
    EXPECT_EQ(Ads("rect", "loaded", "adg", Now() - 1.0), 1) << "and received";
  }
}

// Without a connection the view asks again at once, and shows once the connection is back.
TEST_F(SecondNetworkOnly, NeedConnectionAsksAgainAtOnce) {
  services->SetNetworkReachable(false);
  GM().HideRectangle();  // a reload, which finds no connection
  RunFor(0.55);
  const int failed = Ads("rect", "failed", "adg");
  ASSERT_GE(failed, 1);
  const int loads = Ads("rect", "load", "adg");
  RunFor(0.5);
  EXPECT_GT(Ads("rect", "load", "adg"), loads) << "asked again without waiting";
  services->SetNetworkReachable(true);
  RunFor(1.0);
  EXPECT_GE(Ads("rect", "loaded", "adg", Now() - 1.0), 1);
}

// ---------------------------------------------------------------- banner and counters

class RectanglesOff : public AdsTest {
 protected:
  nlohmann::json Status() const override { return AdStatus({{"rectangle_on", 0}}); }
};

// With rectangles off, each result screen shows the banner instead.
TEST_F(RectanglesOff, TheBannerInstead) {
  for (const char* screen : {"ClearLayer", "MissLayer", "GoodClearLayer"}) {
    SCOPED_TRACE(screen);
    Record<StoryPlace>(GM()).CurrentTalk = 5;
    Enter(screen);
    EXPECT_EQ(Shown("Banner"), 1);
    EXPECT_EQ(Shown("Rectangle") + Shown("AdgRectangle"), 0);
    Enter("NovelLayer");
  }
}

class EndingTraps : public AdsTest {
 protected:
  // The endings' trap every 2nd entry, the outcome screens' never.
  nlohmann::json Status() const override {
    return AdStatus({{"trap_on", 1}, {"trap_count", 1000}, {"trap_count_2nd", 2},
                     {"rectangle_on", 1}, {"trap_time", 0.5}});
  }
};

// The endings count on a counter of their own: an outcome screen between two endings neither
// moves nor is moved by it.
TEST_F(EndingTraps, TheEndingsCountOnTheirOwnCounter) {
  auto& counters = Record<AdCounters>(GM());
  Record<StoryPlace>(GM()).CurrentTalk = 5;
  Enter("GoodClearLayer");
  EXPECT_EQ(counters.TrapCount2nd, 1);
  EXPECT_EQ(counters.TrapCount, 0);
  Enter("ClearLayer");
  EXPECT_EQ(counters.TrapCount, 1);
  EXPECT_EQ(counters.TrapCount2nd, 1);
  const double at = Now();
  Enter("BadEndLayer");
  RunFor(1.0);
  EXPECT_EQ(Ads("trap_panel", "show", "BadEndLayer", at), 1) << "the 2nd ending: its trap";
  EXPECT_EQ(counters.TrapCount2nd, 0);
  EXPECT_EQ(counters.TrapCount, 1);
}

class EveryInterstitial : public AdsTest {
 protected:
  nlohmann::json Status() const override {
    return AdStatus({{"interstitial_count", 2}, {"interstitial_count_2nd", 1}});
  }
};

// The bad end asks with its own word: once the interstitial is over, the bad end's continue
// runs (the story follows the bad end's jump rather than moving on and saving).
TEST_F(EveryInterstitial, TheBadEndAsksWithItsOwnWord) {
  auto* bad = Layer<BadEndLayer>("BadEndLayer");
  ASSERT_NE(bad, nullptr);
  Record<StoryPlace>(GM()).CurrentTalk = 1;
  Enter("BadEndLayer");
  bad->OnPointerClickBtnNext();
  EXPECT_EQ(Record<AdCounters>(GM()).InterstitialTrigger, "bad");
  ASSERT_TRUE(RunUntil([&] { return LayerName() == "NovelLayer"; }, 7.0));
  EXPECT_EQ(Record<AdCounters>(GM()).InterstitialTrigger, "");
}

// The retry press is no interstitial moment: only the retry screen's entry counts.
TEST_F(EveryInterstitial, TheRetryPressCountsNothing) {
  auto& counters = Record<AdCounters>(GM());
  Enter("RetryLayer");
  EXPECT_EQ(counters.InterstitialCount, 1);
  RunFor(0.6);
  Tap("Layers/RetryLayer/btn_retry");
  EXPECT_EQ(counters.InterstitialCount, 1);
}

// An interstitial that fails to display is asked for again at once: the next moment has one.
TEST_F(EveryInterstitial, AFailedDisplayLoadsAgain) {
  services->QueueAdOutcome("fail");
  Enter("NextLayer");
  Enter("NextLayer");  // the 2nd: shown, and it fails
  ASSERT_TRUE(RunUntil([&] { return Ads("interstitial", "failed") >= 1; }, 1.0));
  RunFor(1.0);
  Enter("NextLayer");
  const double at = Now();
  Enter("NextLayer");
  EXPECT_EQ(Ads("interstitial", "show", "max", at - 1e-3), 1);
  EXPECT_EQ(Shown("Interstitial"), 1);
}

}  // namespace
}  // namespace nz::test
