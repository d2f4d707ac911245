#pragma once
// The game as the screen tests drive it: a scene with the headless services, a data directory
// and preference store of its own, an HTTP client, silent audio and the fixed 1/60 s clock.
//
//   GameHarness g;
//   g.UseContent(json);                  // or g.SetContentUrl(url)
//   g.LoadSceneFile(AssetsDir() + "/scenes/main.json");
//   g.WaitForContent([] { return RemoteDataManager::IsDone(); });
//   g.RunUntil([&] { return g.LayerName() == "TopLayer"; }, 2.0);
//   g.Tap("Layers/TopLayer/btn_start");
//   g.Count("se", "id", "top_start");
//
// The content arrives through the HTTP worker: the harness waits for the worker itself (the
// client's own wait, no real-time sleeping), so the content lands at the same game time however
// busy the machine is. Fixtures derive from it (next to ::testing::Test) and keep its members.
#include <gtest/gtest.h>

#include <concepts>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "content/remote_data_manager.h"
#include "engine/files.h"
#include "engine/http.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/platform.h"
#include "engine/prefs.h"
#include "engine/scene.h"
#include "platform/headless/headless.h"
#include "state/game_manager.h"
#include "ui/layer.h"
#include "test_env.h"

namespace nz::test {

constexpr double kFrame = 1.0 / 60.0;
// Nothing answers there: content from it never arrives.
inline const char* kNoContentUrl = "http://127.0.0.1:9/content.json";

class GameHarness {
 public:
  // dataDirectory: where the store and the save files live; empty for a folder of its own
  // (a restart test hands the same one to a second harness).
  explicit GameHarness(const std::string& dataDirectory = "")
      : dataDir(dataDirectory.empty() ? dir.Path() : dataDirectory) {
    Boot();
  }
  // A fresh game on the same data directory and preference store (after ShutDown: a relaunch).
  void Boot() {
    SetLogToStderr(std::getenv("NZ_TEST_LOG") != nullptr);
    RemoteDataManager::ResetShared();
    prefs = std::make_unique<Prefs>(dataDir + "/prefs.sqlite");
    http = std::make_unique<HttpClient>();
    scene = std::make_unique<Scene>(AssetsDir());
    services = std::make_unique<headless::Services>(*scene);
    SceneServices& svc = scene->Services();
    svc.http = http.get();
    svc.prefs = prefs.get();
    svc.audio = &audio;
    svc.services = services.get();
    svc.dataDir = dataDir;
    svc.contentUrl = kNoContentUrl;
  }
  virtual ~GameHarness() { ShutDown(); }
  GameHarness(const GameHarness&) = delete;
  GameHarness& operator=(const GameHarness&) = delete;

  // The scene's components may still hold requests and the store: they go first.
  void ShutDown() {
    if (!http) return;
    scene.reset();
    services.reset();
    http.reset();
    prefs.reset();
    RemoteDataManager::ResetShared();
  }

  // Where the game fetches its content from (before the scene is loaded).
  void SetContentUrl(const std::string& url) { scene->Services().contentUrl = url; }
  // Writes a content file into the data directory and points the game at it.
  void UseContent(const nlohmann::json& content) { UseContentText(content.dump()); }
  void UseContentText(const std::string& text) {
    std::string path = dataDir + "/content.json";
    std::ofstream(path) << text;
    SetContentUrl("file://" + path);
  }

  bool LoadScene(const nlohmann::json& sceneJson, const std::string& name = "main.json") {
    std::string err;
    bool ok = scene->LoadSceneJson(sceneJson, name, nullptr, &err);
    EXPECT_TRUE(ok) << err;
    return ok;
  }
  bool LoadSceneFile(const std::string& path) {
    std::string err;
    bool ok = scene->LoadSceneFile(path, nullptr, &err);
    EXPECT_TRUE(ok) << err;
    return ok;
  }

  // Steps frames until done() holds, at most maxSeconds of game time. Whenever a request is
  // under way the frame waits for the HTTP worker to finish it first, so its answer is handed
  // over in that frame.
  bool WaitForContent(const std::function<bool()>& done, double maxSeconds = 6.0) {
    double end = scene->Time() + maxSeconds;
    while (!done()) {
      if (scene->Time() >= end) return false;
      if (http->Pending() > 0) http->WaitForResults(10000);
      scene->Step();
    }
    return true;
  }

