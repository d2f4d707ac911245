#pragma once
// The whole game scene (assets/scenes/main.json) on the game harness (headless platform, a data
// directory of its own, fixed 1/60 s clock) with a content URL chosen by the test.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <set>
#include <string>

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
#include "../common/game_harness.h"

namespace nz::test {

inline std::string SampleContentUrl() { return "file://" + SourceDir() + "/content/nazotoki.json"; }

class MenuScene : public GameHarness {
 public:
  explicit MenuScene(const std::string& contentUrl) {
    SetContentUrl(contentUrl);
    // These screens are tested without ads: no ad request ever fills.
    scene->Services().adFill = 0;
  }
  // Loads main.json and runs its first frame (the splash screen is entered in it).
  bool Start() {
    if (!LoadSceneFile(AssetsDir() + "/scenes/main.json")) return false;
    scene->Step();
    return LayerManager::Instance() && LayerManager::Instance()->IsInitialized();
  }
  Scene& S() { return *scene; }
  GameManager& GM() { return *GameManager::Instance(); }
  LayerManager& Layers() { return *LayerManager::Instance(); }

  // Until GameManager has seen the content (at its next once-a-second poll).
  bool WaitForContent(double maxSeconds = 6.0) {
    return GameHarness::WaitForContent([] { return Record<PlayGate>(*GameManager::Instance()).LoadDone; },
                                       maxSeconds);
  }
  // The time of the last "layer" event naming this layer, or -1.
  double LayerEnteredAt(const std::string& name) const { return LastTime("layer", "name", name); }
  int CountEvents(const std::string& ev, const std::string& key, const std::string& value,
                  double after = -1) const {
    return Count(ev, key, value, after);
  }
  // Waits for the title screen (entered from the splash screen).
  bool WaitForTitle() {
    return RunUntil([&] { return LayerEnteredAt("TopLayer") >= 0; }, 3.0);
  }
};

// Writes a content file into dir and returns its file:// URL.
inline std::string WriteContent(const TempDir& dir, const std::string& json) {
  std::string path = dir.Path() + "/content.json";
  std::ofstream(path) << json;
  return "file://" + path;
}

}  // namespace nz::test
