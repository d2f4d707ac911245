#pragma once
// Full screens ("layers") and switching between them. Every screen is a node under the canvas
// carrying a LayerBase component whose class name equals the node's name ("TopLayer" ...).
// LayerManager keeps exactly one of them active and switches by name, at once (SetLayer) or through
// the fade layer (ChangeLayer), which also hides and re-shows the header.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/scope.h"
#include "ui/screens.h"
#include "ui/singleton.h"

namespace nz {

class Canvas;
class Image;
class Node;

class LayerBase : public Component {
 public:
  using Action = std::function<void()>;

  // Once, at start-up (the layer may be inactive). Overrides call LayerBase::Create() first.
  virtual void Create();
  // On every entry: activates the layer, opens a new entry (ending what the last one started),
  // lets the header adjust and drops the flick actions of the previous screen. Overrides call
  // LayerBase::Initialize() first, then set the screen up.
  virtual void Initialize();
  // The screen is left (LayerManager switches away from it): what its entry started ends.
  void Leave() { _entry.Close(); }
  // What this entry started and nothing else may outlive: Entry().Invoke(...) for a timed call,
  // Entry().Hold(tween), Entry().StartRoutine(...), Entry().Bind(callback). It all ends when the
  // screen is left or entered again. A plain Invoke stands alone (the particles put away after a
  // visit must still go away once the player has moved on).
  Scope& Entry() { return _entry; }
  // Data handed over before an entry, without activating the layer.
  virtual void PreInitialize() {}

  // Gives rect the canvas's size.
  void FitImageToScreen(Node* rect);
  // Canvas width; height scaled to keep the rectangle's aspect.
  void FitImageToScreenWidth(Node* rect);

  // Wire a child (a path below this layer) to an action; the element gets the press feedback.
  // SetPointerClick logs a missing child.
  void SetPointerClick(const std::string& name, Action action);
  void SetPointerDown(const std::string& name, Action action);
  void SetPointerUp(const std::string& name, Action action);
  // A click listener on the engine Button of the child.
  void SetButtonOnClickEvent(const std::string& name, Action action);

  Canvas* _canvas = nullptr;

 private:
  Scope _entry{*this};
};

// A puzzle screen: the screen a kind of talk hands over to. It asks its question once the
// cushion dialog closes (the cushion finds it as the screen of the talk's kind), and the chapter
// list's return comes back to it as the player left it.
class IQuestionScreen {
 public:
  virtual ~IQuestionScreen() = default;
  virtual void DoShowQuestion() = 0;
};

class FadeLayer;

// What starts the screens in the game's own order (the game manager, above this folder): a
// scene with one leaves the start to it; a scene without (a preview of the screens alone)
// starts them itself.
class IScreenStarter {
 public:
  virtual ~IScreenStarter() = default;
};

class LayerManager : public SingletonComponent<LayerManager> {
  NZ_COMPONENT(LayerManager)
 public:
  // Scene settings: "layers": [node paths, the first one entered at start-up], "fade": node path.
  void LoadSettings(const nlohmann::json& s) override;
  void Start() override;

  // Creates every layer once (inactive) and enters the first.
  void Initialize();
  bool IsInitialized() const { return _initialized; }
  // Enters a layer at once. An unknown name changes nothing (logged).
  void SetLayer(const std::string& name);
  // Through the fade layer: the switch lands on a later update; the header is shown after it
  // when dispHeader is true, else left hidden.
  void ChangeLayer(const std::string& name, bool dispHeader);
  // Back to the layer before the last SetLayer.
  void BackLayer();
  void PreInitialize(const std::string& name);
  // The same by screen id.
  void SetLayer(ScreenId id) { SetLayer(std::string(ScreenName(id))); }
  void ChangeLayer(ScreenId id, bool dispHeader) {
    ChangeLayer(std::string(ScreenName(id)), dispHeader);
  }
  void PreInitialize(ScreenId id) { PreInitialize(std::string(ScreenName(id))); }
  LayerBase* GetLayer(ScreenId id) { return GetLayer(std::string(ScreenName(id))); }
  // The layer's component; nullptr (logged) for an unknown name.
  LayerBase* GetLayer(const std::string& layerName);
  void SetCover(float param, float time);
  bool HasLayer(const std::string& name) const { return _layersDictionary.count(name) > 0; }

  // The names are the scene file's (traces and logs show them); code asks by id.
  const std::string& LayerNanme() const { return _layerName; }
  const std::string& PrevLayerName() const { return _prevLayerName; }
  // The screen shown and the one before the last SetLayer; none before the first entry (or for
  // a screen of the table that carries no id).
  std::optional<ScreenId> CurrentScreen() const { return ScreenIdOf(_layerName); }
  std::optional<ScreenId> PrevScreen() const { return ScreenIdOf(_prevLayerName); }
  // The component of the screen before the last SetLayer; nullptr before there was one.
  LayerBase* PrevLayer();

  std::vector<Node*> _layers;
  FadeLayer* _fade = nullptr;
  std::map<std::string, Node*> _layersDictionary;

 private:
  LayerBase* LayerAt(const std::string& name, const char* caller);
  // Leaves the screen shown (ending what its entry started) and hides every screen.
  void LeaveAll();
  std::vector<std::string> _layerPaths;
  std::string _fadePath;
  std::string _layerName;
  std::string _prevLayerName;
  bool _initialized = false;
};

class FadeLayer : public LayerBase {
  NZ_COMPONENT(FadeLayer)
 public:
  void Create() override;
  // Hides the header, switches to name on the next update and shows the header again (over
  // 0.25 s) when dispHeader is true.
  void CrossFade(const std::string& name, bool dispHeader);
  void CrossFade(ScreenId id, bool dispHeader) {
    CrossFade(std::string(ScreenName(id)), dispHeader);
  }
  // Shows the cover at opacity param over time seconds.
  void SetCover(float param, float time);

  Image* _bg = nullptr;
};

// The first screen of the run: silences the music and hands over to the title after 1 s.
class SplashLayer : public LayerBase {
  NZ_COMPONENT(SplashLayer)
 public:
  static constexpr float kSplashTime = 1.0f;
  void Create() override {}
  void Initialize() override;
  void ShowTopLayer();
  // Music and sound effects on or off together; on replays the current music.
  void SetIsBGM(bool v);
};

}  // namespace nz
