// The house ad: its callback's answers to every way the request ends, the request queue, the
// picture's check, the fades on the fixed clock, the tap and the close, and the game against the
// local house-ad server and its hostile cases.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "../common/game_harness.h"
#include "ads/house_ads.h"
#include "ads/house_picture.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "house_server.h"

namespace nz::test {
namespace {

// One captured log line, kept with its level so that a test can tell a warning from an error with
// the same text.
struct Line {
  spdlog::level::level_enum level;
  std::string msg;
};

// Records what is logged while the object lives, so where a test declares it decides which lines
// count: after the scene has started for the callback's own lines, before Start() for the loading
// as well.
class Lines {
 public:
  Lines()
      : _capture([this](spdlog::level::level_enum l, const std::string& m) {
          std::lock_guard<std::mutex> lock(_mu);
          _lines.push_back({l, m});
        }) {}
  // Returns a copy made under the lock. The readers below walk that copy, so a line logged
  // meanwhile neither blocks on them nor moves the vector under their loop.
  std::vector<Line> All() const {
    std::lock_guard<std::mutex> lock(_mu);
    return _lines;
  }
  // Counts whole messages only: a line with anything before or after the text is not counted.
  // Has() is the one that finds a part.
  int Count(const std::string& exact) const {
    int n = 0;
    for (auto& l : All()) n += l.msg == exact;
    return n;
  }
  bool Has(const std::string& part) const {
    for (auto& l : All())
      if (l.msg.find(part) != std::string::npos) return true;
    return false;
  }
  int Errors() const {
    int n = 0;
    // The levels of spdlog rise with severity, so this takes in critical lines as well as errors.
    for (auto& l : All()) n += l.level >= spdlog::level::err;
    return n;
  }
  // The level of the first line that is exactly msg.
  std::optional<spdlog::level::level_enum> LevelOf(const std::string& msg) const {
    for (auto& l : All())
      if (l.msg == msg) return l.level;
    // No such line gives an empty optional, which compares unequal to every level, so an
    // expectation on the level fails instead of passing by accident.
    return std::nullopt;
  }

 private:
  mutable std::mutex _mu;
  std::vector<Line> _lines;
  // Declared last on purpose: members are built in order and destroyed in reverse, so the mutex
  // and the vector exist before the first line can arrive and outlive the capture that writes to
  // them.
  LogCapture _capture;
};

// The game scene with the bundled story; the house-ad endpoint given before the scene loads.
class HouseAdTest : public ::testing::Test, public GameHarness {
 protected:
  // Loads the scene up to the point before its first frame. The endpoint goes into the services
  // before loading, while the fade speed and the time limit are fields of the loaded ad and can
  // only be set afterwards, before any frame has used them.
  void Start(const std::string& endpoint, float fadeInSpeed = 1.f, double timeOut = 60.0) {
    SetContentUrl("file://" + SourceDir() + "/content/nazotoki.json");
    scene->Services().houseAdUrl = endpoint;
    ASSERT_TRUE(LoadSceneFile(AssetsDir() + "/scenes/main.json"));
    ASSERT_NE(Ad(), nullptr);
    Ad()->fadeInSpeed = fadeInSpeed;
    Ad()->timeOut = timeOut;
  }
  void TearDown() override { ShutDown(); }