  Node* Find(const std::string& path) { return scene->Find(path); }
  double Now() const { return scene->Time(); }
  void Step() { scene->Step(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) scene->Step();
  }
  void RunFor(double seconds) { scene->RunFor(seconds); }
  // Whole frames until game time t.
  void RunTo(double t) {
    while (scene->Time() + 1e-9 < t) scene->Step();
  }
  // Steps whole frames until pred holds (at most maxSeconds of game time).
  template <class F>
  bool RunUntil(F pred, double maxSeconds) {
    double end = scene->Time() + maxSeconds;
    while (!pred()) {
      if (scene->Time() >= end) return false;
      scene->Step();
    }
    return true;
  }

  // A press and a release, one frame each (the click lands in the second). Each returns the game
  // time of the release.
  double Tap(Vec2 p) {
    scene->GetInput().PointerDown(0, p);
    scene->Step();
    scene->GetInput().PointerUp(0, p);
    scene->Step();
    return scene->Time();
  }
  double Tap(Node* n) {
    EXPECT_NE(n, nullptr);
    if (!n) return -1;
    return Tap(Input::NodeCenterOnScreen(n));
  }
  // A node by its path from the root (a template, so that a braced point is never read as one).
  template <class S>
    requires std::convertible_to<const S&, std::string>
  double Tap(const S& path) {
    Node* n = Find(path);
    EXPECT_NE(n, nullptr) << path;
    if (!n) return -1;
    return Tap(Input::NodeCenterOnScreen(n));
  }

  // A fresh entry of the story screen at a position, as the chapter list starts a section.
  void EnterStory(int chapter, int section, int talk) {
    GameManager* gm = GameManager::Instance();
    ASSERT_NE(gm, nullptr) << "no game manager in this scene";
    Record<StoryPlace>(*gm).SelectedChapter = chapter;
    Record<StoryPlace>(*gm).CurrentSection = section;
    Record<StoryPlace>(*gm).CurrentTalk = talk;
    LayerManager::Instance()->PreInitialize("NovelLayer");
    LayerManager::Instance()->SetLayer("NovelLayer");
  }

  // The layer on screen now ("" before the layers are set up).
  std::string LayerName() const {
    LayerManager* m = LayerManager::HeldInstance();
    return m ? m->LayerNanme() : std::string();
  }

  // Trace queries. Events of one kind whose key holds value (and, for Count, later than after).
  std::vector<nlohmann::json> Events(const std::string& ev) const {
    return scene->GetTrace().Events(ev);
  }
  int Count(const std::string& ev, const std::string& key, const std::string& value,
            double after = -1) const {
    int n = 0;
    for (auto& e : scene->GetTrace().Events(ev))
      if (e.value(key, "") == value && e.value("t", 0.0) > after) ++n;
    return n;
  }
  // The time of the first / last such event, or -1.
  double FirstTime(const std::string& ev, const std::string& key, const std::string& value) const {
    for (auto& e : scene->GetTrace().Events(ev))
      if (e.value(key, "") == value) return e.value("t", -1.0);
    return -1;
  }
  double LastTime(const std::string& ev, const std::string& key, const std::string& value) const {
    double t = -1;
    for (auto& e : scene->GetTrace().Events(ev))
      if (e.value(key, "") == value) t = e.value("t", -1.0);
    return t;
  }
  // Errors (and worse) logged since the harness was made, on any thread, and their texts.
  int LoggedErrors() const { return static_cast<int>(ErrorLines().size()); }
  std::vector<std::string> ErrorLines() const {
    std::lock_guard<std::mutex> lock(_errorsMu);
    return _errors;
  }

 private:
  mutable std::mutex _errorsMu;
  std::vector<std::string> _errors;
  LogCapture _errorCapture{[this](spdlog::level::level_enum level, const std::string& msg) {
    if (level < spdlog::level::err) return;
    std::lock_guard<std::mutex> lock(_errorsMu);
    _errors.push_back(msg);
  }};

 public:
  TempDir dir;
  std::string dataDir;
  SilentAudio audio;
  std::unique_ptr<Prefs> prefs;
  std::unique_ptr<HttpClient> http;
  std::unique_ptr<Scene> scene;
  std::unique_ptr<headless::Services> services;
};

}  // namespace nz::test
