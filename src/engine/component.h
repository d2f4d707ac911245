#pragma once
// Components: behaviour attached to a node. The game's screens and managers are components,
// created by class name from scene files through the registry below.
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/routine.h"
#include "engine/scheduler.h"

namespace nz {

class Node;
class Scene;

class Component {
 public:
  Component() = default;
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  // The registered class name (the NZ_COMPONENT macro provides it).
  virtual const char* ClassName() const = 0;

  Node* GetNode() const { return _node; }
  Scene* GetScene() const;
  const std::string& Name() const;  // the node's name

  bool Enabled() const { return _enabled; }
  void SetEnabled(bool enabled);
  bool IsActiveAndEnabled() const;

  // Lifecycle hooks, called by the scene.
  virtual void Awake() {}                   // once, when first active in the hierarchy
  virtual void OnEnable() {}                // each time it becomes active and enabled
  virtual void OnDisable() {}               // each time it stops being active and enabled
  virtual void Start() {}                   // once, before its first Update
  // Every frame while active and enabled. Most components (pictures, texts) keep this empty one,
  // which tells the scene so on its first call: the scene does not visit them again each frame.
  virtual void Update() { _noUpdate = true; }
  // Whether its Update, after a frame that changed nothing, would go on changing nothing until
  // a tap or key, a timed call or a tween comes: the window may then leave frames out while the
  // game stands still. A component that counts frames, or polls a clock of its own, says no, as
  // every one does unless it knows better.
  virtual bool MayRest() const { return false; }
  virtual void OnApplicationPause(bool) {}  // app sent to the background (true) or back (false)
  virtual void OnApplicationQuit() {}       // the player closes the app
  virtual void OnDestroy() {}               // before it is freed (only if it was awoken)

  // The component's scene settings: its whole entry in the scene file (every key beside "type").
  // Called once after the whole scene file is built and before Awake, so node paths in it can be
  // resolved. A settings value of the wrong type may throw: the scene file is then refused with
  // the file and node named.
  virtual void LoadSettings(const nlohmann::json& /*settings*/) {}

  // Calls fn after delay seconds of game time. The method name is kept for the log and the trace.
  // Nothing cancels it, but it is dropped if this component is destroyed first.
  void Invoke(const std::string& method, float delay, std::function<void()> fn);
  // The same, held: the call is also dropped when the returned handle is reset, given another
  // call, or destroyed (so a member handle dies with its component). Outside the scene the
  // handle holds nothing and nothing is called.
  [[nodiscard]] TimedCall InvokeHeld(const std::string& method, float delay,
                                     std::function<void()> fn);
  // Starts a routine owned by this component. It stops when the component is destroyed or its
  // node is deactivated (at its next wait, when it does that itself). On an inactive node it is
  // not started (logged; returns 0).
  RoutineId StartRoutine(Routine routine);
  void StopRoutine(RoutineId id);
  void StopAllRoutines();
  bool IsRoutineRunning(RoutineId id) const;

  template <class T>
  T* GetComponent() const;

  // What the drawing of a frame looks for on a node, told once by the class itself, so the walk
  // over the whole tree need not ask every component what it is.
  enum class DrawRole : uint8_t { None, Image, Text, Mesh, CanvasGroup, RectMask };
  DrawRole Role() const { return _role; }

 protected:
  explicit Component(DrawRole role) : _role(role) {}

 private:
  friend class Node;
  friend class Scene;
  DrawRole _role = DrawRole::None;
  Node* _node = nullptr;
  bool _enabled = true;
  bool _awoken = false;
  bool _started = false;
  bool _noUpdate = false;  // its Update is the empty one
  bool _enabledState = false;  // last OnEnable/OnDisable delivered
  uint64_t _order = 0;         // its place in the scene's creation order
};

// Calls this component's own method by name after a delay: NZ_INVOKE(ShowTopLayer, 1.0f).
#define NZ_INVOKE(Method, delay) this->Invoke(#Method, (delay), [this] { this->Method(); })
// The same, held: _typing = NZ_INVOKE_HELD(StartNovel, 0.5f); resetting _typing drops the call.
#define NZ_INVOKE_HELD(Method, delay) this->InvokeHeld(#Method, (delay), [this] { this->Method(); })

using ComponentFactory = std::function<std::unique_ptr<Component>()>;

class ComponentRegistry {
 public:
  static bool Register(const std::string& className, ComponentFactory factory);
  static std::unique_ptr<Component> Create(const std::string& className);
  static bool Has(const std::string& className);
};

// Inside a component class: gives it its class name.
#define NZ_COMPONENT(Class)                                          \
 public:                                                             \
  [[maybe_unused]] static constexpr const char* kClassName = #Class; \
  const char* ClassName() const override { return #Class; }          \
                                                                     \
 private:

// In the component's .cpp: makes it creatable by class name from scene files.
#define NZ_REGISTER_COMPONENT(Class)                         \
  [[maybe_unused]] static const bool nz_registered_##Class = \
      ::nz::ComponentRegistry::Register(#Class, [] { return std::make_unique<Class>(); })

}  // namespace nz
