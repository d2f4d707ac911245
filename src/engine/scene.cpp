#include "engine/scene.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/http.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/platform.h"
#include "engine/sound.h"
#include "engine/ui.h"

namespace nz {

// ---------------------------------------------------------------- routines

RoutineId RoutineRunner::Start(Component* owner, Routine r) {
  if (!r.Valid()) return 0;
  auto& p = r.handle().promise();
  p.now = _clock.TimePtr();
  p.frame = _clock.FramePtr();
  RoutineId id = _next++;
  // Listed before its first run, so a stop from inside that run (its owner deactivated) is seen.
  _entries.push_back(std::make_unique<Entry>(Entry{id, owner, std::move(r)}));
  Entry* e = _entries.back().get();
  Resume(*e);  // runs at once up to its first wait
  return id;
}

// A routine that stops itself (it hides its own screen, say) must not have its frame freed while
// it is still running: it is marked, and freed once it has suspended.
void RoutineRunner::Kill(Entry& e) {
  if (e.running)
    e.stopped = true;
  else
    e.routine.Reset();
}

void RoutineRunner::Resume(Entry& e) {
  e.running = true;
  e.routine.handle().resume();
  e.running = false;
  if (e.stopped) e.routine.Reset();
}

void RoutineRunner::Stop(RoutineId id) {
  for (auto& e : _entries)
    if (e && e->id == id) Kill(*e);
}

void RoutineRunner::StopOwner(const Component* owner) {
  for (auto& e : _entries)
    if (e && e->owner == owner) Kill(*e);
}

bool RoutineRunner::Running(RoutineId id) const {
  for (auto& e : _entries)
    if (e && e->id == id) return !e->stopped && !e->routine.Done();
  return false;
}

size_t RoutineRunner::Count() const {
  size_t n = 0;
  for (auto& e : _entries)
    if (e && !e->stopped && !e->routine.Done()) ++n;
  return n;
}

bool RoutineRunner::Ready(const Entry& e, bool endOfFrame) const {
  const RoutineWait& w = e.routine.handle().promise().wait;
  using K = RoutineWait::Kind;
  if (endOfFrame) return w.kind == K::EndOfFrame;
  switch (w.kind) {
    case K::None:
      return true;
    case K::NextFrame:
      return _clock.FrameCount() > w.frame;
    case K::EndOfFrame:
      return false;
    case K::Seconds:
      return _clock.Reached(w.until);
    case K::Until:
      return _clock.FrameCount() > w.frame && (!w.pred || w.pred());
  }
  return false;
}

void RoutineRunner::Tick(bool endOfFrame) {
  // Routines started during this pass wait for the next one.
  size_t n = _entries.size();
  for (size_t i = 0; i < n; ++i) {
    Entry* e = _entries[i].get();
    if (!e || e->running || e->stopped || e->routine.Done()) continue;
    if (!Ready(*e, endOfFrame)) continue;
    e->routine.handle().promise().wait = {};
    Resume(*e);
  }
  // Entries of routines still inside their own first run (started from a routine) stay.
  _entries.erase(std::remove_if(_entries.begin(), _entries.end(),
                                [](auto& e) { return !e || (!e->running && e->routine.Done()); }),
                 _entries.end());
}

// ---------------------------------------------------------------- scene

namespace {
// The engine is a static library: a component registered only from its own .cpp would be left out
// of a binary that never names it, and its scene files would then fail. Naming them here keeps
// every built-in class creatable wherever a scene exists.
template <class T>
void RegisterBuiltin() {
  if (!ComponentRegistry::Has(T::kClassName))
    ComponentRegistry::Register(T::kClassName, [] { return std::make_unique<T>(); });
}
void RegisterBuiltins() {
  static const bool once = [] {
    RegisterBuiltin<Image>();
    RegisterBuiltin<Text>();
    RegisterBuiltin<Mesh>();
    RegisterBuiltin<CanvasGroup>();
    RegisterBuiltin<RectMask>();
    RegisterBuiltin<Canvas>();
    RegisterBuiltin<Button>();
    RegisterBuiltin<ScrollRect>();
    RegisterBuiltin<LayoutGroup>();
    RegisterBuiltin<ContentSizeFitter>();
    RegisterBuiltin<SoundManager>();
    return true;
  }();
  (void)once;
}
}  // namespace

Scene::Scene(std::string assetsDir)
    : _root(std::make_unique<Node>("Canvas")),
      _scheduler(_clock),
      _routines(_clock),
      _input(*this),
      _resources(std::move(assetsDir)) {
  RegisterBuiltins();
  _root->SetSizeDelta({kCanvasWidth, kCanvasHeight});
  _root->AttachToScene(this);
  _root->AddComponent<Canvas>();
  _trace.SetTimeSource([this] { return _clock.Time(); });
  _tweens.CountFramesBy(_clock.FramePtr());
}

Scene::~Scene() {
  _tweens.KillAll();
  // Components go with their nodes; nothing may schedule into a dying scene.
  _root.reset();
}

Node* Scene::Find(std::string_view path) const {
  if (path == "Canvas") return _root.get();
  if (path.starts_with("Canvas/")) path.remove_prefix(7);
  return _root->Find(path);
}

namespace {
Component* FindByClass(const Node* n, std::string_view cls) {
  if (Component* c = n->GetComponent(cls)) return c;
  for (auto& ch : n->Children())
    if (Component* c = FindByClass(ch.get(), cls)) return c;
  return nullptr;
}
}  // namespace

Component* Scene::FindComponent(std::string_view className) const {
  return FindByClass(_root.get(), className);
}

float Scene::RandomRange(float lo, float hi) {
  if (hi <= lo) return lo;
  return std::uniform_real_distribution<float>(lo, hi)(_rng);
}

int Scene::RandomRange(int lo, int hi) {
  if (hi <= lo) return lo;
  return std::uniform_int_distribution<int>(lo, hi - 1)(_rng);
}

void Scene::Seed(uint64_t seed) {
  _rng.seed(seed);
  _tweens.Seed(seed);
}

void Scene::RegisterComponent(Component* c) {
  c->_order = _nextOrder++;
  _components.push_back(c);
  if (c->_enabledState) ComponentEnabled(c, true);  // enabled in another scene before it came
}

void Scene::ComponentEnabled(Component* c, bool enabled) {
  if (!enabled) {
    for (auto& u : _updating)
      if (u.c == c) u.c = nullptr, _updatingHoles = true;
    return;
  }
  if (c->_noUpdate) return;
  auto at = std::lower_bound(_updating.begin(), _updating.end(), c->_order,
                             [](const Updating& u, uint64_t order) { return u.order < order; });
  size_t p = static_cast<size_t>(at - _updating.begin());
  _updating.insert(at, {c->_order, c});
  if (_inPass && c->_order < _passFirstNew) {
    ++_passEnd;             // one from before the pass: visited in it where it stands
    if (p <= _passAt) ++_passAt;  // behind the one being visited: its turn comes next frame
  }
}

void Scene::UnregisterComponent(Component* c) {
  for (auto& p : _components)
    if (p == c) p = nullptr, _componentHoles = true;
  for (auto& u : _updating)
    if (u.c == c) u.c = nullptr, _updatingHoles = true;
  _scheduler.DropOwner(c);
  _routines.StopOwner(c);
}

void Scene::OnNodeDeactivated(Node*) {}

void Scene::QueueDestroy(Node* n) { _toDestroy.push_back(n); }

void Scene::ForgetDestroy(const Node* n) {
  std::replace(_toDestroy.begin(), _toDestroy.end(), const_cast<Node*>(n), (Node*)nullptr);
  std::replace(_destroying.begin(), _destroying.end(), const_cast<Node*>(n), (Node*)nullptr);
}

void Scene::DestroyPending() {
  // Hooks run while nodes go may mark more nodes: keep going until none is left. A node freed
  // on the way (inside a subtree destroyed earlier) has cleared its own entry.
  // Only a frame that lost nodes needs drawing again (an idle frame must stay clean).
  const bool anything = !_toDestroy.empty();
  while (!_toDestroy.empty()) {
    _destroying.swap(_toDestroy);
    _toDestroy.clear();
    for (size_t i = 0; i < _destroying.size(); ++i) {
      Node* n = _destroying[i];
      if (!n) continue;
      _destroying[i] = nullptr;
      if (Node* parent = n->Parent()) {
        parent->DetachChild(n);  // freed here
      } else {
        n->_pendingDestroy = false;  // the root (or a node held outside the tree) stays
      }
    }
    _destroying.clear();
  }
  if (anything) MarkDirty();
}

void Scene::Update(double dt) {
  _clock.Advance(dt);
  _input.Dispatch();
  if (_svc.http) _svc.http->Poll();
  if (_svc.services) _svc.services->Poll();
  // Every-frame hooks, in creation order. Components created during the pass wait a frame.
  _inPass = true;
  _passEnd = _updating.size();
  _passFirstNew = _nextOrder;
  auto live = [](const Component* c) {
    return c->_enabled && c->_node && c->_node->ActiveInHierarchy();
  };
  for (_passAt = 0; _passAt < _passEnd; ++_passAt) {
    Component* c = _updating[_passAt].c;
    if (!c || !c->_awoken || !live(c)) continue;
    if (!c->_started) {
      c->_started = true;
      c->Start();
      if (_updating[_passAt].c != c || !live(c)) continue;
    }
    c->Update();
    if (c->_noUpdate && _updating[_passAt].c == c) {
      _updating[_passAt].c = nullptr;  // an empty Update: not visited again
      _updatingHoles = true;
    }
  }
  _inPass = false;
  if (_updatingHoles) {
    std::erase_if(_updating, [](const Updating& u) { return !u.c; });
    _updatingHoles = false;
  }
  if (_componentHoles) {
    _components.erase(std::remove(_components.begin(), _components.end(), nullptr),
                      _components.end());
    _componentHoles = false;
  }
  _routines.Tick(false);
  _tweensWriting = true;
  _tweens.Update(static_cast<float>(dt));
  _tweensWriting = false;
  // A callback may have done anything a timed call does.
  if (_tweens.CalledBackLastUpdate()) MarkDirty();
  if (_scheduler.RunDue() > 0) MarkDirty();
  // A tween that only waited this frame (a rest between drops of the next mark) changed nothing:
  // no frame is drawn for it. Routines may write any field, so while one lives each frame is.
  if (_routines.Count() > 0 || _input.AnyEventThisFrame()) MarkDirty();
  if (_tweens.ChangedLastUpdate()) _dirty = true;
}

double Scene::QuietFor() const {
  if (_quitRequested || _routines.Count() > 0 || _input.Holding()) return 0;
  if (_svc.http && _svc.http->Pending() > 0) return 0;
  if (_svc.services && !_svc.services->MayRest()) return 0;
  for (const Updating& u : _updating) {
    const Component* c = u.c;
    if (!c || !c->_awoken || !c->_enabled || !c->_node || !c->_node->ActiveInHierarchy())
      continue;
    if (!c->_started || !c->MayRest()) return 0;
  }
  return std::min(_tweens.QuietFor(), _scheduler.NextDueIn());
}

void Scene::EndFrame() {
  _routines.Tick(true);
  DestroyPending();
}

void Scene::RunFor(double seconds) {
  double end = _clock.Time() + seconds;
  while (!_clock.Reached(end) && !_quitRequested) Step();
}

void Scene::Pause(bool paused) {
  auto snapshot = _components;
  for (Component* c : snapshot)
    if (c && c->_awoken) c->OnApplicationPause(paused);
  MarkDirty();
}

void Scene::Quit() {
  if (_quitDone) return;
  _quitDone = true;
  auto snapshot = _components;
  for (Component* c : snapshot)
    if (c && c->_awoken) c->OnApplicationQuit();
}

bool Scene::ConsumeDirty() {
  bool d = _dirty;
  _dirty = false;
  _consumedElsewhere = _dirtyElsewhere;
  _dirtyElsewhere = false;
  return d;
}

// ---------------------------------------------------------------- scene files
//
// { "nodes": [ { "name": "TopLayer", "active": true, "anchorMin": [0,0], "anchorMax": [1,1],
//   "pivot": [0.5,0.5], "pos": [0,0], "size": [0,0], "scale": [1,1], "rotation": 0,
//   "stretch": true, "include": "scenes/top.json",
//   "components": [ {"type": "Image", "sprite": "ui/panel", ...settings...} ],
//   "children": [ ... ] } ] }
// "stretch": true fills the parent (anchors 0..1, size 0). "include" builds the nodes of another
// scene file (its "nodes") as this node's children.

namespace {

// Parses a JSON file; false with the parser's own message (byte position) when it is not JSON.
bool ParseJsonFile(const std::string& file, nlohmann::json& out, std::string& why) {
  ReadFailure failure = ReadFailure::None;
  auto text = ReadFile(file, kMaxSceneFileBytes, &failure);
  if (!text) {
    why = failure == ReadFailure::TooLarge
              ? "scene file damaged: larger than " + std::to_string(kMaxSceneFileBytes) + " bytes"
              : "cannot open scene file";
    return false;
  }
  try {
    out = nlohmann::json::parse(*text);
  } catch (const nlohmann::json::exception& e) {
    why = e.what();
    return false;
  }
  return true;
}

struct Builder {
  struct Pending {
    Component* component;
    const nlohmann::json* entry;
    std::string file, path;
  };
  Scene& scene;
  std::string file;
  std::string* error;
  std::vector<Pending> settings;
  std::vector<std::unique_ptr<nlohmann::json>> includes;  // keep included docs alive
  std::vector<std::string> including;                     // the include chain, for cycles
  int depth = 0;

