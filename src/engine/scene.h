#pragma once
// The scene: the one canvas of nodes and the run's services (clock, timed calls, routines, tweens,
// input, resources, sound, storage, HTTP, platform services, trace). One frame:
//   input events -> every-frame hooks -> routines -> tweens -> timed calls -> (draw) -> end of
//   frame
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/clock.h"
#include "engine/input.h"
#include "engine/node.h"
#include "engine/resources.h"
#include "engine/routine.h"
#include "engine/scheduler.h"
#include "engine/trace.h"
#include "engine/tween.h"

namespace nz {

class HttpClient;
class Prefs;
class IAudio;
class IServices;
class ITextLayout;
class Text;

// Lays text out for sizes (the SDL platform measures with the real font).
class ITextLayout {
 public:
  virtual ~ITextLayout() = default;
  virtual float Height(const Text& text, float width) = 0;
  // Where the text's last character ends, from the top-left of a box `width` wide (y down, at
  // the middle of its line); {0, 0} for an empty text.
  virtual Vec2 EndOfText(const Text& text, float width) = 0;
};

class RoutineRunner {
 public:
  RoutineRunner(const Clock& clock) : _clock(clock) {}
  RoutineId Start(Component* owner, Routine r);
  void Stop(RoutineId id);
  void StopOwner(const Component* owner);
  bool Running(RoutineId id) const;
  // Resumes the routines whose wait is over (endOfFrame: only those waiting for the frame's end).
  void Tick(bool endOfFrame);
  size_t Count() const;

 private:
  struct Entry {
    RoutineId id;
    Component* owner;
    Routine routine;
    bool running = false;  // inside its own resume: a stop only marks it
    bool stopped = false;
  };
  bool Ready(const Entry& e, bool endOfFrame) const;
  void Kill(Entry& e);
  void Resume(Entry& e);
  const Clock& _clock;
  std::vector<std::unique_ptr<Entry>> _entries;
  RoutineId _next = 1;
};

struct SceneServices {
  HttpClient* http = nullptr;
  Prefs* prefs = nullptr;
  IAudio* audio = nullptr;
  IServices* services = nullptr;
  ITextLayout* textLayout = nullptr;
  std::string dataDir;
  // The content file's URL when the command line overrides the settings (--content-url).
  std::string contentUrl;
  // The house-ad server when the command line overrides the settings (--house-ad-url).
  std::string houseAdUrl;
  // How often an ad request fills (0 to 1, --ad-fill), and the seed of those draws.
  double adFill = 1.0;
  uint64_t adSeed = 0;
};

class Scene {
 public:
  explicit Scene(std::string assetsDir);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // ---- the tree
  Node* Root() const { return _root.get(); }  // "Canvas": 750 x 1334, origin at its centre
  // A path from the root's children: "TopLayer/btn_start". A leading "Canvas/" is accepted.
  Node* Find(std::string_view path) const;
  Node* FindDeep(std::string_view name) const { return _root->FindDeep(name); }
  template <class T>
  T* FindComponent() const {
    return _root->GetComponentInChildren<T>(true);
  }
  Component* FindComponent(std::string_view className) const;

  // Builds nodes from a scene file (JSON) under parent (root when null); resolves settings and
  // runs Awake/OnEnable on what is active. False with a message naming the file and node path.
  bool LoadSceneFile(const std::string& file, Node* parent, std::string* error);
  bool LoadSceneJson(const nlohmann::json& doc, const std::string& fileName, Node* parent,
                     std::string* error);

  // ---- services
  Clock& GetClock() { return _clock; }
  const Clock& GetClock() const { return _clock; }
  double Time() const { return _clock.Time(); }
  float DeltaTime() const { return _clock.DeltaTime(); }
  Scheduler& Timers() { return _scheduler; }
  RoutineRunner& Routines() { return _routines; }
  TweenManager& Tweens() { return _tweens; }
  Input& GetInput() { return _input; }
  Resources& GetResources() { return _resources; }
  Trace& GetTrace() { return _trace; }
  std::mt19937_64& Random() { return _rng; }
  // Uniform in [lo, hi) (integers: [lo, hi)).
  float RandomRange(float lo, float hi);
  int RandomRange(int lo, int hi);
  void Seed(uint64_t seed);

  SceneServices& Services() { return _svc; }
  HttpClient* Http() const { return _svc.http; }
  Prefs* GetPrefs() const { return _svc.prefs; }
  IAudio* Audio() const { return _svc.audio; }
  IServices* Platform() const { return _svc.services; }
  ITextLayout* TextLayout() const { return _svc.textLayout; }
  const std::string& DataDir() const { return _svc.dataDir; }

