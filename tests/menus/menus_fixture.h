#pragma once
// The whole game scene (assets/scenes/main.json) with the headless platform, a data directory of
// its own and a content URL chosen by the test, run on the fixed 1/60 s clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "content/remote_data_manager.h"
#include "engine/http.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/platform.h"
#include "engine/prefs.h"
#include "engine/scene.h"
#include "engine/sound.h"
#include "engine/ui.h"
#include "platform/headless/headless.h"
#include "state/game_manager.h"
#include "ui/dialog.h"
#include "ui/layer.h"
#include "../common/test_env.h"

namespace nz::test {

inline std::string SampleContentUrl() { return "file://" + SourceDir() + "/content/nazotoki.json"; }
// Nothing answers there: the content never arrives.
inline const char* kNoContentUrl = "http://127.0.0.1:9/content.json";

class MenuScene {
 public:
  explicit MenuScene(const std::string& contentUrl) {
    SetLogToStderr(std::getenv("NZ_TEST_LOG") != nullptr);
    RemoteDataManager::ResetShared();
    http = std::make_unique<HttpClient>();
    prefs = std::make_unique<Prefs>(dir.Path() + "/prefs.sqlite");
    scene = std::make_unique<Scene>(AssetsDir());
    services = std::make_unique<headless::Services>(*scene);
    SceneServices& svc = scene->Services();
    svc.http = http.get();
    svc.prefs = prefs.get();
    svc.audio = &audio;
    svc.services = services.get();
    svc.dataDir = dir.Path();
    svc.contentUrl = contentUrl;
  }
  ~MenuScene() {
    scene.reset();
    services.reset();
    http.reset();
    prefs.reset();
    RemoteDataManager::ResetShared();
  }
  // Loads main.json and runs its first frame (the splash screen is entered in it).
  bool Start() {
    std::string err;
    bool ok = scene->LoadSceneFile(AssetsDir() + "/scenes/main.json", nullptr, &err);
    EXPECT_TRUE(ok) << err;
    if (!ok) return false;
    scene->Step();
    return LayerManager::Instance() && LayerManager::Instance()->IsInitialized();
  }
  Scene& S() { return *scene; }
  GameManager& GM() { return *GameManager::Instance(); }
  LayerManager& Layers() { return *LayerManager::Instance(); }
  Node* Find(const std::string& path) { return scene->Find(path); }
  double Now() const { return scene->Time(); }
  void Step() { scene->Step(); }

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
  // The content arrives through the HTTP worker in real time: frames are stepped with a short
  // real pause until GameManager has seen it (at its next once-a-second poll).
  bool WaitForContent(double maxSeconds = 6.0) {
    double end = scene->Time() + maxSeconds;
    while (!GameManager::Instance()->LoadDone) {
      if (scene->Time() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      scene->Step();
    }
    return true;
  }
  // Runs until game time t (whole frames).
  void RunTo(double t) {
    while (scene->Time() + 1e-9 < t) scene->Step();
  }
  // The time of the last "layer" event naming this layer, or -1.
  double LayerEnteredAt(const std::string& name) const {
    double t = -1;
    for (auto& e : scene->GetTrace().Events("layer"))
      if (e.value("name", "") == name) t = e.value("t", -1.0);
    return t;
  }
  int CountEvents(const std::string& ev, const std::string& key, const std::string& value,
                  double after = -1) const {
    int n = 0;
    for (auto& e : scene->GetTrace().Events(ev))
      if (e.value(key, "") == value && e.value("t", 0.0) > after) ++n;
    return n;
  }
  // Press and release at the centre of a node, one frame each. Returns the time of the release.
  double Tap(Node* n) {
    EXPECT_NE(n, nullptr);
    if (!n) return -1;
    Vec2 p = Input::NodeCenterOnScreen(n);
    scene->GetInput().PointerDown(0, p);
    scene->Step();
    scene->GetInput().PointerUp(0, p);
    scene->Step();
    return scene->Time();
  }
  // Waits for the title screen (entered from the splash screen).
  bool WaitForTitle() {
    return RunUntil([&] { return LayerEnteredAt("TopLayer") >= 0; }, 3.0);
  }

  TempDir dir;
  SilentAudio audio;
  std::unique_ptr<HttpClient> http;
  std::unique_ptr<Prefs> prefs;
  std::unique_ptr<Scene> scene;
  std::unique_ptr<headless::Services> services;
};

// Writes a content file into dir and returns its file:// URL.
inline std::string WriteContent(const TempDir& dir, const std::string& json) {
  std::string path = dir.Path() + "/content.json";
  std::ofstream(path) << json;
  return "file://" + path;
}

}  // namespace nz::test
