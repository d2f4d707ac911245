// The last good story, kept for offline play: against a server on 127.0.0.1 whose story, ETag
// and health are set by the test, over launches that share one data directory.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "../common/test_env.h"
#include "content/kept_story.h"
#include "content/remote_data_manager.h"
#include "engine/files.h"
#include "engine/http.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"

namespace nz {
namespace {

namespace fs = std::filesystem;

// Builds the smallest story the tests need: both status blocks empty, and one chapter with one
// section and one talk. The chapter name goes into the JSON as it is, so it must not hold
// characters that JSON needs escaped.
std::string Story(const std::string& chapter) {
  return R"({"status": {}, "status_android": {}, "data_android": [{"chapter_name": ")" + chapter +
         R"(", "section": [{"talk": [{"id": 1, "text": "a"}]}]}]})";
}

// What the server answers with; every request it saw is recorded.
enum class Reply { Story, Garbage, NoStatus, ServerError, StatusOnly, NoTalks };

class StoryServer {
 public:
  StoryServer() {
    _port = _svr.bind_to_any_port("127.0.0.1");
    _svr.Get("/story.json", [this](const httplib::Request& req, httplib::Response& res) {
      std::unique_lock<std::mutex> lock(_mu);
      ++_asked;
      _heldCv.wait(lock, [this] { return !_held; });
      _ifNoneMatch.push_back(req.get_header_value("If-None-Match"));
      _ifModifiedSince.push_back(req.get_header_value("If-Modified-Since"));
      _acceptEncoding = req.get_header_value("Accept-Encoding");
      switch (_reply) {
        case Reply::Story:
          if ((!_etag.empty() && req.get_header_value("If-None-Match") == _etag) ||
              (!_lastModified.empty() &&
               req.get_header_value("If-Modified-Since") == _lastModified)) {
            res.status = 304;
            return;
          }
          if (!_etag.empty()) res.set_header("ETag", _etag);
          if (!_lastModified.empty()) res.set_header("Last-Modified", _lastModified);
          res.set_content(_story, "application/json");
          return;
        case Reply::Garbage:
          res.set_content("{\"status\": {}, \"data\": [", "application/json");
          return;
        case Reply::NoStatus:
          res.set_content(R"({"data": [{"chapter_name": "x"}]})", "application/json");
          return;
        case Reply::StatusOnly:
          res.set_content(R"({"status":{}})", "application/json");
          return;
        case Reply::NoTalks:
          res.set_content(
              R"({"status": {}, "status_android": {}, "data": [{"section": [{"talk": []}]}]})",
              "application/json");
          return;
        case Reply::ServerError:
          res.status = 500;
          res.set_content("<html>broken</html>", "text/html");
          return;
      }
    });
    _thread = std::thread([this] { _svr.listen_after_bind(); });
    while (!_svr.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~StoryServer() {
    Release();
    _svr.stop();
    _thread.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(_port) + "/story.json"; }
  void Serve(std::string story, std::string etag, std::string lastModified = "") {
    std::lock_guard<std::mutex> lock(_mu);
    _reply = Reply::Story;
    _story = std::move(story);
    _etag = std::move(etag);
    _lastModified = std::move(lastModified);
  }
  int Requests() {
    std::lock_guard<std::mutex> lock(_mu);
    return static_cast<int>(_ifNoneMatch.size());
  }
  std::string LastIfModifiedSince() {
    std::lock_guard<std::mutex> lock(_mu);
    return _ifModifiedSince.empty() ? "(none)" : _ifModifiedSince.back();
  }
  void Break(Reply r) {
    std::lock_guard<std::mutex> lock(_mu);
    _reply = r;
  }
  // A stalled network: requests wait unanswered until Release.
  void Hold() {
    std::lock_guard<std::mutex> lock(_mu);
    _held = true;
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(_mu);
      _held = false;
    }
    _heldCv.notify_all();
  }
  int Asked() {
    std::lock_guard<std::mutex> lock(_mu);
    return _asked;
  }
  std::string LastIfNoneMatch() {
    std::lock_guard<std::mutex> lock(_mu);
    return _ifNoneMatch.empty() ? "(none)" : _ifNoneMatch.back();
  }
  std::string AcceptEncoding() {
    std::lock_guard<std::mutex> lock(_mu);
    return _acceptEncoding;
  }

 private:
  httplib::Server _svr;
  int _port = 0;
  std::thread _thread;
  std::mutex _mu;
  std::condition_variable _heldCv;
  bool _held = false;
  int _asked = 0;
  Reply _reply = Reply::Story;
  std::string _story, _etag, _lastModified, _acceptEncoding;
  // Both grow by one entry per request, so the size of either is the number of requests.
  std::vector<std::string> _ifNoneMatch, _ifModifiedSince;
};

using test::TempDir;

// One launch of the game's loader: a fresh process's state, the shared data directory.
struct Launch {
  Launch(const std::string& url, const std::string& dataDir) : scene(dataDir + "/assets") {
    // The loaded story is reached through static functions and would outlive a Launch. Without
    // this reset, and the one in the destructor, a later launch could show the chapter of an
    // earlier one.
    RemoteDataManager::ResetShared();
    scene.Services().http = &http;
    scene.Services().dataDir = dataDir;
    scene.Services().contentUrl = url;
    Node* n = scene.Root()->CreateChild("RemoteDataManager");
    // The component is added to an inactive node, and the node is activated once the services
    // above are filled in.
    n->SetActive(false);
    m = n->AddComponent<RemoteDataManager>();
    n->SetActive(true);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (m->PendingDownloads() > 0 && std::chrono::steady_clock::now() < until) {
      // Waits only while a request is outstanding; the scene is stepped either way, because the
      // manager may still have work pending when the client has none. After ten seconds the loop
      // gives up and the check below reports it.
      if (http.Pending() > 0) http.WaitForResults(100);
      scene.Step();
    }
    EXPECT_EQ(m->PendingDownloads(), 0);
  }
  ~Launch() { RemoteDataManager::ResetShared(); }
  std::string Chapter() const {
    const auto& d = RemoteDataManager::GetData();
    return d.empty() ? "(none)" : d[0].ChapterName;
  }
  // Declared before the scene, so it is destroyed after it: the scene's services hold a pointer to
  // this client.
  HttpClient http;
  Scene scene;
  RemoteDataManager* m = nullptr;
};

TEST(KeptStory, AGoodLaunchKeepsTheStoryAndTheNextAsksConditionally) {
  StoryServer server;
  TempDir dir;
  server.Serve(Story("one"), "\"v1\"");
  {
    LogCapture log;
    Launch first(server.Url(), dir.Path());
    EXPECT_EQ(first.Chapter(), "one");
    EXPECT_FALSE(RemoteDataManager::PlayingKeptStory());
    // No copy exists yet, so the first request carries no condition.
    EXPECT_EQ(server.LastIfNoneMatch(), "");
    EXPECT_NE(server.AcceptEncoding().find("gzip"), std::string::npos) << server.AcceptEncoding();
  }
  auto kept = LoadKeptStory(dir.Path());
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->url, server.Url());
  EXPECT_EQ(kept->etag, "\"v1\"");
  EXPECT_EQ(kept->body, Story("one"));
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // fetchedAt counts seconds since the Unix epoch; a minute's difference is allowed for a slow
  // run.
  EXPECT_NEAR(static_cast<double>(kept->fetchedAt), static_cast<double>(now), 60.0);
  {
    // Unchanged: a 304, and the kept story is played as the current one.
    LogCapture log;
    Launch second(server.Url(), dir.Path());
    // A 304 has no body, so the chapter name "one" below can come only from the copy on disk.
    // PlayingKeptStory() stays false because the server has confirmed that copy as current.
    EXPECT_EQ(server.LastIfNoneMatch(), "\"v1\"");
    EXPECT_TRUE(RemoteDataManager::IsDone());
    EXPECT_EQ(second.Chapter(), "one");
    EXPECT_FALSE(RemoteDataManager::PlayingKeptStory());
    EXPECT_TRUE(log.Contains("unchanged (304"));
  }
  // A new story replaces the kept one.
  server.Serve(Story("two"), "\"v2\"");
  {
    Launch third(server.Url(), dir.Path());
    EXPECT_EQ(third.Chapter(), "two");
  }
  kept = LoadKeptStory(dir.Path());
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->etag, "\"v2\"");
  EXPECT_EQ(kept->body, Story("two"));
}