  // ---- the frame
  // One frame of dt seconds up to (not including) drawing.
  void Update(double dt);
  // After drawing: end-of-frame routines, then destruction of nodes marked for it.
  void EndFrame();
  // Update + EndFrame, for runs that draw nothing.
  void Step(double dt = Clock::kFixedStep) {
    Update(dt);
    EndFrame();
  }
  // After a frame that changed nothing: game seconds for which the next frames cannot change
  // anything either, unless a tap or key comes. No routine runs, nothing is held down, no
  // request is out, every per-frame hook may rest, and no tween or timed call moves before
  // then. 0 when the next frame may change something.
  double QuietFor() const;
  // Runs whole fixed frames until seconds of game time have passed.
  void RunFor(double seconds);
  void Pause(bool paused);  // OnApplicationPause to every component
  void Quit();              // OnApplicationQuit to every component, once
  bool QuitRequested() const { return _quitRequested; }
  void RequestQuit() { _quitRequested = true; }

  // Something visible changed since the last ConsumeDirty (draw only then).
  void MarkDirty() {
    _dirty = true;
    if (!_tweensWriting) _dirtyElsewhere = true;
  }
  bool ConsumeDirty();
  // What the last ConsumeDirty reported came from values tweens wrote alone (no hook, tween
  // callback, timed call, routine, input or anything else marked the frame): what the tweens
  // say of their rest holds from the very next frame, so the window need not run it.
  bool DirtyFromTweensAlone() const { return !_consumedElsewhere; }
  // After a frame that reported dirty (from ConsumeDirty): the game seconds the window may leave
  // out before the next frame (QuietFor), when nothing but tweens changed the frame and no input
  // came; else 0. Both the desktop's and the browser's frame loops rest by it.
  double RestAfterFrame(bool dirty) const {
    if ((dirty && !DirtyFromTweensAlone()) || _input.AnyEventThisFrame()) return 0;
    return QuietFor();
  }

  // ---- records: plain state the game's screens share, one of each type for the scene's life,
  // made with its defaults on first ask (scene.Record<AdCounters>().TrapCount).
  template <class T>
  T& Record() {
    std::shared_ptr<void>& slot = _records[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }

  // ---- internal bookkeeping used by nodes and components
  void RegisterComponent(Component* c);
  void UnregisterComponent(Component* c);
  // Awoken and enabled in an active node, or no longer: it joins or leaves the every-frame pass.
  void ComponentEnabled(Component* c, bool enabled);
  void OnNodeDeactivated(Node* n);
  void QueueDestroy(Node* n);
  // A node being freed forgets its pending destruction (it may go before the end of the frame).
  void ForgetDestroy(const Node* n);
  // False while a scene file is being built: hooks wait until its settings are loaded.
  bool ScenesLoaded() const { return _building == 0; }

 private:
  void DestroyPending();
  std::unique_ptr<Node> _root;
  Clock _clock;
  Scheduler _scheduler;
  RoutineRunner _routines;
  TweenManager _tweens;
  Input _input;
  Resources _resources;
  Trace _trace;
  SceneServices _svc;
  std::mt19937_64 _rng{12345};
  std::vector<Component*> _components;  // creation order; null where destroyed
  // The components visited every frame, in creation order: each joins while it is enabled in
  // an active node (a screen not showing costs nothing) and leaves for good once its Update
  // turns out to be the empty one (pictures, texts), so a line at rest visits only the few with
  // work to do.
  struct Updating {
    uint64_t order;  // when it was created
    Component* c;    // null: gone, disabled or found idle, swept out after the pass
  };
  std::vector<Updating> _updating;
  bool _updatingHoles = false;
  bool _componentHoles = false;  // null entries in _components wait to be swept out
  uint64_t _nextOrder = 0;
  // The pass over _updating in progress: a component enabled meanwhile joins it where its age
  // puts it, and is visited this frame if it stands ahead (created before the pass began).
  bool _inPass = false;
  size_t _passAt = 0, _passEnd = 0;
  uint64_t _passFirstNew = 0;
  std::vector<Node*> _toDestroy;
  std::vector<Node*> _destroying;  // the batch DestroyPending works through
  bool _dirty = true;
  bool _tweensWriting = false;   // inside the tweens' pass (their callbacks excepted)
  bool _dirtyElsewhere = true;   // marked by anything but a tween's value
  bool _consumedElsewhere = true;
  bool _quitRequested = false;
  bool _quitDone = false;
  int _building = 0;
  std::unordered_map<std::type_index, std::shared_ptr<void>> _records;
};

// The record of c's scene. A component outside any scene (one built loose in a test) gets a
// spare of its own type that no scene shares.
template <class T>
T& Record(const Component& c) {
  if (Scene* s = c.GetScene()) return s->Record<T>();
  static T spare;
  return spare;
}

}  // namespace nz
