// The placement policy's arithmetic: the source draw over every one of its 100 draws, the counted
// moments at their thresholds, and the size of a UI rectangle from its layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ads/ad_networks.h"
#include "ads/ad_policy.h"
#include "engine/node.h"
#include "state/game_manager.h"

namespace nz::test {
namespace {

struct Span {
  int from, to, code;  // draws from..to (inclusive) give code
};

TEST(RectangleDraw, FiveWeightTablesOverEveryDraw) {
  struct Case {
    const char* name;
    int64_t r1, r2, r3, g;
    std::vector<Span> spans;
  } cases[] = {
      {"25/25/25/25", 25, 25, 25, 25, {{1, 24, 0}, {25, 49, 1}, {50, 74, 2}, {75, 100, 5}}},
      {"30/30/30/0", 30, 30, 30, 0, {{1, 29, 0}, {30, 59, 1}, {60, 90, 2}, {91, 100, 0}}},
      {"40/0/0/30", 40, 0, 0, 30, {{1, 39, 0}, {40, 70, 5}, {71, 100, 0}}},
      {"0/0/0/0", 0, 0, 0, 0, {{1, 100, 0}}},
      {"0/100/0/0", 0, 100, 0, 0, {{1, 100, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int counts[6] = {};
    for (const Span& s : c.spans)
      for (int d = s.from; d <= s.to; ++d) {
        int got = ads::RectangleChoiceFor(c.r1, c.r2, c.r3, c.g, d);
        EXPECT_EQ(got, s.code) << "draw " << d;
        ++counts[got];
      }
    int total = 0;
    for (int n : counts) total += n;
    EXPECT_EQ(total, 100) << "every draw 1..100 checked once";
  }
  // The four sources' shares under equal weights: 24, 25, 25 and 26 draws.
  int share[6] = {};
  for (int d = 1; d <= 100; ++d) ++share[ads::RectangleChoiceFor(25, 25, 25, 25, d)];
  EXPECT_EQ(share[0], 24);
  EXPECT_EQ(share[1], 25);
  EXPECT_EQ(share[2], 25);
  EXPECT_EQ(share[5], 26);
}

// Which of six occurrences reach the threshold, and what the counter holds after each.
TEST(CountedMoment, ThresholdsReachedAndReset) {
  struct Case {
    int64_t threshold;
    bool reset;
    std::string reached;  // one letter an occurrence: x reached, . not
    std::vector<int> after;
  } cases[] = {
      {0, true, "xxxxxx", {0, 0, 0, 0, 0, 0}},  // 0 and 1: every occurrence
      {1, true, "xxxxxx", {0, 0, 0, 0, 0, 0}},
      {3, true, "..x..x", {1, 2, 0, 1, 2, 0}},
      // The header's list button keeps counting: from the 2nd press on, every press.
      {2, false, ".xxxxx", {1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "threshold " << c.threshold << (c.reset ? "" : " kept"));
    int32_t counter = 0;
    std::string got;
    std::vector<int> after;
    for (int i = 0; i < 6; ++i) {
      got += ads::CountReached(counter, c.threshold, c.reset) ? 'x' : '.';
      after.push_back(counter);
    }
    EXPECT_EQ(got, c.reached);
    EXPECT_EQ(after, c.after);
  }
}

TEST(RectSize, FromTheLayoutSettings) {
  Node root("Canvas");
  root.SetSizeDelta({750, 1334});
  // A parent of fixed size hands back its own size, whatever the child's settings.
  Node* fixed = root.CreateChild("fixed");
  fixed->SetSizeDelta({600, 500});
  Node* inFixed = fixed->CreateChild("child");
  inFixed->SetAnchors({0, 0}, {1, 1});
  inFixed->SetSizeDelta({-40, -40});
  // A stretched parent: its own size from its parent, then the child's anchors and delta.
  Node* stretched = root.CreateChild("stretched");
  stretched->SetAnchors({0, 0}, {1, 1});
  stretched->SetSizeDelta({-50, -34});
  Node* half = stretched->CreateChild("half");
  half->SetAnchors({0, 0}, {0.5f, 1});
  half->SetSizeDelta({-10, -100});
  struct Case {
    const char* name;
    const Node* rect;
    float w, h;
  } cases[] = {
      {"the root: its own size", &root, 750, 1334},
      {"under a fixed parent", inFixed, 600, 500},
      // The root's anchors meet at a point, so the root's own size is the answer.
      {"a stretched child of the root", stretched, 750, 1334},
      {"half of a stretched parent", half, 365, 1234},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameManager::RectSize s = GameManager::GetRectSize(c.rect);
    EXPECT_FLOAT_EQ(s.width, c.w);
    EXPECT_FLOAT_EQ(s.height, c.h);
  }
}

}  // namespace
}  // namespace nz::test