TEST(KeptStory, EitherValidatorAloneMakesTheRelaunchConditional) {
  struct Row {
    std::string etag, lastModified;
  };
  // An ETag alone, a date alone, then both. The server compares whole strings, so a validator must
  // come back unaltered, including the W/ of a weak tag.
  const Row rows[] = {
      {"\"e1\"", ""},
      {"", "Thu, 24 Dec 2026 21:00:00 GMT"},
      {"W/\"e2\"", "Thu, 24 Dec 2026 22:00:00 GMT"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.etag + " / " + row.lastModified);
    StoryServer server;
    TempDir dir;
    server.Serve(Story("v"), row.etag, row.lastModified);
    { Launch first(server.Url(), dir.Path()); }
    auto kept = LoadKeptStory(dir.Path());
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->etag, row.etag);
    EXPECT_EQ(kept->lastModified, row.lastModified);
    LogCapture log;
    Launch again(server.Url(), dir.Path());
    // One request for each launch: the 304 is not followed by a second, plain download.
    EXPECT_EQ(server.Requests(), 2);
    EXPECT_EQ(server.LastIfNoneMatch(), row.etag);
    EXPECT_EQ(server.LastIfModifiedSince(), row.lastModified);
    EXPECT_TRUE(log.Contains("unchanged (304")) << "the server answered 304";
    EXPECT_EQ(again.Chapter(), "v");
    EXPECT_FALSE(RemoteDataManager::PlayingKeptStory());
  }
  // Without either the server has nothing to compare: the relaunch asks plainly.
  StoryServer server;
  TempDir dir;
  server.Serve(Story("plain"), "");
  { Launch first(server.Url(), dir.Path()); }
  Launch again(server.Url(), dir.Path());
  EXPECT_EQ(server.LastIfNoneMatch(), "");
  EXPECT_EQ(server.LastIfModifiedSince(), "");
  EXPECT_EQ(again.Chapter(), "plain");
}

