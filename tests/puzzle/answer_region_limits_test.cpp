// Answer values at the ends of the 32-bit range: the puzzle screen places the region and judges
// the answer button without wrapping round (a region far off the picture stays far off).
#include <limits>

#include "puzzle_fixture.h"

namespace nz::test {
namespace {

constexpr int kMin = std::numeric_limits<int>::min();
constexpr int kMax = std::numeric_limits<int>::max();

Vec2 V(double x, double y) { return {static_cast<float>(x), static_cast<float>(y)}; }

TEST_F(PuzzleTest, ExtremeAnswerValuesAreFittedWithoutWrapping) {
  Enter(kFootprint);
  struct Case {
    float m;
    int x, y, w, h;
    Vec2 size, offset, pos;
  } cases[] = {
      // 935 - (-2^31) needs 33 bits: half of it, cut toward zero.
      {0.5f, 0, kMin, 10, 10, V(5, 5), V(2, 2), V(0, 1073742291.0)},
      // Twice the largest values is past int: held at its ends.
      {2.f, kMax, kMax, kMax, kMax, V(kMax, kMax), V(kMax / 2, kMax / 2), V(kMax, kMin)},
      {1.f, kMin, kMax, kMin, kMin, V(kMin, kMin), V(kMin / 2, kMin / 2),
       V(kMin, 935.0 - kMax)},
      {4.f, -kMax, 0, 1, 1, V(4, 4), V(2, 2), V(kMin, 3740)},
  };
  for (const Case& c : cases) {
    // The magnification is the picture's layout width over its 750 pixels.
    StagePart()->SetSizeDelta({750 * c.m, 935 * c.m});
    UseTalk(kFootprint, Region(c.x, c.y, c.w, c.h));
    Enter(kFootprint);
    ASSERT_FLOAT_EQ(play->Magnification(), c.m);
    Node* region = StagePart("AnswerLayer");
    EXPECT_EQ(region->sizeDelta(), c.size) << c.m << " " << c.x << " " << c.y;
    EXPECT_EQ(play->AnswerColliderOffset(), c.offset) << c.m << " " << c.x << " " << c.y;
    EXPECT_EQ(region->anchoredPosition(), c.pos) << c.m << " " << c.x << " " << c.y;
  }
}

class AnswerButtonLimitsTest : public PuzzleTest {
 protected:
  nlohmann::json PlaySettings() const override { return {{"answerPattern", 1}}; }
};

TEST_F(AnswerButtonLimitsTest, RegionsReachingPastIntAreJudgedWhole) {
  // AnswerW kMax: a = 2^30 - 1, so the region's far edge lies past the 32-bit range. Taps that
  // far off the picture cannot be made on screen: the judge of the answer button takes them.
  struct {
    int x, w;
    float tapX;
    bool clear;
  } cases[] = {
      {kMax, kMax, 2.0e9f, true},    // 1073741824 .. 3221225470
      {kMax, kMax, 1.0e9f, false},   // left of it
      {kMin, kMax, -2.0e9f, true},   // -3221225471 .. -1073741825
      {kMin, kMax, -1.0e9f, false},  // right of it
  };
  for (auto& c : cases) {
    Talk talk;
    talk.AnswerX = c.x;
    talk.AnswerW = c.w;
    talk.AnswerY = 500;
    talk.AnswerH = 41;
    EXPECT_EQ(AnswerRegionHolds(talk, c.tapX, 500), c.clear) << c.tapX;
  }
}

TEST_F(AnswerButtonLimitsTest, ARegionWhoseFarEdgeIsPastIntIsJudgedWholeOnThePicture) {
  // From pixel 101 to 1073741924 + 1073741823, past int: the near edge lies on the picture.
  constexpr int kX = (1 << 30) + 100;
  struct {
    float tapX;
    bool clear;
  } cases[] = {{101, true}, {400, true}, {100, false}};
  for (auto& c : cases) {
    UseTalk(kClocks, {{"answer_x", kX}, {"answer_w", kMax}});
    Enter(kClocks);
    ASSERT_EQ(play->CurrentTalkData().AnswerX, kX);
    int clears = Count("layer", "name", "ClearLayer"), misses = Count("layer", "name", "MissLayer");
    Tap(PixelOnScreen(c.tapX, 500));  // AnswerY 500, AnswerH 41: inside vertically
    ASSERT_EQ(play->TapPixels(), (Vec2{c.tapX, 500}));
    TapNode("Layers/PlayLayer/AnswerButton");
    Run(PlayLayer::kOutcomeDelay + 2 * kFrame);
    EXPECT_EQ(Count("layer", "name", "ClearLayer"), clears + (c.clear ? 1 : 0)) << c.tapX;
    EXPECT_EQ(Count("layer", "name", "MissLayer"), misses + (c.clear ? 0 : 1)) << c.tapX;
  }
}

}  // namespace
}  // namespace nz::test
