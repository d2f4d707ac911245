// The log capture sink and the trace file.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "../common/test_env.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/trace.h"

namespace nz::test {
namespace {

// Two captures overlap here, one with a callback and one without, and each keeps its own list of
// lines. The inner scope ends both before "after" is logged, so the callback must have run three
// times and not four.
TEST(Log, CaptureSeesLinesWhileAlive) {
  Log().info("before any capture");
  std::vector<std::pair<spdlog::level::level_enum, std::string>> seen;
  {
    LogCapture all(
        [&](spdlog::level::level_enum lvl, const std::string& s) { seen.emplace_back(lvl, s); });
    LogCapture second;
    Log().warn("### ad {} failed", 3);
    Log().debug("MAX === loaded");
    Log().error("ADG error");
    EXPECT_EQ(all.Lines(),
              (std::vector<std::string>{"### ad 3 failed", "MAX === loaded", "ADG error"}));
    EXPECT_TRUE(second.Contains("MAX ==="));
    // Count matches a case-sensitive substring per line: "ad" is found in "### ad 3 failed" and
    // inside "loaded", but not in "ADG error".
    EXPECT_EQ(all.Count("ad"), 2u);
    EXPECT_FALSE(all.Contains("before any capture"));
    // Clearing one capture must leave the other's lines alone, which is why all still holds three
    // afterwards.
    second.Clear();
    EXPECT_TRUE(second.Lines().empty());
    EXPECT_EQ(all.Lines().size(), 3u);
  }
  Log().info("after");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].first, spdlog::level::warn);
  EXPECT_EQ(seen[1].first, spdlog::level::debug) << "debug lines reach captures";
}

TEST(Log, LinesFromOtherThreadsAreCaughtWhole) {
  LogCapture logs;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) Log().debug("worker {} line {}", t, i);
    });
  // Join before counting, or lines still being logged would be missed.
  for (auto& th : threads) th.join();
  // 4 threads of 200 lines make 800. A line torn or merged by a race would lower this count or
  // lose the exact match below.
  EXPECT_EQ(logs.Count("worker "), 800u);
  EXPECT_EQ(logs.Count("worker 2 line 199"), 1u);
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(Trace, JsonLinesWithTheClocksTime) {
  TempDir dir;
  std::string path = dir / "t.jsonl";
  Scene scene("");
  Trace& tr = scene.GetTrace();
  ASSERT_TRUE(tr.OpenFile(path));
  tr.Event("layer", {{"name", "TopLayer"}});
  // The clock moves from 0 to 1.5 here, and the single Step after the "se" event adds 1/60 s,
  // giving 1.51667, which is written with four decimals as 1.5167.
  scene.RunFor(1.5);
  tr.Event("se", {{"id", "kettei"}});
  scene.Step();
  tr.Event("bgm_stop");
  // Fields may not override the time and the name; a bare value is kept as "value".
  tr.Event("pref", {{"t", 99}, {"ev", "x"}, {"key", "k"}});
  tr.Event("quit", 5);
  // The byte 0xFF cannot occur in UTF-8. The text of this line is not compared; it only has to be
  // written and parse as JSON like the rest.
  tr.Event("log", {{"msg", std::string("bad \xff utf-8")}});

  auto lines = ReadLines(path);  // written (and flushed) as they happen
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], R"({"t":0.0,"ev":"layer","name":"TopLayer"})");
  EXPECT_EQ(lines[1], R"({"t":1.5,"ev":"se","id":"kettei"})");
  EXPECT_EQ(lines[2], R"({"t":1.5167,"ev":"bgm_stop"})");
  EXPECT_EQ(lines[3], R"({"t":1.5167,"ev":"pref","key":"k"})");
  EXPECT_EQ(lines[4], R"({"t":1.5167,"ev":"quit","value":5})");
  for (auto& line : lines) {
    // With exceptions turned off, a bad line comes back as a discarded value, so the failure can
    // print the line.
    auto j = nlohmann::json::parse(line, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << line;
    EXPECT_TRUE(j["t"].is_number());
    EXPECT_TRUE(j["ev"].is_string());
  }
  // The same events in memory, for tests.
  EXPECT_EQ(tr.Events().size(), 6u);
  EXPECT_EQ(tr.Events("se").size(), 1u);
  EXPECT_DOUBLE_EQ(tr.Events("se")[0]["t"].get<double>(), 1.5);
  EXPECT_EQ(tr.Events("pref")[0]["ev"], "pref");
  // From here an event goes to the file only: memory stays at 6 while the file grows to 7 lines.
  tr.SetKeepInMemory(false);
  tr.Event("quit");
  EXPECT_EQ(tr.Events().size(), 6u);
  EXPECT_EQ(ReadLines(path).size(), 7u);
}

TEST(Trace, UnwritableFileIsReportedAndMemoryStillKept) {
  LogCapture logs;
  Trace tr;
  EXPECT_FALSE(tr.OpenFile("/nonexistent/dir/t.jsonl"));
  EXPECT_TRUE(logs.Contains("Cannot open trace file"));
  tr.Event("quit");
  EXPECT_EQ(tr.Events().size(), 1u);
  // This Trace was made without a scene, and its events are stamped 0.0.
  EXPECT_EQ(tr.Events()[0]["t"], 0.0);
}

}  // namespace
}  // namespace nz::test
