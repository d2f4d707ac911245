// The frame a result screen keeps for its rectangle ad (with its 「広告」 label) is on screen only
// on an entry that asks for a rectangle: an entry whose ad moment is a trap, or no ad at all,
// leaves no empty frame behind, before the trap, under it or after its close.
#include "../ads/ads_fixture.h"
#include "state/records.h"

namespace nz::test {
namespace {

// Every second result screen a trap (the clear and miss screens count together, the two endings
// together), a rectangle on the others.
class TrapEverySecond : public AdsTest {
 protected:
  nlohmann::json Status() const override {
    return AdStatus({{"trap_on", 1},
                     {"trap_count", 2},
                     {"trap_count_2nd", 2},
                     {"trap_time", 1.5},
                     {"rectangle_on", 1}});
  }
  bool FrameShown(const std::string& screen) {
    Node* ad = Find("Layers/" + screen + "/AD");
    EXPECT_NE(ad, nullptr) << screen;
    return ad && ad->ActiveInHierarchy();
  }
};

TEST_F(TrapEverySecond, NoEmptyAdFrameAroundATrap) {
  Record<StoryPlace>(GM()).CurrentTalk = 5;  // the clear talk, for the endings
  for (const char* screen : {"ClearLayer", "MissLayer", "GoodClearLayer", "BadEndLayer"}) {
    SCOPED_TRACE(screen);
    Enter(screen);
    RunFor(0.1);
    EXPECT_TRUE(FrameShown(screen)) << "a rectangle entry keeps its frame";
    Node* trap = Find(std::string("Layers/") + screen + "/Trap");
    ASSERT_NE(trap, nullptr);

    Enter(screen);  // the counter's second: a trap falls due
    RunFor(0.1);
    EXPECT_FALSE(FrameShown(screen)) << "while the trap is due";
    ASSERT_TRUE(RunUntil([&] { return trap->ActiveSelf(); }, 3.0)) << "the trap comes";
    EXPECT_FALSE(FrameShown(screen)) << "under the trap";
    RunFor(0.6);  // past the close delay of the screens that have one
    Tap(std::string("Layers/") + screen + "/Trap/btn_close");
    RunFor(0.1);
    ASSERT_FALSE(trap->ActiveSelf()) << "closed";
    EXPECT_EQ(Shown("Banner"), 1) << "the banner is back";
    EXPECT_FALSE(FrameShown(screen)) << "after the close";
  }
}

class TrapsOff : public AdsTest {
 protected:
  nlohmann::json Status() const override {
    return AdStatus({{"trap_on", 0}, {"trap_count", 2}, {"rectangle_on", 1}});
  }
};

// At the counter with traps off the entry shows no ad at all: no frame either.
TEST_F(TrapsOff, NoFrameOnAnEntryWithoutAnAd) {
  Enter("ClearLayer");
  RunFor(0.1);
  ASSERT_TRUE(Find("Layers/ClearLayer/AD")->ActiveInHierarchy());
  Enter("MissLayer");
  RunFor(0.1);
  EXPECT_FALSE(Find("Layers/MissLayer/AD")->ActiveInHierarchy());
  EXPECT_EQ(Ads("rect", "show", "", Now() - 0.2), 0);
}

}  // namespace
}  // namespace nz::test
