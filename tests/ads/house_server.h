#pragma once
// A house-ad server on 127.0.0.1 for the tests: "/<case>/api/index" answers as that case says and
// "/pic/<name>" serves its pictures. The cases are the good one and the ways a real server goes
// wrong.
//
//   ok         a reply naming the store link and a real picture
//   gone       404 with an HTML page as its body
//   empty      200 with nothing in it
//   nonjson    200 with an HTML page
//   bigreply   a reply of 200 KiB
//   noapp      a reply without "app_url"
//   noimage    a reply without "image_url"
//   notimage   the picture is a text
//   badpng     the picture is a PNG cut in half
//   huge       the picture is 50 MiB
//   picgone    the picture answers 404
//   suite_NAME the picture is NAME.png of the outside PngSuite (tests/suites/pngsuite)
//   badlink    the store link is not a web link
//   silent     never answers (until the server goes down)
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../common/test_env.h"

namespace nz::test {

inline constexpr const char* kHouseAppUrl = "https://store.example.com/app/42";

inline std::string ReadBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A picture from the game's own assets (750 x 935 pixels).
inline std::string HousePicture() {
  return ReadBytes(AssetsDir() + "/illust/answer/answer_clocks.png");
}

class HouseServer {
 public:
  static constexpr size_t kHugeBytes = 50u * 1024 * 1024;

  HouseServer() {
    _port = _svr.bind_to_any_port("127.0.0.1");
    // One request a connection: a client keeping its connection would hold the server's
    // shutdown for the keep-alive time.
    _svr.set_keep_alive_max_count(1);
    _picture = HousePicture();
    _svr.Get(R"(/(\w+)/api/index)", [this](const httplib::Request& req, httplib::Response& res) {
      std::string c = req.matches[1];
      {
        std::lock_guard<std::mutex> lock(_mu);
        _requests.push_back(req.path + "?" + Query(req));
      }
      Answer(c, res);
    });
    _svr.Get(R"(/pic/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
      std::string name = req.matches[1];
      {
        std::lock_guard<std::mutex> lock(_mu);
        _requests.push_back(req.path);
      }
      if (name == "good") {
        res.set_content(_picture, "image/png");
      } else if (name.rfind("suite_", 0) == 0) {
        // A picture of the outside suite, by its name without ".png".
        res.set_content(
            ReadBytes(SourceDir() + "/tests/suites/pngsuite/png/" + name.substr(6) + ".png"),
            "image/png");
      } else if (name == "text") {
        res.set_content("this is not a picture", "image/png");
      } else if (name == "half") {
        res.set_content(_picture.substr(0, _picture.size() / 2), "image/png");
      } else if (name == "huge") {
        // A PNG signature and then zeros, announced in full.
        res.set_content_provider(kHugeBytes, "image/png",
                                 [](size_t offset, size_t length, httplib::DataSink& sink) {
                                   static const std::string zeros(64 * 1024, '\0');
                                   size_t n = std::min(length, zeros.size());
                                   if (offset > 0) return sink.write(zeros.data(), n);
                                   std::string first = zeros.substr(0, n);
                                   first.replace(0, 8, "\x89PNG\r\n\x1a\n", 8);
                                   return sink.write(first.data(), n);
                                 });
      } else {
        res.status = 404;
        res.set_content("<html><body>404 Not Found</body></html>", "text/html");
      }
    });
    _thread = std::thread([this] { _svr.listen_after_bind(); });
    while (!_svr.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~HouseServer() {
    {
      std::lock_guard<std::mutex> lock(_mu);
      _release = true;
    }
    _cv.notify_all();
    _svr.stop();
    _thread.join();
  }
  HouseServer(const HouseServer&) = delete;
  HouseServer& operator=(const HouseServer&) = delete;

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(_port) + path;
  }
  // The endpoint of a case.
  std::string Endpoint(const std::string& c) const { return Url("/" + c + "/api/index"); }
  // What was asked for, in order: "/ok/api/index?func_id=...", "/pic/good".
  std::vector<std::string> Requests() const {
    std::lock_guard<std::mutex> lock(_mu);
    return _requests;
  }

 private:
  static std::string Query(const httplib::Request& req) {
    // The raw target keeps the query exactly as sent.
    auto q = req.target.find('?');
    return q == std::string::npos ? "" : req.target.substr(q + 1);
  }
  std::string Reply(const std::string& app, const std::string& pic) const {
    std::string j = "{\"id\": 7";
    if (!app.empty()) j += ", \"app_url\": \"" + app + "\"";
    if (!pic.empty()) j += ", \"image_url\": \"" + Url("/pic/" + pic) + "\"";
    return j + "}";
  }
  void Answer(const std::string& c, httplib::Response& res) {
    if (c == "ok") return res.set_content(Reply(kHouseAppUrl, "good"), "application/json");
    if (c.rfind("suite_", 0) == 0) return res.set_content(Reply(kHouseAppUrl, c), "application/json");
    if (c == "empty") return res.set_content("", "application/json");
    if (c == "nonjson")
      return res.set_content("<html><body>maintenance</body></html>", "text/html");
    if (c == "bigreply")
      return res.set_content("{\"app_url\": \"" + std::string(kHouseAppUrl) + "\"," +
                                 std::string(200 * 1024, ' ') + "}",
                             "application/json");
    if (c == "noapp") return res.set_content(Reply("", "good"), "application/json");
    if (c == "noimage") return res.set_content(Reply(kHouseAppUrl, ""), "application/json");
    if (c == "notimage") return res.set_content(Reply(kHouseAppUrl, "text"), "application/json");
    if (c == "badpng") return res.set_content(Reply(kHouseAppUrl, "half"), "application/json");
    if (c == "huge") return res.set_content(Reply(kHouseAppUrl, "huge"), "application/json");
    if (c == "picgone") return res.set_content(Reply(kHouseAppUrl, "nothere"), "application/json");
    if (c == "badlink")
      return res.set_content(Reply("intent://store/app/42", "good"), "application/json");
    if (c == "silent") {
      std::unique_lock<std::mutex> lock(_mu);
      _cv.wait(lock, [this] { return _release; });
      return res.set_content(Reply(kHouseAppUrl, "good"), "application/json");
    }
    res.status = 404;
    res.set_content("<html><body>404 Not Found</body></html>", "text/html");
  }

  httplib::Server _svr;
  int _port = 0;
  std::thread _thread;
  std::string _picture;
  mutable std::mutex _mu;
  std::condition_variable _cv;
  bool _release = false;
  std::vector<std::string> _requests;
};

}  // namespace nz::test
