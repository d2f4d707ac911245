// The whole game, headless, pointed at the local house-ad server with --house-ad-url: the ad is
// on the first frames' picture, a scripted tap on it opens its store link and the story starts
// after; against each hostile server the game starts as usual with the ad gone.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../common/test_env.h"
#include "house_server.h"

// Handed to posix_spawn so that the game runs with the same environment as the test.
extern char** environ;

namespace nz::test {
namespace {

// What one run left behind: its exit code and its trace, one JSON object a line, in file order.
// exitCode stays -1 when the game could not be started or was ended by a signal, so a check for 0
// covers both.
struct GameRun {
  int exitCode = -1;
  std::vector<nlohmann::json> trace;
  int Count(const std::string& ev, const std::string& key, const std::string& value) const {
    int n = 0;
    // The comparison adds 0 or 1. An event without the key reads as "" and so does not match a
    // real value.
    for (auto& e : trace) n += e.value("ev", "") == ev && e.value(key, "") == value;
    return n;
  }
  // The time of the first matching event. It is -1 when there is none, so a test that expects more
  // than 0.0 or 20.0 also proves that the event happened.
  double First(const std::string& ev, const std::string& key, const std::string& value) const {
    for (auto& e : trace)
      if (e.value("ev", "") == ev && e.value(key, "") == value) return e.value("t", -1.0);
    return -1;
  }
  std::vector<nlohmann::json> House(const std::string& action) const {
    std::vector<nlohmann::json> out;
    for (auto& e : trace)
      if (e.value("ev", "") == "ad" && e.value("kind", "") == "house" &&
          e.value("action", "") == action)
        out.push_back(e);
    return out;
  }
  // Both error levels count; warnings do not, since a refused ad is expected to warn.
  int Errors() const {
    int n = 0;
    for (auto& e : trace)
      n += e.value("ev", "") == "log" &&
           (e.value("level", "") == "error" || e.value("level", "") == "critical");
    return n;
  }
};

// The title's start button pressed at 20 s (past its opening); the run ends at 23 s.
GameRun Play(TempDir& dir, const std::string& endpoint, const std::vector<std::string>& input,
             const std::string& screenshot = "") {
  // The caller's lines come before the start button's, which keeps the script in time order: a tap
  // at 3.5 s, then the one at 20 s.
  std::string inputFile = dir.Write("input.jsonl", [&] {
    std::string s;
    for (auto& l : input) s += l + "\n";
    return s + "{\"t\": 20, \"tap\": \"Layers/TopLayer/btn_start\"}\n";
  }());
  std::string traceFile = dir / "trace.jsonl";
  std::vector<std::string> args = {std::string(NZ_BINARY_DIR) + "/nazotoki",
                                   "--headless",
                                   "--data-dir",
                                   dir / "data",
                                   "--content-url",
                                   "file://" + SourceDir() + "/content/nazotoki.json",
                                   "--house-ad-url",
                                   endpoint,
                                   "--input",
                                   inputFile,
                                   "--trace",
                                   traceFile,
                                   "--run-for",
                                   "23",
                                   "--seed",
                                   "3"};
  if (!screenshot.empty()) {
    args.push_back("--screenshot");
    // The number before the colon is the time of the shot: 3 s, when the ad should be up and the
    // scripted tap of 3.5 s has not yet closed it.
    args.push_back("3:" + screenshot);
  }
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so args must not change from here until the spawn.
  // The list has to end with a null pointer.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  std::string logFile = dir / "run.log";
  // Standard output goes to the log file first and standard error is then made a copy of it. In
  // the other order the errors would still go to the test's own output.
  posix_spawn_file_actions_addopen(&fa, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  pid_t pid = 0;
  GameRun run;
  int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // Nothing was started, so there is no process to wait for and no trace to read.
  if (rc != 0) return run;
  int status = 0;
  waitpid(pid, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(traceFile);
  for (std::string line; std::getline(in, line);) {
    // Parsing without exceptions: a line that is not whole JSON, such as the last one of a run
    // that broke off, is skipped and the rest of the trace is kept.
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_discarded()) run.trace.push_back(j);
  }
  return run;
}

// Mean difference per channel between the screenshot and the ad's picture where the picture
// should be (centred on the 750 x 1334 screen).
double DifferenceFromPicture(const std::string& shot) {
  // Returns 1e9 when a file cannot be loaded or the shot has the wrong size, so that a failure can
  // never pass as a close match.
  SDL_Surface* a = IMG_Load(shot.c_str());
  std::string pic = AssetsDir() + "/illust/answer/answer_clocks.png";
  SDL_Surface* b = IMG_Load(pic.c_str());
  if (!a || !b) return 1e9;
  // Both become four bytes a pixel in the order red, green, blue, alpha, so the same x * 4 offset
  // reads the same channel in each.
  SDL_Surface* sa = SDL_ConvertSurfaceFormat(a, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_Surface* sb = SDL_ConvertSurfaceFormat(b, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(a);
  SDL_FreeSurface(b);
  double sum = 0;
  int n = 0;
  if (sa->w == 750 && sa->h == 1334) {
    // For the picture of 935 rows this is (1334 - 935) / 2 = 199. There is no such shift sideways,
    // because the picture is as wide as the screen.
    int top = (1334 - sb->h) / 2;
    // A sample is enough: 25 rows by 25 columns on a 750 x 935 picture, 20 pixels clear of its
    // edges. The row distance is in pixels while pitch is in bytes, as rows may be padded.
    for (int y = 20; y < sb->h - 20; y += 37) {
      for (int x = 20; x < sb->w - 20; x += 29) {
        auto* pa = static_cast<uint8_t*>(sa->pixels) + (y + top) * sa->pitch + x * 4;
        auto* pb = static_cast<uint8_t*>(sb->pixels) + y * sb->pitch + x * 4;
        // Alpha is left out; the mean is over red, green and blue.
        for (int c = 0; c < 3; ++c) sum += std::abs(int(pa[c]) - int(pb[c]));
        n += 3;
      }
    }
  }
  SDL_FreeSurface(sa);
  SDL_FreeSurface(sb);
  return n ? sum / n : 1e9;
}

TEST(HouseAdGame, TheAdIsOnScreenAtStartATapOpensItsLinkAndTheStoryFollows) {
  HouseServer server;
  TempDir dir;
  std::string shot = dir / "shot.png";
  GameRun run = Play(dir, server.Endpoint("ok"),
                     {"{\"t\": 3.5, \"tap\": \"AdManager/AdCanvas/AdImage\"}"}, shot);
  ASSERT_EQ(run.exitCode, 0);
  ASSERT_EQ(run.House("request").size(), 1u);
  EXPECT_EQ(run.House("request")[0].value("url", ""),
            server.Endpoint("ok") + "?func_id=1&interstitial_registration_id=android-house-0001");
  ASSERT_EQ(run.House("shown").size(), 1u);
  // A missing time reads as 99, which fails the check instead of passing as early.
  EXPECT_LT(run.House("shown")[0].value("t", 99.0), 0.2) << "up at start";
  // The picture is what the 3 s frame shows in the middle of the screen.
  EXPECT_LT(DifferenceFromPicture(shot), 10.0) << "the title alone differs by about 56";
  ASSERT_EQ(run.House("open").size(), 1u);
  EXPECT_NEAR(run.House("open")[0].value("t", 0.0), 3.5, 0.05);
  EXPECT_EQ(run.Count("url", "url", kHouseAppUrl), 1);
  EXPECT_TRUE(run.House("failed").empty());
  double novel = run.First("layer", "name", "NovelLayer");
  EXPECT_GT(novel, 20.0) << "the story starts after the ad is gone";
  EXPECT_EQ(run.Errors(), 0);
}

// A case name of HouseServer and the reason the game's "failed" event must then give.
struct HostileRun {
  const char* server;
  const char* reason;
};

// A failed ASSERT leaves this function alone, so the caller's loop still goes on to the next
// server.
void ExpectStartsWithoutTheAd(const HostileRun& c) {
  SCOPED_TRACE(c.server);
  HouseServer server;
  TempDir dir;
  GameRun run = Play(dir, server.Endpoint(c.server), {});
  ASSERT_EQ(run.exitCode, 0);
  ASSERT_EQ(run.House("failed").size(), 1u);
  EXPECT_EQ(run.House("failed")[0].value("reason", ""), c.reason);
  EXPECT_TRUE(run.House("shown").empty());
  EXPECT_EQ(run.Count("url", "url", kHouseAppUrl), 0);
  EXPECT_GT(run.First("layer", "name", "TopLayer"), 0.0);
  EXPECT_GT(run.First("layer", "name", "NovelLayer"), 20.0) << "the game plays on";
  EXPECT_EQ(run.Errors(), 0);
}

TEST(HouseAdGame, AgainstAHostileServerTheGameStartsWithTheAdRemoved) {
  // An empty 200 reply is reported as "connect", the same as no connection at all, while an HTTP
  // error status is a "server error".
  for (const HostileRun& c : std::vector<HostileRun>{{"gone", "server error"},
                                                     {"empty", "connect"},
                                                     {"nonjson", "json"},
                                                     {"noapp", "no app_url"},
                                                     {"notimage", "picture"},
                                                     {"huge", "picture"}})
    ExpectStartsWithoutTheAd(c);
}

// A server that never answers holds a headless run (which waits for requests between frames)
// only until the request's own limits cut it: a stall is cut after 30 s, well inside the 60 s.
TEST(HouseAdGame, ASilentServerIsCutByTheRequestLimitAndTheGameStarts) {
  ExpectStartsWithoutTheAd({"silent", "time out"});
}

}  // namespace
}  // namespace nz::test