TEST(KeptStory, AFailedDownloadPlaysTheKeptStoryAndNeverReplacesIt) {
  StoryServer server;
  TempDir dir;
  server.Serve(Story("good"), "");
  { Launch first(server.Url(), dir.Path()); }
  auto before = ReadFile(KeptStoryPath(dir.Path()));
  ASSERT_TRUE(before.has_value());
  for (Reply r : {Reply::Garbage, Reply::NoStatus, Reply::ServerError, Reply::StatusOnly,
                  Reply::NoTalks}) {
    server.Break(r);
    LogCapture log;
    Launch again(server.Url(), dir.Path());
    EXPECT_TRUE(RemoteDataManager::IsDone()) << static_cast<int>(r);
    EXPECT_EQ(again.Chapter(), "good") << static_cast<int>(r);
    EXPECT_TRUE(RemoteDataManager::PlayingKeptStory()) << static_cast<int>(r);
    EXPECT_TRUE(log.Contains(std::string("### ") + RemoteDataManager::kKeptNotice));
    // The console is told in words what is played instead of the reply.
    const std::string place = server.Url().substr(7, server.Url().find('/', 7) - 7);
    const bool unreadable = r == Reply::Garbage || r == Reply::NoStatus || r == Reply::ServerError;
    EXPECT_TRUE(log.Contains("the story from " + place +
                             (unreadable ? " could not be read" : " is no story to play") +
                             "; playing the copy kept from "))
        << static_cast<int>(r);
    EXPECT_EQ(ReadFile(KeptStoryPath(dir.Path())), before) << static_cast<int>(r);
  }
}

TEST(KeptStory, OfflinePlaysTheKeptStoryOnlyWhenOneExistsForThatUrl) {
  TempDir dir;
  std::string url;
  {
    StoryServer server;
    // Copied out because the URL is needed after the server is destroyed, and the copy is kept
    // under exactly this URL.
    url = server.Url();
    server.Serve(Story("kept"), "\"k\"");
    Launch first(url, dir.Path());
  }
  // The server is gone: nothing answers at its port any more.
  {
    Launch offline(url, dir.Path());
    EXPECT_TRUE(RemoteDataManager::IsDone());
    EXPECT_EQ(offline.Chapter(), "kept");
    EXPECT_TRUE(RemoteDataManager::PlayingKeptStory());
  }
  // Another story's copy is no stand-in, and without a copy the game is offline as before.
  {
    // The directory does hold a copy here, but one recorded for a different URL.
    Launch other("http://127.0.0.1:1/other.json", dir.Path());
    EXPECT_FALSE(RemoteDataManager::IsDone());
    EXPECT_FALSE(RemoteDataManager::PlayingKeptStory());
  }
  TempDir empty;
  {
    Launch none(url, empty.Path());
    EXPECT_FALSE(RemoteDataManager::IsDone());
  }
}