  // One frame as a headless run makes it: a request under way is waited for first.
  void Frame() {
    // The game clock moves a fixed 1/60 s a step however little real time passes, so without this
    // wait many frames could run before a local server has answered, and the frame counts below
    // would change from run to run.
    if (http->Pending() > 0) http->WaitForResults(20000);
    Step();
  }
  template <class F>
  bool Until(F pred, double maxSeconds) {
    // The limit is in game time, not real time. The condition is tested before the first frame, so
    // one that already holds costs no frame, and it is tested once more after the last frame
    // before giving up.
    double end = Now() + maxSeconds;
    while (!pred()) {
      if (Now() >= end) return false;
      Frame();
    }
    return true;
  }
  AdManager* Ad() {
    Node* n = Find("AdManager");
    // An ad marked for destruction already counts as absent here, in the very frame that removes
    // it. AdGone() looks at the node alone, so tests make a frame before asking it.
    return n && !n->PendingDestroy() ? n->GetComponent<AdManager>() : nullptr;
  }
  bool AdGone() { return Find("AdManager") == nullptr; }
  int House(const std::string& action) const { return Count("ad", "action", action); }
  double HouseTime(const std::string& action) const {
    for (auto& e : Events("ad"))
      if (e.value("kind", "") == "house" && e.value("action", "") == action)
        return e.value("t", -1.0);
    return -1;
  }
  std::string FailReason() const {
    // Takes the first failure in the trace, so a test that goes through several cases needs a new
    // run for each. An empty string means that no failure was traced.
    for (auto& e : Events("ad"))
      if (e.value("kind", "") == "house" && e.value("action", "") == "failed")
        return e.value("reason", "");
    return "";
  }
};

// ---------------------------------------------------------------- the callback

struct CallbackCase {
  const char* name;
  // The first of the callback's two arguments. The text qualifies it: CONNECT with no text is a
  // missing connection, CONNECT with "404" is an error the server reported.
  int errorID;
  std::string text;
  std::string line;  // exactly as logged
  spdlog::level::level_enum level;
  std::string reason;  // of the "failed" trace event
};

// Hands the callback each ending directly, with no server involved, and checks the three traces it
// leaves: the log line with its level, the reason in the trace event, and the removal of the ad.
TEST_F(HouseAdTest, EveryWayTheRequestEndsIsLoggedAndRemovesTheAd) {
  const std::string pic = "https://cdn.example.com/ad.png";
  const std::vector<CallbackCase> cases = {
      {"time out", TIME_OUT, "", "AdRequestCompletedCallback: Connection time out!",
       spdlog::level::warn, "time out"},
      {"no connection", CONNECT, "", "connecting.....", spdlog::level::info, "connect"},
      {"server error", CONNECT, "404", "AdRequestCompletedCallback: Server error code =[404]",
       spdlog::level::warn, "server error"},
      {"empty", SUCCESS, "", "AdRequestCompletedCallback: Empty response from server",
       spdlog::level::warn, "empty"},
      {"not JSON", SUCCESS, "<html>busy</html>",
       "AdRequestCompletedCallback: JSON Decode Failed text =[<html>busy</html>]",
       spdlog::level::warn, "json"},
      {"JSON but no dictionary", SUCCESS, "[1, 2]",
       "AdRequestCompletedCallback: JSON Decode Failed text =[[1, 2]]", spdlog::level::warn,
       "json"},
      {"no app_url", SUCCESS, "{\"image_url\": \"" + pic + "\"}",
       "AdRequestCompletedCallback app url not found", spdlog::level::warn, "no app_url"},
      {"app_url not a string", SUCCESS, "{\"app_url\": 5, \"image_url\": \"" + pic + "\"}",
       "AdRequestCompletedCallback app url not found", spdlog::level::warn, "no app_url"},
      {"no image_url", SUCCESS, std::string("{\"app_url\": \"") + kHouseAppUrl + "\"}",
       "AdRequestCompletedCallback image url not found", spdlog::level::warn, "no image_url"},
      {"store link not on the web", SUCCESS,
       "{\"app_url\": \"javascript:alert(1)\", \"image_url\": \"" + pic + "\"}",
       "### AdManager: the house ad's link is refused: javascript:alert(1)", spdlog::level::warn,
       "app_url refused"},
      {"picture on this machine", SUCCESS,
       std::string("{\"app_url\": \"") + kHouseAppUrl +
           "\", \"image_url\": \"file:///etc/passwd\"}",
       "### AdManager: the house ad's picture address is refused: file:///etc/passwd",
       spdlog::level::warn, "image_url refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case removes the ad for the rest of its run, so the next one needs a newly booted game.
    ShutDown();
    Boot();
    Start("");  // no endpoint: nothing is asked for by itself
    Frame();
    // Made after the scene has started and run a frame, so that only what the callback itself logs
    // is counted.
    Lines log;
    Ad()->AdRequestCompletedCallback(c.errorID, c.text);
    EXPECT_EQ(log.Count(c.line), 1);
    EXPECT_EQ(log.LevelOf(c.line), c.level);
    EXPECT_EQ(FailReason(), c.reason);
    EXPECT_EQ(House("shown"), 0);
    // The callback only marks the ad; the frame after it carries the removal out.
    Frame();
    EXPECT_TRUE(AdGone()) << "the house ad must be gone for the rest of the run";
  }
}

TEST_F(HouseAdTest, AReplyWithoutTheStoreLinkWritesTheWholeReplyToTheLog) {
  Start("");
  Frame();
  Lines log;
  Ad()->AdRequestCompletedCallback(SUCCESS,
                                   "{\"image_url\": \"https://cdn.example.com/x.png\", \"w\": 9}");
  // The two values are looked for one by one, so the test does not depend on how the reply is laid
  // out when it is written to the log. The width is a key the ad has no use for, which shows that
  // the reply is logged whole.
  EXPECT_TRUE(log.Has("https://cdn.example.com/x.png"));
  EXPECT_TRUE(log.Has("9"));
  // No frame is made in between: Ad() already ignores a node that waits for its destruction.
  EXPECT_FALSE(Ad());
}

TEST_F(HouseAdTest, ASecondReplyAfterAGoodOneOnlyLogs) {
  HouseServer server;
  Start(server.Endpoint("ok"));
  ASSERT_TRUE(Until([&] { return House("shown") == 1; }, 2.0));
  Lines log;
  // Either of these two answers would remove an ad that is not up yet, one as a time-out and the
  // other for its missing link. With the ad on screen both must end in the same line, hence the
  // count of 2 below.
  Ad()->AdRequestCompletedCallback(TIME_OUT, "");
  Ad()->AdRequestCompletedCallback(SUCCESS, "{}");
  EXPECT_EQ(log.Count("AdRequestCompletedCallback: Connection time out!"), 0);
  EXPECT_EQ(log.Count("AdRequestCompletedCallback app url not found"), 0);
  EXPECT_EQ(
      log.Count("AdRequestCompletedCallback: a house ad is already up; this reply is ignored"), 2);
  // Gives a removal the frame it would need to take effect, so that finding the ad still there
  // means something. The same frame completes the fade-in at the default speed, which is why the
  // alpha is 1 afterwards.
  Frame();
  ASSERT_NE(Ad(), nullptr);
  EXPECT_EQ(House("failed"), 0);
  EXPECT_EQ(Ad()->CanvasAlpha(), 1.f);
}

TEST_F(HouseAdTest, WithNoServerConfiguredNothingIsAskedAndNothingSaid) {
  // Captures from before the scene loads, since the silence asked for here includes the start of
  // the game.
  Lines log;
  Start("");  // the bundled settings name no house-ad server
  ASSERT_TRUE(Until([&] { return LayerName() == "TopLayer"; }, 3.0));
  RunFor(2.0);
  EXPECT_EQ(House("request"), 0);
  EXPECT_EQ(House("failed"), 0);
  EXPECT_EQ(http->Pending(), 0u);
  for (auto& l : log.All()) {
    EXPECT_EQ(l.msg.find("AdRequestCompletedCallback"), std::string::npos) << l.msg;
    EXPECT_NE(l.msg, "connecting.....");
  }
  // Kept, hidden and off the screen.
  ASSERT_NE(Ad(), nullptr);
  EXPECT_FALSE(Find("AdManager/AdCanvas/AdImage")->ActiveSelf());
  EXPECT_NE(Find("AdManager")->anchoredPosition().y, 0.f);
}

// ---------------------------------------------------------------- the queue

// The queue stepped as the game steps it: answers handed over at the start of each frame.
struct QueueRun {
  HttpClient http;
  NetworkManager net;
  int frame = 0;
  // The queue's clock is the frame count alone: frame 60 is 1.0 s. A minute of waiting can
  // therefore be played through without a minute passing.
  double Now() const { return frame / 60.0; }
  void Frame(bool waitForAnswers = true) {
    // Passing false lets game time run on while a request is still open, which the tests of the
    // states and of the time-out need.
    if (waitForAnswers && http.Pending() > 0) http.WaitForResults(20000);
    // Answers are handed over before the queue is updated, so an answer that has come in is seen
    // by the update of the same frame. The counter moves first too: the first update runs at 1/60
    // s, not at 0.
    http.Poll();
    ++frame;
    net.update(&http, Now());
  }
};

// Builds a request whose callback notes its tag, its result and the first 8 characters of its
// text, as in "B:1:404". The callback keeps the bare pointer to the list, so the list must still
// exist whenever the request can answer.
WWWParam Param(const std::string& url, std::vector<std::string>* calls, const std::string& tag) {
  WWWParam p;
  p.baseUrl = url;
  p.funcId = 1;
  p.regId = "android-house-0001";
  // A placeholder that is needed all the same: a request with an empty list is dropped before it
  // is sent, as the next test shows.
  p.pList.push_back({"none", "none", KeyValue::VALUE_TYPE_STRING});
  p.callback = [calls, tag](int id, const std::string& text) {
    calls->push_back(tag + ":" + std::to_string(id) + ":" + text.substr(0, 8));
  };
  return p;
}

TEST(HouseQueue, ARequestWithNoServerOrNoKeyValuesIsDroppedWithoutACallback) {
  HouseServer server;
  QueueRun q;
  std::vector<std::string> calls;
  q.net.connect(Param("", &calls, "no server"));
  WWWParam bare = Param(server.Endpoint("ok"), &calls, "no key-values");
  bare.pList.clear();
  q.net.connect(bare);
  // Ten frames are more than enough for a request to start, as a queued one is sent on the second.
  for (int i = 0; i < 10; ++i) q.Frame();
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(q.net.Queued(), 0u);
  EXPECT_EQ(q.net.State(), NetworkManager::STATE_REQUEST_WAIT);
  EXPECT_TRUE(server.Requests().empty());
}

TEST(HouseQueue, TwoRequestsAreServedOneAtATimeOldestFirst) {
  HouseServer server;
  QueueRun q;
  std::vector<std::string> calls;
  q.net.connect(Param(server.Endpoint("ok"), &calls, "A"));
  q.net.connect(Param(server.Endpoint("gone"), &calls, "B"));
  // Frame 1 sees the queue, frame 2 starts A; B starts only once A has called back.
  q.Frame(false);
  // Asked for after exactly one frame: the queue has noticed the request but not sent it. The next
  // frame sends it and the state moves on to waiting.
  EXPECT_EQ(q.net.State(), NetworkManager::STATE_CONNECT);
  q.Frame(false);
  EXPECT_EQ(q.net.State(), NetworkManager::STATE_CONNECT_WAIT);
  // Bounded, so that a queue that got stuck fails on the count below instead of hanging the test.
  for (int i = 0; i < 20 && calls.size() < 2; ++i) q.Frame();
  ASSERT_EQ(calls.size(), 2u);
  // The number is the callback's result: 0 is a success with the start of the reply, 1 a failed
  // connection or, as for B, a server error with its status as the text.
  EXPECT_EQ(calls[0], "A:0:{\"id\": 7");
  EXPECT_EQ(calls[1], "B:1:404");
  const std::string query = "?func_id=1&interstitial_registration_id=android-house-0001";
  // The order in which the server saw the requests, which shows on the other end that B was not
  // sent ahead of A.
  EXPECT_EQ(server.Requests(),
            (std::vector<std::string>{"/ok/api/index" + query, "/gone/api/index" + query}));
  EXPECT_EQ(q.net.Queued(), 0u);
}

TEST(HouseQueue, ASilentServerTimesOutAfterExactlySixtySeconds) {
  HouseServer server;
  QueueRun q;
  std::vector<std::string> calls;
  q.net.connect(Param(server.Endpoint("silent"), &calls, "S"));
  q.Frame(false);
  q.Frame(false);  // started at frame 2
  // The limit counts from the frame that sent the request, not from connect(). With the start at
  // frame 2, the loop stops at frame 3601, which is 3599 / 60 = 59.983 s later, and the one frame
  // after it makes the 60 s full.
  const int started = q.frame;
  while (q.frame < started + 3600 - 1) q.Frame(false);
  EXPECT_TRUE(calls.empty()) << "59.983 s is not yet the time-out";
  q.Frame(false);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], "S:2:");
  EXPECT_EQ(q.net.State(), NetworkManager::STATE_REQUEST_WAIT);
}

TEST(HouseQueue, TheRegistrationIdCannotAddQueryKeys) {
  WWWParam p;
  p.baseUrl = "https://ads.example.com/api/index";
  p.funcId = 3;
  // Put in unescaped, this id would end at the "&" and add a second func_id to the query. Escaped,
  // the space becomes %20, "&" becomes %26 and "=" becomes %3D, and all of it stays one value.
  p.regId = "id 1&func_id=9";
  EXPECT_EQ(NetworkManager::RequestUrl(p),
            "https://ads.example.com/api/index?func_id=3&interstitial_registration_id="
            "id%201%26func_id%3D9");
}

// ---------------------------------------------------------------- the picture

TEST(HousePicture, OnlyAWholePngOrJpegOfAPhoneSizeIsAccepted) {
  const std::string png = HousePicture();
  std::string badCrc = png;
  // The signature and the header chunk take 8 + 25 = 33 bytes, and the next chunk's length takes 4
  // more, so byte 40 belongs to that chunk's type. The length stays right, and the picture fails
  // on its checksum instead of seeming cut short.
  badCrc[40] ^= 0x55;  // inside the first chunk after the header
  // A header that claims a picture of 20000 x 20000 pixels, with a right checksum.
  auto bigHeader = [] {
    std::string h("\x89PNG\r\n\x1a\n", 8);
    // Width and height are 0x4E20 = 20000 each. The length is given explicitly because the literal
    // holds zero bytes, at which a plain string constructor would stop.
    std::string chunk("IHDR\x00\x00\x4e\x20\x00\x00\x4e\x20\x08\x06\x00\x00\x00", 17);
    // The checksum of that chunk, worked out once.
    std::string len("\x00\x00\x00\x0d", 4);
    // The CRC-32 that PNG uses, over the type and the data but not the length. It has to be right,
    // or the picture would be refused as damaged before its size came into question.
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char ch : chunk) {
      c ^= ch;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    c ^= 0xFFFFFFFFu;
    // PNG stores its numbers with the highest byte first.
    std::string crc = {char(c >> 24), char(c >> 16), char(c >> 8), char(c)};
    return h + len + chunk + crc;
  }();
  const std::string jpeg = ReadBytes(SourceDir() + "/tests/ads/house_sample.jpg");
  // ReadBytes() gives an empty string for a file it cannot open; stopping here names the cause
  // before the JPEG cases fail for a reason that misleads.
  ASSERT_FALSE(jpeg.empty());
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    std::string why;
    int w, h;
  };
  // The 12 bytes taken off in one case are the whole closing chunk: 4 of length, 4 of type, 4 of
  // checksum and no data. Everything before it is intact, so that case shows that the end itself
  // is required.
  const std::vector<Case> cases = {
      {"the game's own PNG", png, true, "", 750, 935},
      {"a JPEG", jpeg, true, "", 48, 32},
      {"empty", "", false, "the picture is empty", 0, 0},
      {"a text", "<html>404</html>", false, "the picture is neither a PNG nor a JPEG", 0, 0},
      {"half a PNG", png.substr(0, png.size() / 2), false, "the PNG is cut short", 0, 0},
      {"a PNG without its end", png.substr(0, png.size() - 12), false, "the PNG is cut short", 0,
       0},
      {"a damaged PNG", badCrc, false, "a PNG chunk is damaged", 0, 0},
      {"a PNG too large to decode", bigHeader, false,
       "the picture is 20000 x 20000 pixels, more than 4096 a side", 0, 0},
      {"half a JPEG", jpeg.substr(0, jpeg.size() / 2), false, "the JPEG is cut short", 0, 0},
      {"a JPEG start alone", std::string("\xFF\xD8\xFF\xD9", 4), false,
       "the JPEG has no frame header", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    house::PictureInfo info;
    std::string why;
    EXPECT_EQ(house::CheckPicture(c.bytes, info, why), c.ok);
    // Checked for accepted pictures too: their reason must stay empty.
    EXPECT_EQ(why, c.why);
    if (c.ok) {
      EXPECT_EQ(info.width, c.w);
      EXPECT_EQ(info.height, c.h);
    }
  }
}

// Every picture of PngSuite: the valid ones of every PNG kind pass, every one corrupt on purpose
// (its name starts with "x") is refused.
TEST(HousePicture, EveryPngSuitePictureIsTakenOrRefusedAsTheSuiteMeansIt) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(SourceDir()) / "tests/suites/pngsuite/png";
  // The totals are checked at the end because the loop alone would also pass on an empty or
  // incomplete folder.
  int valid = 0, corrupt = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    SCOPED_TRACE(name);
    house::PictureInfo info;
    std::string why;
    const bool meantBad = name[0] == 'x';
    EXPECT_EQ(house::CheckPicture(ReadBytes(e.path().string()), info, why), !meantBad) << why;
    if (!meantBad) {
      EXPECT_STREQ(info.extension, ".png");
    }
    ++(meantBad ? corrupt : valid);
  }
  EXPECT_EQ(valid, 161);
  EXPECT_EQ(corrupt, 14);
}

