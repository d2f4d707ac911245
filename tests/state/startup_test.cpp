// Start-up: analytics calls in order, the per-frame task table, the debug reset and the hidden
// Tenjin test.
#include <gtest/gtest.h>

#include <stdexcept>

#include "content/remote_data_manager.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "sdk/analytics_sdk.h"
#include "services/analytics_manager.h"
#include "state/game_manager.h"
#include "state_fixture.h"

namespace nz::test {
namespace {

// The stand-ins this build's analytics are.
sdk::LocalAnalytics& Local(AnalyticsManager* analytics) {
  // The reference cast throws std::bad_cast if the libraries are of another kind, so a wrong
  // set-up stops the test. Libraries() must not be null here.
  return dynamic_cast<sdk::LocalAnalytics&>(*analytics->Libraries());
}

// Flattens each recorded call to one string, so a whole sequence compares in one check: LogEvent
// with "Top" becomes "firebase.LogEvent:Top", while a call with an empty argument gets no colon,
// as in "tenjin.Connect".
std::vector<std::string> CallNames(const sdk::AnalyticsRecorder& rec) {
  std::vector<std::string> out;
  for (const auto& c : rec.Calls())
    out.push_back(c.sdk + "." + c.call + (c.arg.empty() ? "" : ":" + c.arg));
  return out;
}

TEST(StartUp, AnalyticsStartInOrderAndTheCheckLogsTheEventsAgain) {
  TempDir dir;
  StateScene st(dir.Path());
  LogCapture log;
  ASSERT_TRUE(st.Load());
  AnalyticsManager* analytics = AnalyticsManager::Instance();
  ASSERT_NE(analytics, nullptr);
  st.S().Step();  // first frame: GameManager's start
  TenjinManager* tenjin = TenjinManager::Instance();
  ASSERT_NE(tenjin, nullptr);
  std::vector<std::string> expected = {"tenjin.GetInstance:" + tenjin->TENJIN_API_KEY,
                                       "tenjin.Connect",
                                       "gameanalytics.Initialize",
                                       "firebase.SetAnalyticsCollectionEnabled:true",
                                       "firebase.CheckAndFixDependenciesAsync",
                                       "firebase.FixDependenciesAsync",
                                       "firebase.LogEvent:app_open",
                                       "firebase.LogEvent:Top"};
  auto calls = CallNames(Local(analytics).Recorder());
  // Tenjin connects on its own first frame, which may come before or after GameManager's.
  auto pos = std::find(calls.begin(), calls.end(), "gameanalytics.Initialize");
  ASSERT_NE(pos, calls.end());
  // Skips Tenjin's two entries and compares the other six of the eight, in order and with nothing
  // between them: a call recorded in their midst would fail this.
  EXPECT_EQ(std::vector<std::string>(pos, pos + 6),
            std::vector<std::string>(expected.begin() + 2, expected.end()));
  // Tenjin's place in the order is free, so its connection is checked by count alone.
  EXPECT_EQ(Local(analytics).Recorder().Count("tenjin", "Connect"), 1);
  EXPECT_EQ(log.Count("### Firebase Analytics Log Event : Top ###"), 1u);

  // The dependency check completes a frame later: the two events once more.
  st.S().RunFor(0.1);
  // The recorder is not cleared between checks, so 2 means one event from the start and one from
  // the finished check.
  EXPECT_EQ(Local(analytics).Recorder().Count("firebase", "LogEvent", "app_open"), 2);
  EXPECT_EQ(Local(analytics).Recorder().Count("firebase", "LogEvent", "Top"), 2);
  EXPECT_EQ(log.Count("### Firebase Analytics Log Event : Top ###"), 2u);
  EXPECT_FALSE(st.S().GetTrace().Events("analytics").empty());

  // Back from the background: Tenjin connects again, on the return and not on the leaving.
  st.S().Pause(true);
  EXPECT_EQ(Local(analytics).Recorder().Count("tenjin", "Connect"), 1) << "connected on leaving";
  st.S().Pause(false);
  EXPECT_EQ(Local(analytics).Recorder().Count("tenjin", "Connect"), 2);
}

TEST(StartUp, FailedDependencyCheckIsOnlyLogged) {
  TempDir dir;
  StateScene st(dir.Path());
  LogCapture log;
  ASSERT_TRUE(st.Load());
  // The result has to be set after Load, which brings the manager up, and before the first frame,
  // which starts the check.
  Local(AnalyticsManager::Instance())
      .Firebase()
      .SetCheckResult(sdk::DependencyStatus::UnavailableOther);
  st.S().RunFor(0.2);
  EXPECT_EQ(log.Count("Could not resolve all Firebase dependencies: 7"), 1u);
  // The one "Top" is from the start. A check that succeeds would have added a second within these
  // 0.2 s.
  EXPECT_EQ(Local(AnalyticsManager::Instance()).Recorder().Count("firebase", "LogEvent", "Top"), 1);
}

// The build's analytics are whatever its libraries say they make: without any, the manager says
// so and registers nothing; with the stand-ins, it holds and registers theirs.
TEST(StartUp, TheManagerHoldsTheAnalyticsTheBuildMakes) {
  LogCapture log;
  sdk::Analytics* before = sdk::Analytics::Current();
  // The maker is static and outlives this test, so it has to be set again before the test ends.
  sdk::Analytics::SetMaker(nullptr);
  {
    AnalyticsManager none;
    EXPECT_EQ(none.Libraries(), nullptr);
    // A manager without libraries leaves whatever was registered before it in place.
    EXPECT_EQ(sdk::Analytics::Current(), before);
  }
  EXPECT_TRUE(log.Contains("this build carries no analytics libraries"));
  sdk::Analytics::SetMaker([](Component& owner) -> std::unique_ptr<sdk::Analytics> {
    return std::make_unique<sdk::LocalAnalytics>(&owner);
  });
  if (before) return;  // another run's libraries hold the place
  {
    AnalyticsManager some;
    ASSERT_NE(dynamic_cast<sdk::LocalAnalytics*>(some.Libraries()), nullptr);
    EXPECT_EQ(sdk::Analytics::Current(), some.Libraries());
  }
  EXPECT_EQ(sdk::Analytics::Current(), nullptr) << "gone with its manager";
}

TEST(StartUp, StateAfterTheFirstFrame) {
  TempDir dir;
  StateScene st(dir.Path());
  ASSERT_TRUE(st.Load());
  GameManager* gm = GameManager::Instance();
  // Values the start must overwrite, planted between Load and the first frame: 4 has to become 0
  // and false has to become true. Left at their defaults, they could pass without the start doing
  // anything.
  Record<AdCounters>(*gm).TrapCount = 4;
  Record<Progress>(*gm).IsBGM = false;
  st.S().Step();
  EXPECT_TRUE(Record<Progress>(*gm).IsBGM);
  EXPECT_EQ(Record<AdCounters>(*gm).TrapCount, 0);
  EXPECT_FALSE(Record<PlayGate>(*gm).LoadDone);
  EXPECT_TRUE(Record<Progress>(*gm).IsFirstOpen);
  EXPECT_TRUE(gm->HasTask("ModelManager"));
  // Scene settings: one grade picture per grade of either table.
  ASSERT_EQ(Record<GameSettings>(*gm).GradeImageList.size(), 13u);
  EXPECT_EQ(Record<GameSettings>(*gm).GradeImageList[12], "ui/grade_12");
  EXPECT_EQ(Record<GameSettings>(*gm).GradeNameList.size(), 13u);
  // The sound switches registered on creation, the game manager on its first frame.
  auto saveables = SaveManager::Instance()->Saveables();
  // An assert, not an expectation, because the next lines index the list. The order is that of
  // registration.
  ASSERT_EQ(saveables.size(), 2u);
  EXPECT_EQ(saveables[0]->SaveId(), "sound_manager");
  EXPECT_EQ(saveables[1]->SaveId(), "game_manager");
}

TEST(StartUp, TasksRunInKeyOrderAndAFailureEndsTheFramesPass) {
  TempDir dir;
  StateScene st(dir.Path());
  LogCapture log;
  ASSERT_TRUE(st.Load());
  st.S().Step();
  GameManager* gm = GameManager::Instance();
  // Drops the game's own tasks, so that only the two set below can run.
  gm->ClearTasks();
  std::vector<std::string> ran;
  // The task captures this by reference, so changing it later makes the task already registered
  // throw.
  bool fail = false;
  // Set in the reverse of key order on purpose: a table that ran its tasks as they were added
  // would put ParticleManager first.
  gm->SetTask("ParticleManager", [&] { ran.push_back("ParticleManager"); });
  gm->SetTask("ModelManager", [&] {
    ran.push_back("ModelManager");
    if (fail) throw std::runtime_error("broken");
  });
  st.S().Step();
  EXPECT_EQ(ran, (std::vector<std::string>{"ModelManager", "ParticleManager"}));
  ran.clear();
  fail = true;
  st.S().Step();
  // ModelManager notes its name before it throws, so it is still listed. ParticleManager comes
  // after it and is not reached, and the exception goes to the log instead of out of Step.
  EXPECT_EQ(ran, (std::vector<std::string>{"ModelManager"}));
  EXPECT_TRUE(log.Contains("broken"));
}

TEST(DebugReset, ThirtyCallsOnlyLogTheThirtyFirstResets) {
  TempDir dir;
  StateScene st(dir.Path());
  LogCapture log;
  ASSERT_TRUE(st.Load());
  st.S().Step();
  ASSERT_TRUE(RemoteDataManager::SaveMsgData(SmallContent()));  // one chapter in "data"
  GameManager* gm = GameManager::Instance();
  // Thirty calls bring the count to 30 with no sound played. The next one logs 31, resets the
  // count to 0 and plays the sound.
  for (int i = 0; i < 30; ++i) gm->SetDebugMode();
  EXPECT_EQ(gm->DebugCount(), 30);
  EXPECT_TRUE(st.S().GetTrace().Events("se").empty());
  gm->SetDebugMode();
  EXPECT_EQ(gm->DebugCount(), 0);
  EXPECT_TRUE(log.Contains("Debug Count = 31"));
  // Exactly one such line after 31 calls: the thirty before the reset did not write it.
  EXPECT_EQ(log.Count("Stage Num 1"), 1u);
  auto se = st.S().GetTrace().Events("se");
  ASSERT_EQ(se.size(), 1u);
  EXPECT_EQ(se[0]["id"], "kettei");
}

TEST(TenjinTest, TheThirtyFirstCallSendsTheStageId) {
  TempDir dir;
  StateScene st(dir.Path());
  LogCapture log;
  ASSERT_TRUE(st.Load());
  st.S().Step();
  ASSERT_TRUE(RemoteDataManager::SaveMsgData(SmallContent()));
  AnalyticsManager* analytics = AnalyticsManager::Instance();
  // Counts sends whatever their argument, afresh at each use.
  auto sends = [&] { return Local(analytics).Recorder().Count("tenjin", "SendEvent"); };
  for (int i = 0; i < 30; ++i) analytics->TenjinTest();
  EXPECT_EQ(sends(), 0);
  analytics->TenjinTest();
  // The saved content has stage id 5 under "status" and 77 under "status_android", so reading the
  // wrong block would send level_start_5.
  EXPECT_EQ(sends(), 1);
  // The platform block's id, not the general one.
  EXPECT_EQ(Local(analytics).Recorder().Count("tenjin", "SendEvent", "level_start_77"), 1);
  EXPECT_EQ(analytics->tenjinCount, 0);
  EXPECT_TRUE(log.Contains("Tenjin SendEventTenjin = level_start_77"));
  // A second round shows that the count really starts over: had it stayed at 31, the send would
  // not wait for another thirty calls.
  for (int i = 0; i < 30; ++i) analytics->TenjinTest();
  EXPECT_EQ(sends(), 1);
  analytics->TenjinTest();
  EXPECT_EQ(sends(), 2);
  // One sound for each send: 62 calls in all, two sends, two sounds.
  EXPECT_EQ(st.S().GetTrace().Events("se").size(), 2u);
}

}  // namespace
}  // namespace nz::test