  bool Fail(const std::string& path, const std::string& what) {
    if (error) *error = file + ": node \"" + path + "\": " + what;
    return false;
  }

  static bool ReadVec2(const nlohmann::json& j, const char* key, Vec2& out) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_array() || it->size() != 2 || !(*it)[0].is_number() || !(*it)[1].is_number())
      return false;
    out = {(*it)[0].get<float>(), (*it)[1].get<float>()};
    return true;
  }

  bool BuildNodes(const nlohmann::json& nodes, Node* parent, const std::string& parentPath) {
    if (!nodes.is_array()) return Fail(parentPath, "\"nodes\"/\"children\" must be an array");
    for (auto& j : nodes)
      if (!BuildNode(j, parent, parentPath)) return false;
    return true;
  }

  bool BuildNode(const nlohmann::json& j, Node* parent, const std::string& parentPath) {
    if (!j.is_object()) return Fail(parentPath, "a node must be an object");
    if (!j.contains("name") || !j["name"].is_string() || j["name"].get<std::string>().empty())
      return Fail(parentPath.empty() ? "?" : parentPath + "/?", "a node needs a \"name\" string");
    std::string name = j["name"].get<std::string>();
    std::string path = parentPath.empty() ? name : parentPath + "/" + name;
    // Find() splits paths at '/': such a name could never be found again.
    if (name.find('/') != std::string::npos) return Fail(path, "a node name cannot contain '/'");
    if (++depth > 64) return Fail(path, "nodes nested too deep");
    auto node = std::make_unique<Node>(name);
    Node* n = node.get();
    if (j.contains("stretch")) {
      if (!j["stretch"].is_boolean()) return Fail(path, "\"stretch\" must be true or false");
      if (j["stretch"].get<bool>()) {
        n->SetAnchors({0, 0}, {1, 1});
        n->SetSizeDelta({0, 0});
      }
    }
    Vec2 v;
    v = n->anchorMin();
    if (!ReadVec2(j, "anchorMin", v)) return Fail(path, "\"anchorMin\" must be [x, y]");
    n->SetAnchorMin(v);
    v = n->anchorMax();
    if (!ReadVec2(j, "anchorMax", v)) return Fail(path, "\"anchorMax\" must be [x, y]");
    n->SetAnchorMax(v);
    v = n->pivot();
    if (!ReadVec2(j, "pivot", v)) return Fail(path, "\"pivot\" must be [x, y]");
    n->SetPivot(v);
    v = n->anchoredPosition();
    if (!ReadVec2(j, "pos", v)) return Fail(path, "\"pos\" must be [x, y]");
    n->SetAnchoredPosition(v);
    v = n->sizeDelta();
    if (!ReadVec2(j, "size", v)) return Fail(path, "\"size\" must be [w, h]");
    n->SetSizeDelta(v);
    v = n->localScale();
    if (!ReadVec2(j, "scale", v)) return Fail(path, "\"scale\" must be [x, y]");
    n->SetLocalScale(v);
    if (j.contains("rotation")) {
      if (!j["rotation"].is_number()) return Fail(path, "\"rotation\" must be a number");
      n->SetLocalRotation(j["rotation"].get<float>());
    }
    if (j.contains("active")) {
      if (!j["active"].is_boolean()) return Fail(path, "\"active\" must be true or false");
      n->SetActive(j["active"].get<bool>());
    }
    if (j.contains("components")) {
      auto& comps = j["components"];
      if (!comps.is_array()) return Fail(path, "\"components\" must be an array");
      for (auto& cj : comps) {
        if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string())
          return Fail(path, "a component needs a \"type\" string");
        std::string type = cj["type"].get<std::string>();
        auto c = ComponentRegistry::Create(type);
        if (!c) {
          // A screen whose class is not built into this binary: keep the node, log the type.
          Log().warn("{}: node \"{}\": unknown component type \"{}\" skipped", file, path, type);
          continue;
        }
        Component* raw = n->AddComponent(std::move(c));
        settings.push_back({raw, &cj, file, path});
      }
    }
    if (j.contains("children") && !j["children"].is_array())
      return Fail(path, "\"children\" must be an array");
    Node* placed = parent->AddChild(std::move(node));
    if (j.contains("include")) {
      if (!j["include"].is_string()) return Fail(path, "\"include\" must be a file name");
      std::string inc = scene.GetResources().AssetsDir() + "/" + j["include"].get<std::string>();
      if (std::find(including.begin(), including.end(), inc) != including.end())
        return Fail(path, "scene file " + inc + " includes itself");
      auto doc = std::make_unique<nlohmann::json>();
      std::string why;
      if (!ParseJsonFile(inc, *doc, why))
        return Fail(path, "included scene file " + inc + ": " + why);
      if (!doc->is_object())
        return Fail(path, "included scene file " + inc + " is not a JSON object");
      std::string saved = file;
      file = inc;
      including.push_back(inc);
      const nlohmann::json* d = doc.get();
      includes.push_back(std::move(doc));
      if (d->contains("nodes") && !BuildNodes((*d)["nodes"], placed, path)) return false;
      including.pop_back();
      file = saved;
    }
    if (j.contains("children") && !BuildNodes(j["children"], placed, path)) return false;
    --depth;
    return true;
  }

  // Settings go in once every node exists. A component that cannot read its entry (a value of
  // the wrong type) refuses the file, naming where the entry is.
  bool LoadSettings() {
    for (auto& p : settings) {
      try {
        p.component->LoadSettings(*p.entry);
      } catch (const std::exception& e) {
        if (error)
          *error = p.file + ": node \"" + p.path + "\": component " + p.component->ClassName() +
                   ": bad settings: " + e.what();
        return false;
      }
    }
    return true;
  }
};

}  // namespace

