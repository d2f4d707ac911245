// The ad managers' states against the stand-in networks: loads that hide what is shown, rebuilt
// slots, retries (30 s, 3 s, 10 s, at once, never), the banner's wish across the background,
// and the second network's first show.
#include "ads_fixture.h"

namespace nz::test {
namespace {

int OnScreen(GameHarness& g, const std::string& name) {
  Node* overlay = g.Find("AdViews");
  int n = 0;
  if (overlay)
    for (auto& c : overlay->Children())
      if (c->Name() == name && !c->PendingDestroy()) n += c->ActiveSelf() ? 1 : 0;
  return n;
}
int Existing(GameHarness& g, const std::string& name) {
  Node* overlay = g.Find("AdViews");
  int n = 0;
  if (overlay)
    for (auto& c : overlay->Children())
      if (c->Name() == name && !c->PendingDestroy()) ++n;
  return n;
}
double FirstAfter(const GameHarness& g, const std::string& kind, const std::string& action,
                  const std::string& slot, double after) {
  for (auto& e : g.Events("ad"))
    if (e.value("kind", "") == kind && e.value("action", "") == action &&
        e.value("slot", "") == slot && e.value("t", 0.0) > after)
      return e.value("t", -1.0);
  return -1;
}

using Managers = AdsTest;

TEST_F(Managers, ALoadCompletingHidesTheShownViewAndSetupKeepsThreeViews) {
  auto& r = *RectangleManager::Instance();
  ASSERT_TRUE(r.Slot().isLoaded);
  r.ShowRectangle(RectangleManager::BeforeResult);
  EXPECT_EQ(OnScreen(*this, "Rectangle"), 1);
  r.HideRectangleAll();  // hidden, and each view reloading
  EXPECT_EQ(OnScreen(*this, "Rectangle"), 0);
  r.ShowRectangle(RectangleManager::BeforeResult);
  EXPECT_EQ(OnScreen(*this, "Rectangle"), 1) << "still loaded while it reloads";
  const double at = Now();
  ASSERT_TRUE(RunUntil([&] { return OnScreen(*this, "Rectangle") == 0; }, 1.0));
  EXPECT_NEAR(Now() - at, 0.5, kFrame) << "gone when the reload arrives";

  const int others = Existing(*this, "Rectangle") - 3;
  r.Setup();
  r.Setup();
  Step();  // freed views leave at the end of the frame
  EXPECT_EQ(r.Slot().Views().size(), 3u);
  EXPECT_EQ(Existing(*this, "Rectangle") - others, 3);
}

TEST_F(Managers, AShowBeforeAnyLoadStaysEmptyAfterTheLoads) {
  auto& r = *RectangleManager::Instance();
  r.Setup();
  r.ShowRectangle(RectangleManager::BeforeResult);
  EXPECT_EQ(Ads("rect", "not_ready", "admob1"), 1);
  RunFor(1.0);
  EXPECT_TRUE(r.Slot().isLoaded);
  EXPECT_EQ(OnScreen(*this, "Rectangle"), 0);
  // A single-view slot that never loaded hides and requests nothing.
  auto& second = *RectangleManager2nd::Instance();
  second.Setup();
  const int loads = Ads("rect", "load", "admob2");
  second.HideRectangle();
  EXPECT_EQ(Ads("rect", "load", "admob2"), loads);
}

class NoFill : public AdsTest {
 protected:
  double Fill() const override { return 0.0; }
};

TEST_F(NoFill, RetriesOfEachSlot) {
  RunFor(35.0);
  struct Case {
    const char* kind;
    const char* slot;
    int setups;  // in the first 35 s
  } cases[] = {
      {"rect", "admob1", 2}, {"rect", "admob2", 2}, {"rect", "admob3", 2},
      {"trap", "admob1", 2}, {"trap", "admob2", 1}, {"trap", "admob3", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.slot);
    EXPECT_EQ(Ads(c.kind, "setup", c.slot), c.setups);
    if (c.setups < 2) {
      EXPECT_EQ(Ads(c.kind, "load", c.slot), 1) << "given up after one failure";
      continue;
    }
    double failed = FirstAfter(*this, c.kind, "failed", c.slot, 0);
    double again = FirstAfter(*this, c.kind, "setup", c.slot, failed);
    EXPECT_NEAR(again - failed, 30.0, 1e-6);
  }
  // The full-screen units every 3 s, the second network every 10 s.
  for (const char* kind : {"interstitial", "rewarded"}) {
    SCOPED_TRACE(kind);
    double failed = FirstAfter(*this, kind, "failed", "max", 0);
    EXPECT_NEAR(FirstAfter(*this, kind, "load", "max", failed) - failed, 3.0, 1e-6);
  }
  double failed = FirstAfter(*this, "rect", "failed", "adg", 0);
  EXPECT_NEAR(FirstAfter(*this, "rect", "load", "adg", failed) - failed, 10.0, 1e-6);
  // Nothing is ever on screen.
  EXPECT_EQ(OnScreen(*this, "Rectangle") + OnScreen(*this, "Banner"), 0);
  EXPECT_FALSE(Max().ShowInterstitial());
  EXPECT_EQ(OnScreen(*this, "Interstitial"), 0);
}

TEST_F(NoFill, ABannerArrivingWhileUnwantedStaysHidden) {
  Max().HideBanner();
  scene->Services().adFill = 1.0;  // the banner's next try fills
  ASSERT_TRUE(RunUntil([&] { return Ads("banner", "loaded") == 1; }, 31.0));
  EXPECT_EQ(OnScreen(*this, "Banner"), 0);
  GM().ShowBanner();
  EXPECT_EQ(OnScreen(*this, "Banner"), 1);
}

TEST_F(Managers, TheBannerIsHiddenAgainHalfASecondAfterComingBack) {
  Max().HideBanner();
  const int hides = Ads("banner", "hide");
  scene->Pause(true);
  scene->Pause(false);
  const double back = Now();
  Frames(29);
  EXPECT_EQ(Ads("banner", "hide"), hides);
  Frames(1);
  EXPECT_EQ(Ads("banner", "hide"), hides + 1);
  EXPECT_NEAR(LastAd("banner", "hide") - back, 0.5, 1e-4);
  EXPECT_EQ(OnScreen(*this, "Banner"), 0);
}

// A show before the first ad starts the view again (hidden) instead of showing; the next
// receipt only logs, and the next show brings it up; where it shows follows the type.
TEST_F(NoFill, TheSecondNetworksFirstShow) {
  auto& adg = *AdgRectangleManager::Instance();
  ASSERT_FALSE(AdgRectangleManager::adg_init_flag);
  scene->Services().adFill = 1.0;
  adg.ShowADGRectangle(0);
  EXPECT_TRUE(AdgRectangleManager::adg_init_flag);
  EXPECT_EQ(Ads("rect", "not_ready", "adg"), 1);
  ASSERT_TRUE(RunUntil([&] { return Ads("rect", "loaded", "adg") == 1; }, 1.0));
  EXPECT_EQ(OnScreen(*this, "AdgRectangle"), 0) << "started hidden, and no show was made";
  adg.ShowADGRectangle(1);  // a trap place on the normal manager: the centre
  EXPECT_EQ(OnScreen(*this, "AdgRectangle"), 1);
  Node* view = nullptr;
  for (auto& c : Find("AdViews")->Children())
    if (c->Name() == "AdgRectangle" && c->ActiveSelf()) view = c.get();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->anchorMin(), Vec2(0.5f, 0.5f));
  adg.ShowADGRectangle(0);
  EXPECT_EQ(view->anchorMin(), Vec2(0.5f, 0.f)) << "the bottom centre";
  // Hidden and reloading, as the policy's hide does: it stays hidden with a new ad coming.
  adg.HideADGRectangle();
  adg.LoadADGRectangle();
  RunFor(1.0);
  EXPECT_EQ(OnScreen(*this, "AdgRectangle"), 0);
}

}  // namespace
}  // namespace nz::test
