// RemoteDataManager's download routine against a real HTTP server on 127.0.0.1 and file:// URLs:
// what is held, the done flag, the log lines in their order, retries that overlap.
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
#include "content/remote_data_manager.h"
#include "engine/http.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"

namespace nz {
namespace {

namespace fs = std::filesystem;

using test::TempDir;

// The temporary stream is destroyed, and so flushed and closed, at the end of its statement, which
// leaves the whole file on disk before the caller starts a download. Binary mode keeps the bytes
// exactly as given, which the byte-order mark and bad encoding test depends on.
void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The general and Android blocks differ on purpose, so a test can tell which one was read: two
// general chapters against one Android chapter, and review_count only in the general status. The
// chapter name is pasted in without escaping, so it must not hold a quote or a backslash.
std::string Content(const std::string& chapterName, int cpe = 1) {
  return R"({"status": {"cpe_stage_id": )" + std::to_string(cpe) +
         R"(, "review_count": 4}, "status_android": {"trap_on": 1, "trap_time": 1.5},
            "data": [{"chapter_name": "general"}, {"chapter_name": "general2"}],
            "data_android": [{"chapter_name": ")" +
         chapterName +
         R"(", "section": [{"talk": [{"id": 1, "text": "a"}]}]}],
            "trap_android": [{"avarage": 1, "appear": 2}]})";
}

// A server whose replies are set per path; "/gated" holds its first reply until Open().
class Server {
 public:
  Server() {
    // Port 0 is never guessed at here: the system picks a free port, and it is known before the
    // listening thread starts, so Url() can use it at once.
    _port = _svr.bind_to_any_port("127.0.0.1");
    _svr.Get("/gated", [this](const httplib::Request&, httplib::Response& res) {
      int n;
      {
        std::unique_lock<std::mutex> lock(_mu);
        n = ++_gatedCount;
        // The wait releases the mutex, so a second request can enter, take number 2 and be
        // answered while number 1 is still held. The flag is tested as a predicate, so a spurious
        // wakeup does not release the reply, and the ten-second limit keeps a failed test from
        // hanging the server.
        if (n == 1) _cv.wait_for(lock, std::chrono::seconds(10), [this] { return _open; });
      }
      // Uses the local copy of the count, because _gatedCount may have moved on to 2 while the
      // first request was waiting.
      res.set_content(n == 1 ? Content("first") : Content("second"), "application/json");
    });
    _svr.Get("/content.json", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(Content("android"), "application/json");
    });
    _svr.Get("/nostatus.json", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"status_android": {"trap_on": 1}, "data": [{"chapter_name": "x"}]})",
                      "application/json");
    });
    _svr.Get("/garbage", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("{\"status\": {}, \"data\": [", "application/json");
    });
    // No route for anything else: the server answers with its 404 page.
    _svr.set_error_handler([](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><body>404 Not Found</body></html>", "text/html");
    });
    // The constructor returns only once the server is running, so a test cannot send its request
    // too early and see a refused connection instead of a reply.
    _thread = std::thread([this] { _svr.listen_after_bind(); });
    while (!_svr.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The gate opens first, otherwise a handler still waiting on it could hold up the shutdown until
  // its time limit. The thread must be joined before the members go, since handlers use the mutex
  // and destroying a joinable std::thread ends the program.
  ~Server() {
    Open();
    _svr.stop();
    _thread.join();
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(_port) + path;
  }
  // The flag changes under the same mutex the handler waits with, so the wakeup cannot fall
  // between its check and its sleep. It is never lowered again, so opening twice, as when a test
  // and then the destructor do it, is harmless.
  void Open() {
    {
      std::lock_guard<std::mutex> lock(_mu);
      _open = true;
    }
    _cv.notify_all();
  }
  // Handlers write the count on server threads, hence the lock. A result of 1 means the first
  // request has reached the handler and has its number, even though its reply is still held.
  int GatedCount() {
    std::lock_guard<std::mutex> lock(_mu);
    return _gatedCount;
  }

 private:
  httplib::Server _svr;
  int _port = 0;
  std::thread _thread;
  std::mutex _mu;
  std::condition_variable _cv;
  bool _open = false;
  int _gatedCount = 0;
};

