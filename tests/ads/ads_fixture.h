#pragma once
// The game scene with its ad managers and the ad stand-ins, the puzzle fixture's small story and
// a status block of ad values each test chooses; the fixed 1/60 s clock.
#include <gtest/gtest.h>

#include "../common/game_harness.h"
#include "../puzzle/puzzle_fixture.h"
#include "ads/ad_policy.h"
#include "ads/adg_rectangle_managers.h"
#include "ads/max_ad_manager.h"
#include "ads/rectangle_managers.h"
#include "engine/sound.h"
#include "puzzle/outcome_layers.h"
#include "sdk/ad_standins.h"
#include "state/game_manager.h"
#include "story/ending_layers.h"

namespace nz::test {

// Every source weighted, traps and rectangles off unless a test says otherwise; thresholds high
// enough that nothing falls due by itself.
inline nlohmann::json AdStatus(nlohmann::json changes) {
  nlohmann::json s = {{"trap_on", 0},
                      {"trap_time", 1.5},
                      {"trap_count", 1000},
                      {"trap_count_2nd", 1000},
                      {"interstitial_count", 1000},
                      {"interstitial_count_2nd", 1000},
                      {"rectangle_on", 0},
                      {"review_count", 1000},
                      {"admob_ratio", 25},
                      {"admob_ratio_2", 25},
                      {"admob_ratio_3", 25},
                      {"adg_ratio", 25},
                      {"trap_admob_ratio", 25},
                      {"trap_admob_ratio_2", 25},
                      {"trap_admob_ratio_3", 25},
                      {"trap_adg_ratio", 25}};
  for (auto& [k, v] : changes.items()) s[k] = v;
  return s;
}

class AdsTest : public ::testing::Test, public GameHarness {
 protected:
  // The status values of the test (both blocks); the fill rate of its ad requests.
  virtual nlohmann::json Status() const { return AdStatus({}); }
  virtual double Fill() const { return 1.0; }

  void SetUp() override {
    nlohmann::json content = FixtureContent();
    content["status"] = Status();
    content["status_android"] = Status();
    // Two ending talks for the ending screens.
    content["data"][0]["section"][0]["talk"].push_back(
        {{"id", 6}, {"text", "解決"}, {"status", "clear"}});
    UseContent(content);
    scene->Services().adFill = Fill();
    ASSERT_TRUE(LoadScene(PuzzleScene(nlohmann::json::object())));
    ASSERT_TRUE(WaitForContent([] { return RemoteDataManager::IsDone(); })) << "no content";
    // Past the splash screen; the slots set up at the content poll of t = 1 s and loaded 0.5 s
    // later (when they fill).
    RunFor(2.0);
  }
  void TearDown() override { ShutDown(); }

  GameManager& GM() { return *GameManager::Instance(); }
  LayerManager& Layers() { return *LayerManager::Instance(); }
  MaxAdManager& Max() { return *MaxAdManager::Instance(); }
  template <class T>
  T* Layer(const std::string& name) {
    return dynamic_cast<T*>(Layers().GetLayer(name));
  }
  // Enters a screen at once, as its predecessor does.
  void Enter(const std::string& layer) {
    Layers().SetLayer(layer);
    Step();
  }
  // "ad" events of a kind and action (and slot, when given) after a time.
  int Ads(const std::string& kind, const std::string& action, const std::string& slot = "",
          double after = -1) const {
    int n = 0;
    for (auto& e : Events("ad"))
      if (e.value("kind", "") == kind && e.value("action", "") == action &&
          (slot.empty() || e.value("slot", "") == slot) && e.value("t", 0.0) > after)
        ++n;
    return n;
  }
  double LastAd(const std::string& kind, const std::string& action) const {
    double t = -1;
    for (auto& e : Events("ad"))
      if (e.value("kind", "") == kind && e.value("action", "") == action) t = e.value("t", -1.0);
    return t;
  }
  // Test creatives on screen (active nodes under the ad overlay) by name.
  int Shown(const std::string& name) {
    Node* overlay = Find("AdViews");
    int n = 0;
    if (overlay)
      for (auto& c : overlay->Children())
        if (c->Name() == name && c->ActiveSelf() && !c->PendingDestroy()) ++n;
    return n;
  }
  static int FramesIn(double seconds) { return static_cast<int>(seconds * 60 + 0.5); }
};

}  // namespace nz::test
