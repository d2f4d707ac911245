// A full-screen ad closed by its ×: the tap ends the ad and reaches nothing of the screen behind
// it, although the × sits right over the header's settings button (and the title's buttons).
// The press and the release come frames apart, as a finger's do.
#include "ads_fixture.h"

namespace nz::test {
namespace {

using CloseTap = AdsTest;

struct Behind {
  const char* screen;
  int framesHeld;  // between the press and the release
};

TEST_F(CloseTap, TheTapThatClosesAnInterstitialGoesNowhereElse) {
  const Behind cases[] = {{"NovelLayer", 1}, {"NovelLayer", 8}, {"NovelLayer", 30},
                          {"TopLayer", 8},   {"ClearLayer", 8}, {"StageSelectLayer", 8}};
  for (const Behind& c : cases) {
    SCOPED_TRACE(std::string(c.screen) + " held " + std::to_string(c.framesHeld));
    Enter(c.screen);
    RunFor(1.0);
    const int dismissed = Ads("interstitial", "dismissed");
    const double shownAt = Now();
    ASSERT_TRUE(Max().ShowInterstitial());
    Step();
    Node* close = Find("AdViews/Interstitial/btn_close");
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(close->ActiveInHierarchy());
    const Vec2 at = Input::NodeCenterOnScreen(close);
    scene->GetInput().PointerDown(0, at);
    Frames(c.framesHeld);
    scene->GetInput().PointerUp(0, at);
    Step();
    RunFor(1.0);
    EXPECT_EQ(Shown("Interstitial"), 0) << "the × closed the ad";
    EXPECT_EQ(Ads("interstitial", "dismissed"), dismissed + 1);
    EXPECT_EQ(Count("dialog_show", "", "", shownAt), 0) << "a dialog opened behind the ad";
    EXPECT_EQ(Layers().LayerNanme(), c.screen) << "the screen behind the ad was left";
    if (c.screen == std::string("NovelLayer")) {
      // The spot is the settings button's: the same tap with the ad gone opens the settings.
      const double after = Now();
      Tap(at);
      RunFor(0.5);
      EXPECT_EQ(Count("dialog_show", "name", "ConfigDialog", after), 1);
      Node* x = Find("Dialogs/ConfigDialog/btn_close");
      if (!x) x = Find("Dialogs/ConfigDialog/bg/btn_close");
      ASSERT_NE(x, nullptr);
      Tap(x);
      RunFor(1.0);
    }
  }
}

}  // namespace
}  // namespace nz::test