// A scene holding only the loader, with a real HTTP client.
class LoaderScene {
 public:
  // The loader keeps shared static state that would carry over from an earlier test in the same
  // process, so it is reset here. The settings asset and the services are put in place before
  // Add(), which starts the download. An empty remoteUrlSetting writes no asset at all, which lets
  // a test reach the URL choices after it.
  explicit LoaderScene(const std::string& url, const std::string& remoteUrlSetting = "")
      : _scene(_dir.Path() + "/assets") {
    RemoteDataManager::ResetShared();
    if (!remoteUrlSetting.empty()) {
      WriteText(fs::path(_dir.Path()) / "assets/settings/EditorSettingData.json",
                nlohmann::json{{"REMOTE_URL", remoteUrlSetting}}.dump());
    }
    _scene.Services().http = &_http;
    _scene.Services().dataDir = _dir.Path() + "/data";
    _scene.Services().contentUrl = url;
  }
  // The body of a destructor runs before the members are destroyed, so the shared state is cleared
  // while the scene and its components still exist.
  ~LoaderScene() { RemoteDataManager::ResetShared(); }

  // The node is inactive while the component is added and configured, so values such as
  // m_RemoteUrl and maxContentBytes are already set when activation chooses the URL and sends the
  // request.
  RemoteDataManager* Add(const nlohmann::json& settings = nlohmann::json::object()) {
    Node* n = _scene.Root()->CreateChild("RemoteDataManager");
    n->SetActive(false);
    auto* m = n->AddComponent<RemoteDataManager>();
    m->LoadSettings(settings);
    n->SetActive(true);  // creation: picks the URL and starts the download
    return m;
  }
  // Runs frames until pred holds (the transfer itself runs on the HTTP thread, in real time).
  template <class Pred>
  bool PumpUntil(Pred pred, double wallSeconds = 10) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
    while (std::chrono::steady_clock::now() < until) {
      // A frame runs before each check, so a predicate is never judged on the state from before
      // the call. Running out of time gives false, which the ASSERT_TRUE around the calls turns
      // into a failure rather than a hang.
      _scene.Step();
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // Idle means only that no download is pending, whether it worked or not. Tests that expect a
  // failure wait for this, since waiting for IsDone() would use up the whole time limit.
  bool PumpUntilIdle(RemoteDataManager* m) {
    return PumpUntil([m] { return m->PendingDownloads() == 0; });
  }
  Scene& S() { return _scene; }
  const std::string& Dir() const { return _dir.Path(); }

 private:
  // Declared first because the constructor builds the scene's asset path from it; it is also
  // destroyed last, after the scene and the HTTP client.
  TempDir _dir;
  HttpClient _http;  // declared before the scene: it outlives the components
  Scene _scene;
};

// Compares whole lines, not parts of them. A missing line gives npos, and npos + 1 wraps to 0, so
// callers assert that the line was found before doing arithmetic on its index.
size_t Find(const std::vector<std::string>& lines, const std::string& text, size_t from = 0) {
  for (size_t i = from; i < lines.size(); ++i)
    if (lines[i] == text) return i;
  return std::string::npos;
}

TEST(Download, SuccessHoldsTheContentAndLogsInOrder) {
  Server server;
  LoaderScene ls(server.Url("/content.json"));
  LogCapture log;
  RemoteDataManager* m = ls.Add();
  EXPECT_EQ(RemoteDataManager::Instance(), m);
  // No frame has run since Add(), so the flag must still be down even if the server has already
  // answered on the other thread.
  EXPECT_FALSE(RemoteDataManager::IsDone());
  ASSERT_TRUE(ls.PumpUntil([] { return RemoteDataManager::IsDone(); }));

  auto lines = log.Lines();
  size_t ok = Find(lines, "S3 Download Success");
  ASSERT_NE(ok, std::string::npos);
  // Demands the very next index, so any line logged between the two messages fails the test.
  EXPECT_EQ(Find(lines, "### データ取得 成功"), ok + 1);
  // The platform block for chapters and configuration; the general block stays reachable.
  ASSERT_EQ(RemoteDataManager::GetData().size(), 1u);
  EXPECT_EQ(RemoteDataManager::GetData()[0].ChapterName, "android");
  EXPECT_EQ(RemoteDataManager::GetStatus().TrapOn, 1);
  EXPECT_FLOAT_EQ(RemoteDataManager::GetStatus().TrapTime, 1.5f);
  // The Android status has no review_count, so it reads as 0 here, while the 4 from the general
  // block is still there through GetRemoteData().
  EXPECT_EQ(RemoteDataManager::GetStatus().ReviewCount, 0);
  EXPECT_EQ(RemoteDataManager::GetRemoteData().Status.ReviewCount, 4);
  EXPECT_EQ(RemoteDataManager::GetRemoteData().Data.size(), 2u);
  ASSERT_EQ(RemoteDataManager::GetTrap().size(), 1u);
  EXPECT_DOUBLE_EQ(RemoteDataManager::GetTrap()[0].Appear, 2.0);
  // Asserted rather than expected, because the next line dereferences the pointer.
  ASSERT_NE(RemoteDataManager::GetTalk(0, 0, 0), nullptr);
  EXPECT_EQ(RemoteDataManager::GetTalk(0, 0, 0)->Text, "a");
}

struct FailRow {
  // Also becomes the suffix of the generated test name, so it must be unique and made only of
  // characters that GoogleTest accepts there.
  const char* name;
  const char* path;
  const char* logged;  // a line that says why
};

class DownloadFailure : public ::testing::TestWithParam<FailRow> {};

// In each row the transfer itself completes, even for the 404 page, and the body is then refused.
// The wait is therefore for idleness, followed by a check that nothing is held and that the
// transport failure line was not logged.
TEST_P(DownloadFailure, BodyThatIsNotContentLeavesDoneFalse) {
  Server server;
  LoaderScene ls(server.Url(GetParam().path));
  LogCapture log;
  RemoteDataManager* m = ls.Add();
  ASSERT_TRUE(ls.PumpUntilIdle(m));
  EXPECT_FALSE(RemoteDataManager::IsDone());
  EXPECT_TRUE(RemoteDataManager::GetData().empty());
  EXPECT_FALSE(log.Contains("S3 Download Success"));
  // It failed at reading, not at transport.
  EXPECT_FALSE(log.Contains("S3 Download Failure"));
  EXPECT_TRUE(log.Contains(GetParam().logged)) << GetParam().name;
}

// The second row is valid JSON that lacks only the general status; the third has a status but
// stops inside the data array. Its expected text names the line and leaves the column open.
const FailRow kFailures[] = {
    {"NotFoundPage", "/missing.json", "### データ読込 失敗: line 1, column 1: syntax error"},
    {"NoGeneralStatusBlock", "/nostatus.json", "has no \"status\" object"},
    {"CutOffDocument", "/garbage", "### データ読込 失敗: line 1"},
};

INSTANTIATE_TEST_SUITE_P(Content, DownloadFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Download, NotFoundStatusIsLoggedWithItsBodyRead) {
  Server server;
  LoaderScene ls(server.Url("/missing.json"));
  LogCapture log;
  ASSERT_TRUE(ls.PumpUntilIdle(ls.Add()));
  // The text stops before the URL, because the port differs from run to run.
  EXPECT_TRUE(log.Contains("### content: HTTP 404 from"));
}

TEST(Download, RefusedConnectionLogsTheTransportFailureInOrder) {
  LoaderScene ls("http://127.0.0.1:1/content.json");  // nothing listens on port 1
  LogCapture log;
  RemoteDataManager* m = ls.Add();
  ASSERT_TRUE(ls.PumpUntilIdle(m));
  EXPECT_FALSE(RemoteDataManager::IsDone());
  auto lines = log.Lines();
  size_t bar = Find(lines, "===================");
  ASSERT_NE(bar, std::string::npos);
  // Guards the indexing below: with the bar at index 5, the lines up to index 8 are read, so at
  // least 9 must exist.
  ASSERT_GT(lines.size(), bar + 3);
  EXPECT_FALSE(lines[bar + 1].empty());  // the platform's error text
  EXPECT_EQ(lines[bar + 2], "S3 Download Failure");
  EXPECT_EQ(lines[bar + 3], "### データ取得 失敗");
}

TEST(Download, OverlappingRetryBothCompleteAndTheLaterFinishingWins) {
  Server server;
  LoaderScene ls(server.Url("/gated"));
  LogCapture log;
  RemoteDataManager* m = ls.Add();
  // The retry must not be sent until the first request has its number. Otherwise the retry could
  // reach the server first, become number 1 and be the one that is held.
  ASSERT_TRUE(ls.PumpUntil([&] { return server.GatedCount() == 1; }));
  m->RetryDownload();  // the first request is still held by the server
  // Checked with no frame in between, so the retry has to be counted as pending inside the call
  // itself.
  EXPECT_EQ(m->PendingDownloads(), 2);
  // Only the retry can raise the flag here: it is request 2 and gets "second" at once, while
  // request 1 stays pending.
  ASSERT_TRUE(ls.PumpUntil([] { return RemoteDataManager::IsDone(); }));
  EXPECT_EQ(RemoteDataManager::GetData()[0].ChapterName, "second");
  EXPECT_EQ(m->PendingDownloads(), 1);

  server.Open();  // the first one finishes last and its body is held
  ASSERT_TRUE(ls.PumpUntilIdle(m));
  EXPECT_TRUE(RemoteDataManager::IsDone());
  EXPECT_EQ(RemoteDataManager::GetData()[0].ChapterName, "first");
  EXPECT_EQ(log.Count("S3 Download Success"), 2u);
}

TEST(Download, FailedRetryKeepsTheHeldContentAndDone) {
  Server server;
  LoaderScene ls(server.Url("/content.json"));
  RemoteDataManager* m = ls.Add();
  ASSERT_TRUE(ls.PumpUntil([] { return RemoteDataManager::IsDone(); }));
  m->SetRemoteUrl(server.Url("/nostatus.json"));
  m->RetryDownload();
  // The flag is still up from the first load, so waiting for it would return after one frame and
  // prove nothing about the retry. The wait is for the pending count instead.
  ASSERT_TRUE(ls.PumpUntilIdle(m));
  EXPECT_TRUE(RemoteDataManager::IsDone());  // never set back
  EXPECT_EQ(RemoteDataManager::GetData()[0].ChapterName, "android");
  EXPECT_EQ(RemoteDataManager::GetRemoteData().Status.ReviewCount, 4);
}

TEST(Download, RetryAfterTransportFailureLoads) {
  Server server;
  LoaderScene ls("http://127.0.0.1:1/content.json");
  RemoteDataManager* m = ls.Add();
  ASSERT_TRUE(ls.PumpUntilIdle(m));
  EXPECT_FALSE(RemoteDataManager::IsDone());
  // The flag was never raised by the refused connection, so waiting for it below does show that
  // the retry, with its new URL, loaded.
  m->SetRemoteUrl(server.Url("/content.json"));
  m->RetryDownload();
  ASSERT_TRUE(ls.PumpUntil([] { return RemoteDataManager::IsDone(); }));
}

TEST(Download, BodyOverTheSizeSettingIsRefused) {
  Server server;
  LoaderScene ls(server.Url("/content.json"));
  LogCapture log;
  // The served document is over 200 bytes, so a limit of 100 refuses it although it would
  // otherwise load.
  RemoteDataManager* m = ls.Add({{"maxContentBytes", 100}});
  ASSERT_TRUE(ls.PumpUntilIdle(m));
  EXPECT_FALSE(RemoteDataManager::IsDone());
  EXPECT_TRUE(log.Contains("larger than 100 bytes"));
}

TEST(Download, AFileWithoutTheAndroidBlockLoadsWithItsValuesAtZero) {
  TempDir dir;
  WriteText(fs::path(dir.Path()) / "story.json",
            R"({"status": {"review_count": 4, "trap_on": 1},
                "data": [{"chapter_name": "only", "section": [{"talk": [{"id": 1, "text": "a"}]}]}]})");
  LoaderScene ls("file://" + dir.Path() + "/story.json");
  LogCapture log;
  ASSERT_TRUE(ls.PumpUntilIdle(ls.Add()));
  ASSERT_TRUE(RemoteDataManager::IsDone()) << "only a missing \"status\" refuses the file";
  // Chapters fall back to the general block when the Android one is missing, but the status does
  // not: trap_on is 1 in the general block and still reads as 0 below.
  EXPECT_EQ(RemoteDataManager::GetData()[0].ChapterName, "only");
  EXPECT_EQ(RemoteDataManager::GetStatus().TrapOn, 0) << "read from the missing Android block";
  EXPECT_EQ(RemoteDataManager::GetRemoteData().Status.ReviewCount, 4);
  EXPECT_TRUE(log.Contains("no \"status_android\" object; its values read as 0"));
}

