#pragma once
// A scene holding the game's managers (assets/scenes/managers.json) and the parts of the game
// scene they talk to (UIManager with the two notices, the dimmers, the header), built from
// assets/scenes/main.json so the test scene follows the game's. Each run gets its own data
// directory and preference store.
#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "content/remote_data_manager.h"
#include "engine/files.h"
#include "engine/http.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/scene.h"
#include "platform/headless/headless.h"
#include "../common/game_harness.h"

namespace nz::test {

// The node list of the test scene: main.json's managers, dimmers, header and the two notices.
inline nlohmann::json ManagersScene() {
  auto text = ReadFile(AssetsDir() + "/scenes/main.json");
  EXPECT_TRUE(text.has_value());
  nlohmann::json main = nlohmann::json::parse(*text);
  const std::set<std::string> keepDialogs = {"_dialogFade", "OffLineDialog", "NetworkDialog"};
  nlohmann::json nodes = nlohmann::json::array();
  for (auto node : main["nodes"]) {
    std::string name = node.value("name", "");
    if (name == "Managers" || name == "OverFade" || name == "Header") {
      nodes.push_back(node);
    } else if (name == "ScreenManagers") {
      nlohmann::json comps = nlohmann::json::array();
      for (auto c : node["components"]) {
        std::string type = c.value("type", "");
        if (type == "UIManager") {
          nlohmann::json dialogs = nlohmann::json::array();
          for (auto& d : c["dialogs"])
            if (d == "Dialogs/OffLineDialog" || d == "Dialogs/NetworkDialog") dialogs.push_back(d);
          c["dialogs"] = dialogs;
          comps.push_back(c);
        } else if (type == "ModelManager") {
          comps.push_back(c);
        }
      }
      node["components"] = comps;
      nodes.push_back(node);
    } else if (name == "Dialogs") {
      nlohmann::json children = nlohmann::json::array();
      for (auto& ch : node["children"])
        if (keepDialogs.count(ch.value("name", ""))) children.push_back(ch);
      node["children"] = children;
      nodes.push_back(node);
    }
  }
  return {{"nodes", nodes}};
}

// An HTTP server on 127.0.0.1 whose content reply waits until the test opens the gate.
class GatedServer {
 public:
  explicit GatedServer(std::string body) : _body(std::move(body)) {
    _server.Get("/content.json", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock<std::mutex> lock(_mu);
      ++_requests;
      _cv.notify_all();
      _cv.wait(lock, [this] { return _open || _closing; });
      res.set_content(_body, "application/json");
    });
    _port = _server.bind_to_any_port("127.0.0.1");
    _thread = std::thread([this] { _server.listen_after_bind(); });
  }
  ~GatedServer() {
    {
      std::lock_guard<std::mutex> lock(_mu);
      _closing = true;
    }
    _cv.notify_all();
    _server.stop();
    if (_thread.joinable()) _thread.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(_port) + "/content.json"; }
  void Open() {
    std::lock_guard<std::mutex> lock(_mu);
    _open = true;
    _cv.notify_all();
  }
  int Requests() {
    std::lock_guard<std::mutex> lock(_mu);
    return _requests;
  }
  // Blocks (real time) until the server has seen n requests.
  bool WaitRequests(int n) {
    std::unique_lock<std::mutex> lock(_mu);
    return _cv.wait_for(lock, std::chrono::seconds(5), [&] { return _requests >= n; });
  }

 private:
  httplib::Server _server;
  std::string _body;
  std::mutex _mu;
  std::condition_variable _cv;
  bool _open = false, _closing = false;
  int _requests = 0;
  int _port = 0;
  std::thread _thread;
};

// A small content file: one chapter, and ad weights that set up AdMob slot 1 and AdGeneration.
inline std::string SmallContent() {
  return R"({"data":[{"chapter_name":"第一章","section":[{"section_id":1,"section_name":"序",
    "talk":[{"id":1,"text":"はじまり"}]}]}],
    "status":{"tenjin_stage_id":5},
    "status_android":{"admob_ratio":40,"trap_adg_ratio":10,"admob_testAd_on":1,
      "tenjin_stage_id":77}})";
}

// The game's managers in a scene of their own, on the game harness with a data directory the
// test keeps (a restart hands the same one to the next scene).
class StateScene : public GameHarness {
 public:
  explicit StateScene(const std::string& dataDir, const std::string& contentUrl = "")
      : GameHarness(dataDir) {
    // Nothing answers on the harness's default address: the content never arrives unless a
    // test says so.
    if (!contentUrl.empty()) SetContentUrl(contentUrl);
  }
  bool Load() { return LoadScene(ManagersScene(), "state_test_scene.json"); }
  Scene& S() { return *scene; }
};

}  // namespace nz::test