TEST(HousePicture, AHeaderOrStreamNoDecoderTakesIsRefused) {
  // A PNG of one grey pixel, rebuilt with each field changed and its checksums put right.
  auto chunk = [](const std::string& type, const std::string& data) {
    // The checksum covers type and data together, while the length written in front counts the
    // data only.
    std::string body = type + data;
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char ch : body) {
      c ^= ch;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    c ^= 0xFFFFFFFFu;
    auto be = [](uint32_t v) {
      return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    return be(uint32_t(data.size())) + body + be(c);
  };
  auto png = [&](char depth, char colour, char interlace, const std::string& idat,
                 bool palette = false) {
    // Width 1 and height 1, four bytes each. The five bytes added next are depth, colour type,
    // compression, filter and interlace; compression and filter stay 0, the only methods there
    // are.
    std::string ihdr("\0\0\0\1\0\0\0\1", 8);
    ihdr += std::string{depth, colour, 0, 0, interlace};
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) +
           (palette ? chunk("PLTE", std::string(3, '\0')) : "") + chunk("IDAT", idat) +
           chunk("IEND", "");
  };
  // The valid cases and the faulty headers share this image data, so a refusal there can only come
  // from the field that was changed.
  const std::string zlib("\x78\x9c\x63\x60\x00\x00\x00\x02\x00\x01", 10);  // one row
  struct Case {
    const char* name;
    std::string bytes;
    std::string why;  // "" when taken
  };
  // Depth and colour type are judged as a pair: 4 bits is a depth that PNG has, but not for RGB.
  // The first three cases are accepted, which proves that the hand-made picture is sound before
  // its fields are spoilt.
  const Case cases[] = {
      {"grey 8", png(8, 0, 0, zlib), ""},
      {"interlaced", png(8, 0, 1, zlib), ""},
      {"palette", png(8, 3, 0, zlib, true), ""},
      {"colour type 1", png(8, 1, 0, zlib),
       "the PNG's header names colour type 1 at 8 bits, which no picture has"},
      {"colour type 9", png(8, 9, 0, zlib),
       "the PNG's header names colour type 9 at 8 bits, which no picture has"},
      {"depth 0", png(0, 0, 0, zlib),
       "the PNG's header names colour type 0 at 0 bits, which no picture has"},
      {"RGB at 4 bits", png(4, 2, 0, zlib),
       "the PNG's header names colour type 2 at 4 bits, which no picture has"},
      {"interlace 2", png(8, 0, 2, zlib),
       "the PNG's header names a compression, filter or interlace method there is not"},
      {"not zlib", png(8, 0, 0, std::string("\x00\x01\x02\x03", 4)),
       "the PNG's image data is not a zlib stream"},
      {"palette missing", png(8, 3, 0, zlib), "the PNG has colours from a palette but no palette"},
      {"a JPEG with no scan",
       std::string("\xFF\xD8\xFF\xC0\x00\x0B\x08\x00\x01\x00\x01\x01\x01\x11\x00\xFF\xD9", 17),
       "the JPEG has no scan data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    house::PictureInfo info;
    std::string why;
    EXPECT_EQ(house::CheckPicture(c.bytes, info, why), c.why.empty());
    EXPECT_EQ(why, c.why);
  }
}

// ---------------------------------------------------------------- on screen

// A graphics device whose decoder can be told to fail, as the real one does on a picture that
// passes every check of its bytes but whose pixels are broken.
struct DecodingDevice : IGraphicsDevice {
  bool decodes = true;
  // How often a decode was asked for; the ad must try its picture exactly once before it decides
  // to show it or to go.
  int decoded = 0;
  // Hands out a blank texture for any path, so the outcome rests on DecodeNow() alone.
  std::unique_ptr<Texture> LoadTexture(const std::string&) override {
    return std::make_unique<Texture>();
  }
  bool DecodeNow(Texture&) override {
    ++decoded;
    return decodes;
  }
};

TEST_F(HouseAdTest, APictureThatDoesNotDecodeRemovesTheAdInsteadOfShowingIt) {
  HouseServer server;
  // The same good picture runs both ways, so the device's answer is the only difference between an
  // ad that is shown and one that is removed.
  for (bool decodes : {true, false}) {
    SCOPED_TRACE(decodes);
    ShutDown();
    Boot();
    DecodingDevice device;
    device.decodes = decodes;
    // Given after Boot() has made the new scene and before Start() loads it, so the picture is
    // sure to meet this device.
    scene->GetResources().SetGraphicsDevice(&device);
    Lines log;
    Start(server.Endpoint("ok"));
    ASSERT_TRUE(Until([&] { return AdGone() || House("shown") > 0; }, 5.0));
    EXPECT_EQ(device.decoded, 1);
    EXPECT_EQ(House("shown"), decodes ? 1 : 0);
    if (!decodes) {
      EXPECT_TRUE(AdGone());
      EXPECT_EQ(FailReason(), "picture");
      EXPECT_TRUE(log.Has("### AdManager: the house ad's picture is refused (it does not decode)"));
    }
    // The scene holds a pointer to the device, which is local to this loop. The game must be shut
    // down before the device goes out of scope.
    ShutDown();
  }
}

TEST_F(HouseAdTest, PngSuitePicturesAreShownWhenValidAndRemoveTheAdWhenCorrupt) {
  // The header faults the byte check once let through, and valid pictures of other kinds.
  const std::pair<const char*, bool> cases[] = {
      {"xc1n0g08", false}, {"xc9n2c08", false}, {"xd0n2c08", false}, {"xd3n2c08", false},
      {"xd9n2c08", false}, {"xcsn0g01", false}, {"basi0g01", true},  {"basn3p08", true},
      {"f99n0g04", true},
  };
  HouseServer server;
  for (const auto& [name, valid] : cases) {
    SCOPED_TRACE(name);
    ShutDown();
    Boot();
    // The case name travels through the server: "suite_basn3p08" makes the reply name
    // /pic/suite_basn3p08, which serves basn3p08.png. A new picture needs only a line in the
    // table.
    Start(server.Endpoint(std::string("suite_") + name));
    // Waits for either ending, so that a wrong outcome shows up in the two checks below and not as
    // a time-out here.
    ASSERT_TRUE(Until([&] { return AdGone() || House("shown") > 0; }, 5.0));
    EXPECT_EQ(House("shown"), valid ? 1 : 0);
    EXPECT_EQ(AdGone(), !valid);
  }
}

TEST_F(HouseAdTest, TheAdAsksOnceWithTheRegistrationIdAndComesUpOverTheGame) {
  HouseServer server;
  Start(server.Endpoint("ok"));
  Node* node = Find("AdManager");
  ASSERT_NE(node, nullptr);
  EXPECT_NE(node->anchoredPosition().y, 0.f) << "waits off the screen";
  ASSERT_TRUE(Until([&] { return House("shown") == 1; }, 2.0));
  EXPECT_EQ(
      server.Requests(),
      (std::vector<std::string>{
          "/ok/api/index?func_id=1&interstitial_registration_id=android-house-0001", "/pic/good"}));
  EXPECT_EQ(node->anchoredPosition().x, 0.f);
  EXPECT_EQ(node->anchoredPosition().y, 0.f);
  Node* image = Find("AdManager/AdCanvas/AdImage");
  EXPECT_TRUE(image->ActiveInHierarchy());
  // The image takes the size of the downloaded picture, 750 x 935.
  EXPECT_EQ(image->Size().x, 750.f);
  EXPECT_EQ(image->Size().y, 935.f);
  EXPECT_EQ(Find("AdManager/AdCanvas/AdBG")->Size().y, 1334.f);
  // Default speed: fully there on the first frame after the picture is on.
  EXPECT_EQ(Ad()->CanvasAlpha(), 0.f);
  Frame();
  EXPECT_EQ(Ad()->CanvasAlpha(), 1.f);
  // The game goes on beneath it.
  ASSERT_TRUE(Until([&] { return LayerName() == "TopLayer"; }, 3.0));
  RunFor(5.0);
  // Five seconds on, still one request: the ad does not ask again while it is up.
  EXPECT_EQ(House("request"), 1);
  EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(HouseAdTest, AtHalfSpeedTheFadeInIsFullExactlyHalfASecondAfterThePictureIsOn) {
  HouseServer server;
  // At 0.5 each frame adds (1/60) / 0.5 = 1/30 to the alpha, so 29 frames give 0.967 and the 30th
  // reaches 1.
  Start(server.Endpoint("ok"), 0.5f);
  ASSERT_TRUE(Until([&] { return House("shown") == 1; }, 2.0));
  const double on = Now();
  EXPECT_EQ(Ad()->CanvasAlpha(), 0.f);
  for (int f = 1; f <= 29; ++f) {
    Frame();
    // Twice the frame time each frame.
    EXPECT_NEAR(Ad()->CanvasAlpha(), f / 30.0, 1e-5) << "frame " << f;
    // Kept apart from the tolerance above, which alone would let a fade that ends slightly early
    // go unnoticed.
    ASSERT_LT(Ad()->CanvasAlpha(), 1.f) << "frame " << f;
  }
  Frame();
  // An exact comparison: thirty additions of a rounded step may miss 1 by a little, and the fade
  // must still end on 1 itself.
  EXPECT_EQ(Ad()->CanvasAlpha(), 1.f);
  EXPECT_NEAR(Now() - on, 0.5, 1e-9);
  EXPECT_FALSE(Ad()->FadingIn());
}

TEST_F(HouseAdTest, ATapDuringTheFadeInStopsItAndOpensTheLinkOnce) {
  HouseServer server;
  Start(server.Endpoint("ok"), 0.5f);
  ASSERT_TRUE(Until([&] { return House("shown") == 1; }, 2.0));
  for (int f = 0; f < 10; ++f) Frame();
  ASSERT_LT(Ad()->CanvasAlpha(), 1.f);
  Node* image = Find("AdManager/AdCanvas/AdImage");
  // Taken while the ad exists, because the last tap goes to the same spot after its node is gone.
  Vec2 p = Input::NodeCenterOnScreen(image);
  // Two taps landing in one frame, then one more.
  scene->GetInput().PointerDown(0, p);
  Step();
  // The first press was dispatched a frame earlier; this release, the second press and its release
  // all fall into one frame. Both clicks thus reach the ad before its removal is carried out, and
  // only the first may open the link.
  scene->GetInput().PointerUp(0, p);
  scene->GetInput().PointerDown(0, p);
  scene->GetInput().PointerUp(0, p);
  Step();
  EXPECT_EQ(Count("url", "url", kHouseAppUrl), 1);
  EXPECT_EQ(House("open"), 1);
  EXPECT_TRUE(AdGone());
  Tap(p);
  EXPECT_EQ(Count("url", "url", kHouseAppUrl), 1);
  // Leaving through the link is traced as an opening only, not also as a close or a failure.
  EXPECT_EQ(House("close"), 0);
  EXPECT_EQ(House("failed"), 0);
}

TEST_F(HouseAdTest, TheInvisibleAdTakesNoTapsWhileItsPictureDownloads) {
  HouseServer server;
  Start(server.Endpoint("ok"));
  // The reply is in and the picture asked for, not yet put on (a tap is dispatched before the
  // frame hands over what has arrived).
  ASSERT_TRUE(Until([&] { return Ad() && Ad()->success; }, 2.0));
  // Makes sure that the tap really falls between the reply and the picture; otherwise the test
  // would prove nothing.
  ASSERT_EQ(House("shown"), 0);
  Node* image = Find("AdManager/AdCanvas/AdImage");
  scene->GetInput().PointerDown(0, Input::NodeCenterOnScreen(image));
  scene->GetInput().PointerUp(0, Input::NodeCenterOnScreen(image));
  // Step() and not Frame(), which would first wait for the picture that is meant to be still on
  // its way.
  Step();
  EXPECT_EQ(House("open"), 0);
  EXPECT_EQ(Count("url", "url", kHouseAppUrl), 0);
}

TEST_F(HouseAdTest, TheCloseControlFadesTheAdOutAndRemovesIt) {
  HouseServer server;
  Start(server.Endpoint("ok"));
  ASSERT_TRUE(Until([&] { return House("shown") == 1; }, 2.0));
  // Completes the fade-in, so the fade-out starts from a full alpha and its length can be
  // foretold.
  Frame();
  Ad()->fadeOutSpeed = 0.5f;
  Tap("AdManager/AdCanvas/btn_close");
  EXPECT_EQ(House("close"), 1);
  const double closed = Now();
  ASSERT_TRUE(Until([&] { return AdGone(); }, 2.0));
  // Gone at the end of the frame in which the fade-out reached nothing (30 frames of 1/60 s).
  EXPECT_NEAR(Now() - closed, 0.5, 1e-9);
  EXPECT_EQ(Count("url", "url", kHouseAppUrl), 0);
  EXPECT_EQ(House("open"), 0);
}

// ---------------------------------------------------------------- hostile servers

struct HostileCase {
  // Both the label of the case and the path under which HouseServer plays it.
  const char* server;
  std::string line;  // the start of the line logged
  std::string reason;
};

TEST_F(HouseAdTest, AgainstEveryHostileServerTheGameStartsWithTheAdRemoved) {
  // An empty reply arrives like a missing connection and logs "connecting.....", not the
  // empty-response line of the callback. The oversized reply is reported as a server error with
  // its text in place of a status. From "notimage" to "picgone" the reply is good and the picture
  // fails, so these share one reason and differ only in the line logged.
  const std::vector<HostileCase> cases = {
      {"gone", "AdRequestCompletedCallback: Server error code =[404]", "server error"},
      {"empty", "connecting.....", "connect"},
      {"nonjson",
       "AdRequestCompletedCallback: JSON Decode Failed text "
       "=[<html><body>maintenance</body></html>]",
       "json"},
      {"bigreply", "AdRequestCompletedCallback: Server error code =[body too large]",
       "server error"},
      {"noapp", "AdRequestCompletedCallback app url not found", "no app_url"},
      {"noimage", "AdRequestCompletedCallback image url not found", "no image_url"},
      {"badlink", "### AdManager: the house ad's link is refused: intent://store/app/42",
       "app_url refused"},
      {"notimage",
       "### AdManager: the house ad's picture is refused (the picture is neither a PNG nor a JPEG)",
       "picture"},
      {"badpng", "### AdManager: the house ad's picture is refused (the PNG is cut short)",
       "picture"},
      {"huge", "### AdManager: the house ad's picture is refused (body too large)", "picture"},
      {"picgone", "### AdManager: the house ad's picture is refused (status 404)", "picture"},
      {"silent", "AdRequestCompletedCallback: Connection time out!", "time out"},
  };
  HouseServer server;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server);
    ShutDown();
    Boot();
    // Opened before the scene starts, so that the check for errors at the end covers the whole run
    // and not just the ad's part.
    Lines log;
    // The silent server is cut by the request's own limit, shortened here from 60 s.
    Start(server.Endpoint(c.server), 1.f, 1.0);
    ASSERT_TRUE(Until([&] { return AdGone(); }, 3.0));
    EXPECT_TRUE(log.Has(c.line));
    EXPECT_EQ(FailReason(), c.reason);
    EXPECT_EQ(House("shown"), 0);
    ASSERT_TRUE(Until([&] { return LayerName() == "TopLayer"; }, 3.0));
    RunTo(20.0);  // past the title's opening
    Tap("Layers/TopLayer/btn_start");
    EXPECT_TRUE(Until([&] { return LayerName() == "NovelLayer"; }, 5.0)) << "the game plays on";
    // A failing ad server may cause warnings but no error: the game itself has lost nothing.
    EXPECT_EQ(log.Errors(), 0);
  }
}

}  // namespace
}  // namespace nz::test
