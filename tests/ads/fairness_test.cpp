// What the player can still do with the ads up: the title's links with the banner on screen, a
// screen's ad that takes no tap in its first half second, no empty trap when nothing has loaded.
#include "ads_fixture.h"

namespace nz::test {
namespace {

class TitleWithBanner : public AdsTest {
 protected:
  nlohmann::json Status() const override { return AdStatus({{"share_link", kShareLink}}); }
};

// The 「i」 and review buttons lie above the banner's strip: both open their link.
TEST_F(TitleWithBanner, InfoAndReviewOpenTheirLinks) {
  ASSERT_TRUE(RunUntil([&] { return LayerName() == "TopLayer"; }, 3.0));
  Record<Progress>(GM()).IsFirstOpen = false;  // the title itself, without the opening film over it
  Enter("TopLayer");
  RunFor(3.0);  // the title's animation over
  ASSERT_EQ(Shown("Banner"), 1) << "the banner is up";
  const size_t before = Events("url").size();
  for (const char* b : {"Layers/TopLayer/btn_i", "Layers/TopLayer/btn_review"}) {
    SCOPED_TRACE(b);
    Node* hit = scene->GetInput().Raycast(Input::NodeCenterOnScreen(Find(b)));
    EXPECT_TRUE(hit && (hit == Find(b) || hit->Parent() == Find(b)))
        << "the tap lands on " << (hit ? hit->Name() : "nothing");
    Tap(b);
    RunFor(0.3);
  }
  EXPECT_EQ(Events("url").size() - before, 2u) << "two links opened";
  EXPECT_EQ(Count("ad_tap", "creative", "Banner"), 0);
}

class RectangleEveryTime : public AdsTest {
 protected:
  nlohmann::json Status() const override {
    return AdStatus({{"rectangle_on", 1}, {"admob_ratio", 0}, {"admob_ratio_2", 100},
                     {"admob_ratio_3", 0}, {"adg_ratio", 0}});
  }
};

// A tap on the rectangle in the 30 frames after it came up does nothing; from the 31st on it is
// an ad click.
TEST_F(RectangleEveryTime, NoTapInTheFirstHalfSecond) {
  Enter("ClearLayer");
  ASSERT_EQ(Shown("Rectangle"), 1);
  const double shown = LastAd("rect", "show");
  Node* rect = nullptr;
  for (auto& c : Find("AdViews")->Children())
    if (c->Name() == "Rectangle" && c->ActiveSelf()) rect = c.get();
  ASSERT_NE(rect, nullptr);
  const Vec2 at = Input::NodeCenterOnScreen(rect);
  auto taps = [&](bool taken) {
    int n = 0;
    for (auto& e : Events("ad_tap"))
      if (e.value("creative", "") == "Rectangle" && e.value("taken", !taken) == taken) ++n;
    return n;
  };
  // Two fingers, so that one click lands in frame 29 after the show and the next in frame 30.
  Frames(27 - FramesIn(Now() - shown));
  EXPECT_NEAR(Now() - shown, 27 * kFrame, 1e-3);
  scene->GetInput().PointerDown(0, at);
  Step();
  EXPECT_NEAR(Now() - shown, 28 * kFrame, 1e-3);
  scene->GetInput().PointerUp(0, at);
  scene->GetInput().PointerDown(1, at);
  Step();
  EXPECT_NEAR(Now() - shown, 29 * kFrame, 1e-3);
  EXPECT_EQ(taps(false), 1) << "frame 29: still the guard";
  EXPECT_EQ(taps(true), 0);
  scene->GetInput().PointerUp(1, at);
  Step();
  EXPECT_NEAR(Now() - shown, 30 * kFrame, 1e-3);
  EXPECT_EQ(taps(true), 1) << "frame 30: an ad click";
}

class TrapButNothingFills : public AdsTest {
 protected:
  nlohmann::json Status() const override {
    return AdStatus({{"trap_on", 1}, {"trap_count", 1}, {"trap_count_2nd", 1}, {"rectangle_on", 1}});
  }
  double Fill() const override { return 0.0; }
};

// With nothing loaded no empty panel comes up to be closed; the screen goes on once the trap's
// time is over.
TEST_F(TrapButNothingFills, NoEmptyTrapPanel) {
  for (const char* screen : {"ClearLayer", "MissLayer", "GoodClearLayer"}) {
    SCOPED_TRACE(screen);
    Record<StoryPlace>(GM()).CurrentTalk = 5;
    const double at = Now();
    Enter(screen);
    RunFor(2.5);
    EXPECT_EQ(Ads("trap_panel", "show", "", at), 0);
    EXPECT_FALSE(Find(std::string("Layers/") + screen + "/Trap")->ActiveSelf());
    Tap(std::string("Layers/") + screen + "/btn_next");
    RunFor(1.0);
    EXPECT_NE(LayerName(), screen) << "next works";
  }
}

}  // namespace
}  // namespace nz::test