// Offline, what reaches a player's console (warnings and errors): one line in words. Playing a
// kept copy is a warning saying from when it is; with no copy there is one error, and the
// offline notice takes it from there.
TEST(KeptStory, OfflineTheConsoleGetsOneLineInWords) {
  std::string url, place;
  {
    StoryServer server;
    url = server.Url();
  }  // gone: nothing answers at its port any more
  place = url.substr(std::string("http://").size());
  place = place.substr(0, place.find('/'));
  struct Row {
    const char* name;
    int64_t fetchedAt;  // -1: no copy kept
    spdlog::level::level_enum level;
    std::string line;
  };
  const Row rows[] = {
      {"kept", 1798700000, spdlog::level::warn,
       "the story could not be fetched (no connection to " + place +
           "); playing the copy kept from 2026-12-31 06:53 UTC"},
      {"kept by an older game", 0, spdlog::level::warn,
       "the story could not be fetched (no connection to " + place +
           "); playing the copy kept from an earlier launch"},
      {"none kept", -1, spdlog::level::err,
       "the story could not be fetched (no connection to " + place +
           ") and no copy of it is kept here"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    if (row.fetchedAt >= 0) {
      ASSERT_TRUE(SaveKeptStory(dir.Path(), {url, "", "", row.fetchedAt, Story("kept")}));
    }
    std::vector<std::pair<spdlog::level::level_enum, std::string>> console;
    LogCapture log([&console](spdlog::level::level_enum level, const std::string& msg) {
      // This bare scene has no settings asset, which a game always has.
      if (level >= spdlog::level::warn && msg.rfind("resource not found", 0) != 0)
        console.emplace_back(level, msg);
    });
    Launch offline(url, dir.Path());
    std::string all;
    for (const auto& [level, msg] : console) all += msg + "\n";
    ASSERT_EQ(console.size(), 1u) << all;
    EXPECT_EQ(console[0].first, row.level);
    EXPECT_EQ(console[0].second, row.line);
    EXPECT_EQ(RemoteDataManager::PlayingKeptStory(), row.fetchedAt >= 0);
    // The downloader's own lines are still in the log file, in their order.
    EXPECT_TRUE(log.Contains("S3 Download Failure"));
  }
}


// A stalled network with a kept copy at hand: the copy is played a second (of game time) after
// the story was asked for, so the title's start need not wait for the network; the reply that
// comes later never replaces the story in play. A newer story is kept for the next launch, an
// unchanged one (304) says the copy in play is current, a failure or a broken reply changes
// nothing.
struct LateCase {
  const char* what;
  std::string story;  // what the server has when it answers ("" : the kept one, with its ETag)
  Reply reply;
  bool stillKept;        // PlayingKeptStory() after the late reply
  const char* nextLaunch;  // the chapter of the copy kept for the next launch
};

class KeptWhileWaiting : public ::testing::TestWithParam<int> {};

TEST_P(KeptWhileWaiting, TheKeptCopyPlaysAfterASecondAndTheLateReplyWaitsForTheNextLaunch) {
  static const LateCase kCases[] = {
      {"a newer story", Story("new"), Reply::Story, true, "new"},
      {"the same story (304)", "", Reply::Story, false, "old"},
      {"a broken reply", Story("new"), Reply::Garbage, true, "old"},
      {"a server error", Story("new"), Reply::ServerError, true, "old"},
  };
  const LateCase& c = kCases[GetParam()];
  StoryServer server;
  TempDir dir;
  server.Serve(Story("old"), "\"v1\"");
  { Launch first(server.Url(), dir.Path()); }
  if (!c.story.empty()) server.Serve(c.story, "\"v2\"");
  server.Break(c.reply);
  server.Hold();

  RemoteDataManager::ResetShared();
  HttpClient http;
  Scene scene(dir.Path() + "/assets");
  scene.Services().http = &http;
  scene.Services().dataDir = dir.Path();
  scene.Services().contentUrl = server.Url();
  Node* n = scene.Root()->CreateChild("RemoteDataManager");
  n->SetActive(false);
  auto* m = n->AddComponent<RemoteDataManager>();
  LogCapture log;
  n->SetActive(true);
  const double asked = scene.Time();
  int frames = 0;
  while (!RemoteDataManager::IsDone() && frames < 600) {
    scene.Step();
    ++frames;
  }
  EXPECT_TRUE(RemoteDataManager::IsDone()) << c.what;
  EXPECT_NEAR(scene.Time() - asked, RemoteDataManager::kKeptGraceSeconds, 1.5 / 60) << c.what;
  EXPECT_EQ(RemoteDataManager::GetData().at(0).ChapterName, "old") << c.what;
  EXPECT_TRUE(RemoteDataManager::PlayingKeptStory()) << c.what;
  EXPECT_TRUE(log.Contains(std::string("### ") + RemoteDataManager::kKeptNotice)) << c.what;
  EXPECT_EQ(m->PendingDownloads(), 1) << c.what << ": the download goes on";

  server.Release();
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (m->PendingDownloads() > 0 && std::chrono::steady_clock::now() < until) {
    if (http.Pending() > 0) http.WaitForResults(100);
    scene.Step();
  }
  ASSERT_EQ(m->PendingDownloads(), 0) << c.what;
  EXPECT_EQ(RemoteDataManager::GetData().at(0).ChapterName, "old")
      << c.what << ": the story in play is never swapped";
  EXPECT_EQ(RemoteDataManager::PlayingKeptStory(), c.stillKept) << c.what;
  EXPECT_EQ(server.Asked(), 2) << c.what;

  // The copy the next launch falls back on.
  auto kept = LoadKeptStory(dir.Path(), 1u << 20);
  ASSERT_TRUE(kept.has_value()) << c.what;
  EXPECT_EQ(kept->url, server.Url()) << c.what;
  EXPECT_NE(kept->body.find(std::string("\"") + c.nextLaunch + "\""), std::string::npos)
      << c.what << ": " << kept->body.substr(0, 120);
  RemoteDataManager::ResetShared();
}

INSTANTIATE_TEST_SUITE_P(Replies, KeptWhileWaiting, ::testing::Range(0, 4));

TEST(KeptStory, AReplyWithNothingToPlayIsPlayedWithoutACopyButNeverKept) {
  StoryServer server;
  TempDir dir;
  server.Break(Reply::StatusOnly);
  {
    LogCapture log;
    Launch first(server.Url(), dir.Path());
    EXPECT_TRUE(log.Contains("the reply is no story to play"));
  }
  EXPECT_FALSE(FileExists(KeptStoryPath(dir.Path())));
}

TEST(KeptStory, AHugeOrDamagedCopyIsNotReadWholeAndIsSetAsideOnce) {
  TempDir dir;
  const std::string path = KeptStoryPath(dir.Path());
  // Larger than any story the game reads: a sparse file, so the test writes nothing to disk.
  {
    std::ofstream(path) << "{\"url\": \"http://h/s.json\", \"size\": 1}\nx";
  }
  fs::resize_file(path, kMaxKeptStoryBytes + 1024 * 1024);
  const std::string cutShort =
      "{\"url\": \"http://h/s.json\", \"size\": 99}\n" + Story("x");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    if (round == 1) {
      ASSERT_TRUE(WriteFileAtomic(path, cutShort));
    }
    fs::remove(path + ".corrupt");
    {
      LogCapture log;
      EXPECT_FALSE(LoadKeptStory(dir.Path()).has_value());
      EXPECT_TRUE(log.Contains("is damaged"));
    }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::exists(path + ".corrupt"));
    LogCapture again;
    EXPECT_FALSE(LoadKeptStory(dir.Path()).has_value());
    EXPECT_FALSE(again.Contains("damaged")) << "told once, not at every launch";
  }
  // The launch's own cap is that of the content file it reads.
  ASSERT_TRUE(SaveKeptStory(dir.Path(), {"http://h/s.json", "", "", 5, std::string(2000, ' ')}));
  EXPECT_FALSE(LoadKeptStory(dir.Path(), 1000).has_value());
  EXPECT_TRUE(fs::exists(path + ".corrupt"));
}