bool Scene::LoadSceneJson(const nlohmann::json& doc, const std::string& fileName, Node* parent,
                          std::string* error) {
  if (!parent) parent = _root.get();
  if (!doc.is_object() || !doc.contains("nodes")) {
    if (error) *error = fileName + ": a scene file is an object with a \"nodes\" array";
    return false;
  }
  Builder b{*this, fileName, error, {}, {}, {}, 0};
  b.including.push_back(fileName);
  ++_building;
  size_t before = parent->ChildCount();
  bool ok = b.BuildNodes(doc["nodes"], parent, parent == _root.get() ? "" : parent->Path());
  ok = ok && b.LoadSettings();
  --_building;
  if (!ok) {
    // Leave nothing half-built behind.
    while (parent->ChildCount() > before) parent->DetachChild(parent->Child(before));
    return false;
  }
  for (size_t i = before; i < parent->ChildCount(); ++i) parent->Child(i)->PropagateActive();
  return true;
}

bool Scene::LoadSceneFile(const std::string& file, Node* parent, std::string* error) {
  nlohmann::json doc;
  std::string why;
  if (!ParseJsonFile(file, doc, why)) {
    if (error) *error = file + ": " + why;
    return false;
  }
  return LoadSceneJson(doc, file, parent, error);
}

}  // namespace nz
