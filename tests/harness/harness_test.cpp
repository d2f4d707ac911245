// The game harness the screen tests stand on: the content lands at the same game time however
// busy the machine is, a wait for content that never comes ends on game time, and a tap on a
// path that is not there fails the test instead of tapping nothing.
#include <gtest/gtest-spi.h>

#include "../common/game_harness.h"
#include "state/game_manager.h"

namespace nz::test {
namespace {

nlohmann::json SmallStory() {
  nlohmann::json talk = {{"id", 1}, {"text", "はじまり"}};
  nlohmann::json section = {{"section_id", 1}, {"section_name", "序"}, {"talk", {talk}}};
  nlohmann::json chapter = {{"chapter_name", "第一章"}, {"section", {section}}};
  nlohmann::json status = nlohmann::json::object();
  return {{"data", {chapter}}, {"status", status}, {"status_android", status}};
}

TEST(GameHarness, ContentArrivesInTheFrameAfterItsRequestEveryTime) {
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    GameHarness g;
    g.UseContent(SmallStory());
    ASSERT_TRUE(g.LoadSceneFile(AssetsDir() + "/scenes/main.json"));
    ASSERT_TRUE(g.WaitForContent([] { return RemoteDataManager::IsDone(); }));
    // Asked in the first frame (game time 0), handed over in the next, whatever the worker took.
    EXPECT_NEAR(g.Now(), kFrame, 1e-9);
    EXPECT_EQ(RemoteDataManager::GetData().size(), 1u);
  }
}

TEST(GameHarness, AWaitForContentThatNeverComesEndsOnGameTime) {
  GameHarness g;  // nothing answers at its default address
  ASSERT_TRUE(g.LoadSceneFile(AssetsDir() + "/scenes/main.json"));
  EXPECT_FALSE(g.WaitForContent([] { return Record<PlayGate>(*GameManager::Instance()).LoadDone; }, 2.0));
  EXPECT_NEAR(g.Now(), 2.0, kFrame);
}

TEST(GameHarness, ATapOnAMissingPathFailsAndTapsNothing) {
  GameHarness g;
  ASSERT_TRUE(g.LoadSceneFile(AssetsDir() + "/scenes/main.json"));
  g.Step();
  double before = g.Now();
  double at = 0;
  EXPECT_NONFATAL_FAILURE(at = g.Tap("Layers/NoSuchLayer/btn"), "Layers/NoSuchLayer/btn");
  EXPECT_EQ(at, -1);
  EXPECT_EQ(g.Now(), before) << "no frame stepped";
}

}  // namespace
}  // namespace nz::test
