#pragma once
// The game's scene as the player gets it, built in-process on the fixed 1/60 s clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/input.h"
#include "engine/node.h"
#include "engine/platform.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "ui/dialog.h"
#include "ui/layer.h"
#include "ui/model_manager.h"
#include "../common/test_env.h"

namespace nz::test {

constexpr double kFrame = 1.0 / 60.0;

// main.json loaded into a fresh scene; Start() runs the screens' start-up on the first frame.
class GameScene {
 public:
  GameScene() : _scene(std::make_unique<Scene>(AssetsDir())) { _scene->Services().audio = &_audio; }
  bool Load() {
    std::string err;
    bool ok = _scene->LoadSceneFile(AssetsDir() + "/scenes/main.json", nullptr, &err);
    EXPECT_TRUE(ok) << err;
    return ok;
  }
  // Loads and runs the first frame (the splash screen is entered in it).
  bool Start() {
    if (!Load()) return false;
    _scene->Step();
    return LayerManager::Instance() && LayerManager::Instance()->IsInitialized();
  }
  Scene& S() { return *_scene; }
  Node* Find(const std::string& path) { return _scene->Find(path); }
  UIManager& UI() { return *UIManager::Instance(); }
  LayerManager& Layers() { return *LayerManager::Instance(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) _scene->Step();
  }
  // A press and release at the centre of a node, one frame each.
  void Tap(Node* n) {
    Vec2 p = Input::NodeCenterOnScreen(n);
    _scene->GetInput().PointerDown(0, p);
    _scene->Step();
    _scene->GetInput().PointerUp(0, p);
    _scene->Step();
  }
  void TapAt(Vec2 p) {
    _scene->GetInput().PointerDown(0, p);
    _scene->Step();
    _scene->GetInput().PointerUp(0, p);
    _scene->Step();
  }
  // The layers of the table that are active now.
  std::vector<std::string> ActiveLayers() {
    std::vector<std::string> out;
    for (auto& [name, node] : Layers()._layersDictionary)
      if (node->ActiveSelf()) out.push_back(name);
    return out;
  }

 private:
  SilentAudio _audio;
  std::unique_ptr<Scene> _scene;
};

}  // namespace nz::test