TEST(Download, BadBytesAreReplacedAndTheirPlaceLogged) {
  // A chapter name typed in another encoding, on line 2, and a byte-order mark before it all.
  TempDir dir;
  WriteText(fs::path(dir.Path()) / "story.json",
            "\xEF\xBB\xBF{\"status\": {}, \"status_android\": {},\n"
            "\"data\": [{\"chapter_name\": \"\x91\xE6\x88\xEA\", \"section\": [{\"talk\": "
            "[{\"id\": 1}]}]}]}");
  LoaderScene ls("file://" + dir.Path() + "/story.json");
  LogCapture log;
  ASSERT_TRUE(ls.PumpUntilIdle(ls.Add()));
  ASSERT_TRUE(RemoteDataManager::IsDone()) << "one bad byte must not cost the whole story";
  ASSERT_EQ(RemoteDataManager::GetData().size(), 1u);
  EXPECT_EQ(RemoteDataManager::GetData()[0].ChapterName,
            "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // 91 | E6 88 | EA
  for (int column : {28, 29, 31}) {
    EXPECT_TRUE(log.Contains("### content: line 2, column " + std::to_string(column) +
                             ": invalid UTF-8 replaced by U+FFFD"))
        << column;
  }
  EXPECT_TRUE(log.Contains("byte-order mark"));
}

// ---- URLs: settings asset, command line, file://

TEST(Download, AbsoluteFileUrl) {
  TempDir dir;
  WriteText(fs::path(dir.Path()) / "story.json", Content("from file"));
  LoaderScene ls("file://" + dir.Path() + "/story.json");
  RemoteDataManager* m = ls.Add();
  ASSERT_TRUE(ls.PumpUntilIdle(m));
  ASSERT_TRUE(RemoteDataManager::IsDone());
  EXPECT_EQ(RemoteDataManager::GetData()[0].ChapterName, "from file");
}

TEST(Download, RelativeFileUrlOfTheSettingsAssetIsBesideAssets) {
  LoaderScene ls("", "file:content/story.json");
  // Written after the scene helper exists, since that owns the folder, and before Add(), which
  // starts reading. It goes next to the assets folder, not into it.
  WriteText(fs::path(ls.Dir()) / "content/story.json", Content("bundled"));
  RemoteDataManager* m = ls.Add();
  // The expected path is canonical because a temporary folder may be reached through a symbolic
  // link.
  EXPECT_EQ(m->RemoteUrl(),
            "file://" + fs::weakly_canonical(ls.Dir()).string() + "/content/story.json");
  ASSERT_TRUE(ls.PumpUntilIdle(m));
  ASSERT_TRUE(RemoteDataManager::IsDone());
  EXPECT_EQ(RemoteDataManager::GetData()[0].ChapterName, "bundled");
}

TEST(Download, CommandLineUrlOverridesTheSettingsAsset) {
  Server server;
  LoaderScene ls(server.Url("/content.json"), "file:content/none.json");
  // Three different URLs compete here: the one passed as contentUrl, the settings asset and the
  // scene's own value. The choice is made during Add(), so no frames are needed to check it.
  RemoteDataManager* m = ls.Add({{"m_RemoteUrl", "http://127.0.0.1:1/scene.json"}});
  EXPECT_EQ(m->RemoteUrl(), server.Url("/content.json"));
}

// Each case has its own block, so one LoaderScene is destroyed and the shared state reset before
// the next begins. They go down the order of choice: the asset, then the scene's value, then the
// default file next to the assets folder.
TEST(Download, UrlChoiceWithoutCommandLine) {
  {
    LoaderScene ls("", "https://storage.example.com/c.json");
    RemoteDataManager* m = ls.Add({{"m_RemoteUrl", "http://127.0.0.1:1/scene.json"}});
    EXPECT_EQ(m->RemoteUrl(), "https://storage.example.com/c.json");  // the asset beats the scene
  }
  {
    LoaderScene ls("");
    RemoteDataManager* m = ls.Add({{"m_RemoteUrl", "http://127.0.0.1:1/scene.json"}});
    EXPECT_EQ(m->RemoteUrl(), "http://127.0.0.1:1/scene.json");
  }
  {
    LoaderScene ls("");
    RemoteDataManager* m = ls.Add();
    EXPECT_EQ(m->RemoteUrl(),
              "file://" + fs::weakly_canonical(ls.Dir()).string() + "/content/nazotoki.json");
  }
}

TEST(Download, MissingFileIsANotFoundThatFailsAtReading) {
  TempDir dir;
  LoaderScene ls("file://" + dir.Path() + "/absent.json");
  LogCapture log;
  RemoteDataManager* m = ls.Add();
  ASSERT_TRUE(ls.PumpUntilIdle(m));
  EXPECT_FALSE(RemoteDataManager::IsDone());
  // The same reading failure as for the 404 page over HTTP, so a missing file is not reported as a
  // transport error.
  EXPECT_TRUE(log.Contains("### データ読込 失敗"));
}

TEST(Download, ResolveUrl) {
  EXPECT_EQ(RemoteDataManager::ResolveUrl("https://a/b.json", "/x"), "https://a/b.json");
  EXPECT_EQ(RemoteDataManager::ResolveUrl("file:///abs/c.json", "/x"), "file:///abs/c.json");
  EXPECT_EQ(RemoteDataManager::ResolveUrl("file:content/c.json", "/x/y"),
            "file:///x/y/content/c.json");
  // The scheme is matched without regard to case and comes out in lower case, with the slashes
  // filled in.
  EXPECT_EQ(RemoteDataManager::ResolveUrl("FILE:/abs/c.json", "/x"), "file:///abs/c.json");
}

TEST(Download, AccessorsBeforeAnyContentAreEmptyAndSafe) {
  // This test has no LoaderScene to clear what earlier tests loaded, so it does so itself.
  RemoteDataManager::ResetShared();
  EXPECT_FALSE(RemoteDataManager::IsDone());
  EXPECT_TRUE(RemoteDataManager::GetData().empty());
  EXPECT_EQ(RemoteDataManager::GetStatus().TrapOn, 0);
  EXPECT_TRUE(RemoteDataManager::GetTrap().empty());
  LogCapture log;
  EXPECT_EQ(RemoteDataManager::GetTalk(0, 0, 0), nullptr);
  // A negative index gives null just as one past the end does.
  EXPECT_EQ(RemoteDataManager::GetSection(-1, 0), nullptr);
  EXPECT_TRUE(log.Contains("### content: no chapter 0"));
  EXPECT_EQ(RemoteDataManager::Instance(), nullptr);
}

TEST(FileHelpers, SaveAndReadTextUnderTheDataDirectory) {
  LoaderScene ls("file:///nonexistent/c.json");
  RemoteDataManager* m = ls.Add();
  // The URL names a file that does not exist; the test only needs a live component. Waiting for
  // the load to fail first keeps its log lines out of the capture made below.
  ASSERT_TRUE(ls.PumpUntilIdle(m));
  EXPECT_TRUE(RemoteDataManager::saveText("/note.txt", "hello"));
  EXPECT_EQ(RemoteDataManager::readText("/note.txt"), "hello");
  LogCapture log;
  // A missing file and an empty one both read as "", so the log line is what tells them apart.
  EXPECT_EQ(RemoteDataManager::readText("/absent.txt"), "");
  EXPECT_TRUE(log.Contains("cannot read"));
  EXPECT_EQ(RemoteDataManager::StreamingAssetPath(), ls.Dir() + "/data/res");
  EXPECT_EQ(RemoteDataManager::FilePath("a.txt"), ls.Dir() + "/data/res/a.txt");
  // An absent text only makes the folder.
  EXPECT_TRUE(RemoteDataManager::SaveMsgData(std::nullopt));
  // Has to come before the WriteText below, which would create the folder itself.
  EXPECT_TRUE(fs::is_directory(ls.Dir() + "/data/res"));
  EXPECT_FALSE(RemoteDataManager::IsDone());
  WriteText(ls.Dir() + "/data/res/7.txt", "seven");
  // The caller passes the name without its extension; "7" reads 7.txt.
  EXPECT_EQ(RemoteDataManager::LoadTextFiles("7"), "seven");
  EXPECT_FALSE(RemoteDataManager::IsSaveDone());
  RemoteDataManager::SaveTextFiles();
  // This flag is separate from IsDone(), which stays false here because no content was loaded.
  EXPECT_TRUE(RemoteDataManager::IsSaveDone());
  EXPECT_TRUE(log.Contains("### S3 Download Done ###"));
}

TEST(FileHelpers, LoadJsonDataFromJsonText) {
  LogCapture log;
  auto rd = RemoteDataManager::LoadJsonDataFromJsonText<RemoteData>(Content("x"));
  ASSERT_TRUE(rd.has_value());
  EXPECT_EQ(rd->Chapters()[0].ChapterName, "x");
  EXPECT_FALSE(RemoteDataManager::LoadJsonDataFromJsonText<RemoteData>("{").has_value());
  auto v = RemoteDataManager::LoadJsonDataFromJsonText<std::vector<int>>("[1, 2]");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->size(), 2u);
  EXPECT_FALSE(RemoteDataManager::LoadJsonDataFromJsonText<std::vector<int>>("[\"a\"]"));
  // One line for the cut-off object and one for the list holding a string where an int is wanted;
  // the two successful reads log nothing under this name.
  EXPECT_EQ(log.Count("LoadJsonDataFromJsonText"), 2u);
}

}  // namespace
}  // namespace nz
