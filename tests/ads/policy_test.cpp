// The placement policy's arithmetic: the source draw over every one of its 100 draws, the counted
// moments at their thresholds, and the size of a UI rectangle from its layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ads/ad_networks.h"
#include "ads/ad_policy.h"
#include "content/content_check.h"
#include "content/content_reader.h"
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

// A network added by its own registration, as a new network's manager file does: it takes its
// place after the others by its code, and its weight comes from the content's map by its name.
struct ToySource : ads::IRectangleSource {
  void Setup() override { ++setups; }
  bool HasAd() const override { return true; }
  void Show(int) override { ++shows; }
  void HideAndReload() override {}
  void Conceal(bool) override {}
  int setups = 0, shows = 0;
};
ToySource& Toy() {
  static ToySource toy;
  return toy;
}
ads::IRectangleSource* ToyView() { return &Toy(); }
NZ_REGISTER_AD_NETWORK(toy, "toy", 9, false, "### toy set up", &ToyView, &ToyView);

Status WeightsRead(const std::string& statusMembers) {
  RemoteData d;
  ContentError err;
  EXPECT_TRUE(ReadRemoteData(R"({"status": {)" + statusMembers + "}}", d, &err)) << err.ToString();
  return d.Status;
}

TEST(RectangleDraw, OverTheMapOfWeightsByName) {
  struct Case {
    const char* weights;  // the members of "rectangle_weights"
    bool trap;
    std::vector<std::pair<int, const char*>> draws;  // d and the network it gives
  } cases[] = {
      {R"("admob1": {"normal": 40}, "adg": {"normal": 60})",
       false,
       {{1, "admob1"}, {39, "admob1"}, {40, "adg"}, {100, "adg"}}},
      // The trap weights, not the normal ones; what they leave goes to the first network.
      {R"("admob1": {"normal": 40}, "adg": {"normal": 60}, "admob2": {"trap": 50})",
       true,
       {{1, "admob2"}, {50, "admob2"}, {51, "admob1"}, {100, "admob1"}}},
      // A later network wins a shared end; a zero weight takes nothing, not even its end.
      {R"("admob2": {"normal": 30}, "admob3": {"normal": 0}, "adg": {"normal": 30})",
       false,
       {{29, "admob2"}, {30, "adg"}, {60, "adg"}, {61, "admob1"}}},
      // The added network, by its name, after the others.
      {R"("admob1": {"normal": 20}, "toy": {"normal": 30})",
       false,
       {{19, "admob1"}, {20, "toy"}, {50, "toy"}, {51, "admob1"}}},
      {R"("toy": {"trap": 100}, "adg": {"trap": 100})", true, {{1, "adg"}, {100, "toy"}}},
      // A name no network has is never drawn.
      {R"("admob9": {"normal": 100})", false, {{1, "admob1"}, {100, "admob1"}}},
      {"", false, {{1, "admob1"}, {50, "admob1"}, {100, "admob1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.weights << (c.trap ? " (traps)" : ""));
    const Status st = WeightsRead(std::string(R"("rectangle_weights": {)") + c.weights + "}");
    for (auto [d, network] : c.draws)
      EXPECT_EQ(ads::ForCode(ads::RectangleChoiceFor(st, c.trap, d)).name, network) << "draw " << d;
  }
}

// Today's content, weighted by the fixed keys, draws as it always has: for every draw and both
// sets, the choice over the map read from them is the one of the four weights taken in order.
TEST(RectangleDraw, TheFixedKeysDrawAsBefore) {
  const int64_t sets[][8] = {
      {25, 25, 25, 25, 0, 0, 0, 100}, {40, 0, 0, 30, 10, 20, 30, 40}, {1, 0, 0, 99, 0, 0, 0, 99},
      {0, 100, 0, 0, 100, 0, 0, 0},   {30, 30, 30, 0, 0, 60, 0, 60},  {0, 0, 0, 0, 0, 0, 0, 0},
      {50, 50, 50, 50, 70, 0, 70, 0},
  };
  for (const auto& w : sets) {
    std::string members;
    const char* keys[] = {"admob_ratio",        "admob_ratio_2",    "admob_ratio_3",
                          "adg_ratio",          "trap_admob_ratio", "trap_admob_ratio_2",
                          "trap_admob_ratio_3", "trap_adg_ratio"};
    for (int i = 0; i < 8; ++i)
      members += (i ? ", \"" : "\"") + std::string(keys[i]) + "\": " + std::to_string(w[i]);
    SCOPED_TRACE(members);
    const Status st = WeightsRead(members);
    for (int d = 1; d <= 100; ++d) {
      EXPECT_EQ(ads::RectangleChoiceFor(st, false, d),
                ads::RectangleChoiceFor(w[0], w[1], w[2], w[3], d))
          << "draw " << d;
      EXPECT_EQ(ads::RectangleChoiceFor(st, true, d),
                ads::RectangleChoiceFor(w[4], w[5], w[6], w[7], d))
          << "trap draw " << d;
    }
  }
}

TEST(RectangleNetworks, KeptInTheOrderOfTheirCodesOnePerNameAndCode) {
  std::string order;
  for (const ads::Network& n : ads::Networks())
    order += n.name + ":" + std::to_string(n.code) + " ";
  EXPECT_EQ(order, "admob1:0 admob2:1 admob3:2 adg:5 toy:9 ");
  EXPECT_FALSE(ads::RegisterNetwork({"toy", 11, false, "", nullptr, nullptr}));
  EXPECT_FALSE(ads::RegisterNetwork({"other", 5, false, "", nullptr, nullptr}));
  EXPECT_EQ(ads::Networks().size(), 5u);
  // Codes no network claims go to the one that takes them (the second network), 0 to the first.
  EXPECT_EQ(ads::ForCode(3).name, "adg");
  EXPECT_EQ(ads::ForCode(9).name, "toy");
  EXPECT_EQ(ads::ForCode(0).name, "admob1");
  // The checker knows every registered name.
  const auto& known = KnownRectangleNetworks();
  EXPECT_NE(std::find(known.begin(), known.end(), "toy"), known.end());
  EXPECT_EQ(std::find(known.begin(), known.end(), "other"), known.end());
  // The shows of a drawn code reach the network's own view.
  const int before = Toy().shows;
  ads::ShowRectangleCode(9, RectangleManager::BeforeResult);
  ads::ShowTrapCode(9);
  EXPECT_EQ(Toy().shows, before + 2);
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