TEST(KeptStory, ACopyCutShortOrMalformedIsNoCopy) {
  TempDir dir;
  // The fields are URL, ETag, Last-Modified, fetch time and body, in that order.
  ASSERT_TRUE(SaveKeptStory(dir.Path(), {"http://h/s.json", "e", "", 5, Story("x")}));
  auto whole = ReadFile(KeptStoryPath(dir.Path()));
  ASSERT_TRUE(whole.has_value());
  ASSERT_TRUE(LoadKeptStory(dir.Path()).has_value());
  // The file is one line of JSON with the body's size, a newline, then the body. In the case
  // without a URL the size 3 agrees with "abc", so the missing URL is the sole reason to refuse
  // it.
  const std::string cases[] = {
      whole->substr(0, whole->size() - 1),   // the story cut short
      *whole + "x",                          // more than was written
      whole->substr(0, whole->find('\n')),   // no story at all
      "not json\n" + Story("x"),             // the first line is not its record
      "{\"etag\": \"e\", \"size\": 3}\nabc",  // no URL
      "",
  };
  for (const std::string& text : cases) {
    ASSERT_TRUE(WriteFileAtomic(KeptStoryPath(dir.Path()), text));
    EXPECT_FALSE(LoadKeptStory(dir.Path()).has_value()) << text.substr(0, 60);
  }
}

}  // namespace
}  // namespace nz
