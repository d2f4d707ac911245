/*
 * Keeps the node tree: ownership, order, active state and layout. A parent owns its children and
 * components through unique_ptr, while _parent and _scene are plain back pointers. Active state
 * changes in two passes: RefreshActiveInTree updates the cached flags of the subtree, then
 * PropagateActive compares each component with them and runs Awake, OnEnable or OnDisable. Layout
 * is not cached: sizes and transforms are worked out on request by climbing to the root, and
 * setters just store a value and mark the scene dirty.
 */
#include "engine/node.h"

#include <algorithm>

#include "engine/log.h"
#include "engine/scene.h"

namespace nz {

Node::Node(std::string name) : _name(std::move(name)) {}

Node::~Node() {
  // A screen going away is told it is disabled while its children still stand (it may put
  // its own panels away); then children go first, so their components see a live parent.
  if (_scene)
    for (auto& c : _components)
      if (c->_awoken && c->_enabledState) {
        // Cleared before the call, so the component already counts as disabled while OnDisable
        // runs.
        c->_enabledState = false;
        c->OnDisable();
      }
  _children.clear();
  if (_scene) {
    for (auto& c : _components) {
      // Only a component that had its Awake gets OnDestroy; the scene's records of it are dropped
      // either way, since they refer to it by pointer.
      if (c->_awoken) c->OnDestroy();
      _scene->UnregisterComponent(c.get());
      _scene->Tweens().Kill(c.get());
    }
    _scene->Tweens().Kill(this);
    _scene->GetInput().Forget(this);
    // A node waiting for destruction can die earlier, together with its parent, and the scene must
    // not keep a pointer to it.
    if (_pendingDestroy) _scene->ForgetDestroy(this);
  }
  _components.clear();
}

std::string Node::Path() const {
  if (!_parent) return _name;
  return _parent->Path() + "/" + _name;
}

void Node::AttachToScene(Scene* scene) {
  // Moving a subtree within one scene stops here, so its components are not registered twice.
  if (_scene == scene) return;
  _scene = scene;
  if (scene)
    for (auto& c : _components) scene->RegisterComponent(c.get());
  for (auto& ch : _children) ch->AttachToScene(scene);
}

// Takes ownership of a non-null child and puts it last. Parent, active flags and scene are set
// before PropagateActive, because Awake and OnEnable may look at them.
Node* Node::AddChild(std::unique_ptr<Node> child) {
  Node* raw = child.get();
  raw->_parent = this;
  raw->RefreshActiveInTree();
  _children.push_back(std::move(child));
  if (_scene) raw->AttachToScene(_scene);
  raw->PropagateActive();
  Changed();
  return raw;
}

Node* Node::CreateChild(const std::string& name) { return AddChild(std::make_unique<Node>(name)); }

// Gives ownership to the caller, or null if `child` is not a direct child. The scene pointer stays
// and no OnDisable is sent, so SetParent between two active parents causes no disable and enable
// pair.
std::unique_ptr<Node> Node::DetachChild(Node* child) {
  auto it =
      std::find_if(_children.begin(), _children.end(), [&](auto& c) { return c.get() == child; });
  if (it == _children.end()) return nullptr;
  std::unique_ptr<Node> out = std::move(*it);
  _children.erase(it);
  out->_parent = nullptr;
  out->RefreshActiveInTree();
  Changed();
  return out;
}

void Node::SetParent(Node* newParent) {
  // The root has no parent and cannot be moved. Anchors and offsets are kept as they are, so the
  // node may land elsewhere on the canvas under its new parent.
  if (!_parent || !newParent || newParent == _parent) return;
  // Under its own descendant the subtree would own itself and leave the tree.
  if (newParent->IsDescendantOf(this)) {
    Log().error("{}: cannot move a node under {}", Path(), newParent->Path());
    return;
  }
  auto self = _parent->DetachChild(this);
  newParent->AddChild(std::move(self));
}

int Node::SiblingIndex() const {
  if (!_parent) return 0;
  for (size_t i = 0; i < _parent->_children.size(); ++i)
    if (_parent->_children[i].get() == this) return static_cast<int>(i);
  return 0;
}

void Node::SetSiblingIndex(int index) {
  if (!_parent) return;
  auto& v = _parent->_children;
  int cur = SiblingIndex();
  // The index is the final position, counted after the removal: moving a from 0 to 2 in a, b, c, d
  // gives b, c, a, d. The list holds at least this node, so the upper bound is not negative.
  index = std::clamp(index, 0, static_cast<int>(v.size()) - 1);
  if (cur == index) return;
  auto self = std::move(v[cur]);
  v.erase(v.begin() + cur);
  v.insert(v.begin() + index, std::move(self));
  Changed();
}

void Node::SetAsLastSibling() {
  if (_parent) SetSiblingIndex(static_cast<int>(_parent->_children.size()) - 1);
}
void Node::SetAsFirstSibling() { SetSiblingIndex(0); }

// Follows child names separated by slashes. Empty parts are skipped, so "/a//b" equals "a/b", and
// an empty path gives this node. Among children with the same name the first is taken without
// backtracking: if only the second "a" has a "b", "a/b" gives null.
Node* Node::Find(std::string_view path) const {
  const Node* cur = this;
  while (!path.empty() && cur) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (part.empty()) continue;
    const Node* next = nullptr;
    for (auto& ch : cur->_children)
      if (ch->_name == part) {
        next = ch.get();
        break;
      }
    cur = next;
  }
  return const_cast<Node*>(cur);
}

// Searches depth-first, so a match deep under the first child comes before a direct second child.
// This node itself is not tested.
Node* Node::FindDeep(std::string_view name) const {
  for (auto& ch : _children) {
    if (ch->_name == name) return ch.get();
    if (Node* n = ch->FindDeep(name)) return n;
  }
  return nullptr;
}

// A node counts as its own descendant, which is also how SetParent refuses to put a node under
// itself.
bool Node::IsDescendantOf(const Node* ancestor) const {
  for (const Node* n = this; n; n = n->_parent)
    if (n == ancestor) return true;
  return false;
}

// Only marks and queues the node, so code running on it can finish. Input skips marked nodes from
// then on, and a repeated call does not queue it twice.
void Node::Destroy() {
  if (_pendingDestroy) return;
  _pendingDestroy = true;
  if (_scene) _scene->QueueDestroy(this);
}

void Node::RefreshActiveInTree() {
  bool now = _active && (!_parent || _parent->_activeInTree);
  if (now == _activeInTree) return;  // the nodes below depend on nothing else that changed
  _activeInTree = now;
  for (auto& ch : _children) ch->RefreshActiveInTree();
}

void Node::SetActive(bool active) {
  if (_active == active) return;
  _active = active;
  // The whole subtree gets its new flags before the first callback, so an OnEnable that asks about
  // a node further down sees the new state.
  RefreshActiveInTree();
  PropagateActive();
  Changed();
}

// Brings every component below this node in line with its active-and-enabled state: Awake the
// first time it is active, OnEnable/OnDisable on changes. Deactivation also stops routines.
void Node::PropagateActive() {
  if (!_scene) return;
  // Loops by index because a callback may add components or children and make the vector
  // reallocate.
  for (size_t i = 0; i < _components.size(); ++i) {
    Component* c = _components[i].get();
    // Asked again for each component: an Awake or OnEnable may switch this node off.
    bool activeHere = ActiveInHierarchy();
    // A component that is disabled on an active node still gets its Awake; only OnEnable waits for
    // _enabled. Until the scenes are loaded nothing wakes.
    if (activeHere && !c->_awoken && _scene->ScenesLoaded()) {
      // Set before Awake, since an AddComponent inside it comes back into PropagateActive and
      // would wake this component again.
      c->_awoken = true;
      c->Awake();
      activeHere = ActiveInHierarchy();
    }
    bool want = activeHere && c->_enabled && c->_awoken;
    if (want != c->_enabledState) {
      c->_enabledState = want;
      _scene->ComponentEnabled(c, want);
      if (want)
        c->OnEnable();
      else
        c->OnDisable();
    }
    if (!activeHere) _scene->Routines().StopOwner(c);
  }
  for (size_t i = 0; i < _children.size(); ++i) _children[i]->PropagateActive();
}

void Node::Changed() {
  if (_scene) _scene->MarkDirty();
}

void Node::SetAnchorMin(Vec2 v) {
  if (v.x == _anchorMin.x && v.y == _anchorMin.y) return;  // the same place: nothing to draw
  _anchorMin = v;
  Changed();
}
void Node::SetAnchorMax(Vec2 v) {
  if (v.x == _anchorMax.x && v.y == _anchorMax.y) return;  // the same place: nothing to draw
  _anchorMax = v;
  Changed();
}
void Node::SetPivot(Vec2 v) {
  if (v.x == _pivot.x && v.y == _pivot.y) return;  // the same place: nothing to draw
  _pivot = v;
  Changed();
}
void Node::SetAnchoredPosition(Vec2 v) {
  if (v.x == _anchoredPosition.x && v.y == _anchoredPosition.y) return;  // the same place: nothing to draw
  _anchoredPosition = v;
  Changed();
}
void Node::SetSizeDelta(Vec2 v) {
  if (v.x == _sizeDelta.x && v.y == _sizeDelta.y) return;  // the same place: nothing to draw
  _sizeDelta = v;
  Changed();
}
void Node::SetLocalScale(Vec2 v) {
  if (v.x == _localScale.x && v.y == _localScale.y) return;  // the same place: nothing to draw
  _localScale = v;
  Changed();
}
void Node::SetLocalRotation(float d) {
  if (d == _localRotation) return;
  _localRotation = d;
  Changed();
}

namespace {
struct ParentFrame {
  Vec2 min;  // lower-left corner of the parent's rectangle in its own space
  Vec2 size;
};
ParentFrame FrameOf(const Rect& r) { return {{r.x, r.y}, {r.w, r.h}}; }
ParentFrame FrameOf(const Node* parent) {
  // The root is laid out against the canvas, centred on the origin: from (-375, -667), 750 by 1334
  // in size.
  if (!parent) return {{-kCanvasWidth / 2, -kCanvasHeight / 2}, {kCanvasWidth, kCanvasHeight}};
  return FrameOf(parent->LocalRect());
}
}  // namespace

// The anchors span a share of the parent and _sizeDelta is added. In a parent 200 wide, anchors 0
// to 1 with a delta of -20 give 180; with equal anchors the delta is the size.
Vec2 Node::Size() const {
  ParentFrame f = FrameOf(_parent);
  return {(_anchorMax.x - _anchorMin.x) * f.size.x + _sizeDelta.x,
          (_anchorMax.y - _anchorMin.y) * f.size.y + _sizeDelta.y};
}

Rect Node::LocalRect() const {
  Vec2 s = Size();
  // The pivot is the origin of local space: a width of 100 with pivot 0.5 runs from -50 to 50.
  return {-s.x * _pivot.x, -s.y * _pivot.y, s.x, s.y};
}

// Same result as LocalRect when given the parent's rectangle, but without the climb to the root.
// The formulas must stay in step with Size and LocalRect.
Rect Node::LocalRectIn(const Rect& parentRect) const {
  ParentFrame f = _parent ? FrameOf(parentRect) : FrameOf(nullptr);
  Vec2 s{(_anchorMax.x - _anchorMin.x) * f.size.x + _sizeDelta.x,
         (_anchorMax.y - _anchorMin.y) * f.size.y + _sizeDelta.y};
  return {-s.x * _pivot.x, -s.y * _pivot.y, s.x, s.y};
}

// Solves Size for _sizeDelta with the present parent. If the anchors are apart, the size still
// follows the parent when that changes later.
void Node::SetSize(Vec2 size) {
  ParentFrame f = FrameOf(_parent);
  SetSizeDelta({size.x - (_anchorMax.x - _anchorMin.x) * f.size.x,
                size.y - (_anchorMax.y - _anchorMin.y) * f.size.y});
}

Vec2 Node::LocalPosition() const {
  ParentFrame f = FrameOf(_parent);
  Vec2 amin = f.min + _anchorMin * f.size;
  Vec2 amax = f.min + _anchorMax * f.size;
  // The reference point lies between the anchors at the pivot's share. In a parent from -100 to
  // 100 with anchors 0 and 1, pivot 0.25 gives -50, and the anchored position is added to that.
  Vec2 ref = amin + (amax - amin) * _pivot;
  return ref + _anchoredPosition;
}

void Node::SetLocalPosition(Vec2 v) {
  Vec2 cur = LocalPosition();
  // The reference point does not depend on _anchoredPosition, so shifting it by the difference
  // lands exactly on v.
  SetAnchoredPosition(_anchoredPosition + (v - cur));
}

// Read from right to left: a point is scaled, then rotated, then moved, so scale and rotation act
// around the pivot.
Affine Node::LocalToParent() const {
  Affine m = Affine::Translate(LocalPosition());
  if (_localRotation != 0) m = m * Affine::Rotate(_localRotation);
  if (_localScale.x != 1 || _localScale.y != 1) m = m * Affine::Scale(_localScale);
  return m;
}

Affine Node::LocalToParentIn(const Rect& parentRect) const {
  ParentFrame f = _parent ? FrameOf(parentRect) : FrameOf(nullptr);
  Vec2 amin = f.min + _anchorMin * f.size;
  Vec2 amax = f.min + _anchorMax * f.size;
  Vec2 ref = amin + (amax - amin) * _pivot;
  Affine m = Affine::Translate(ref + _anchoredPosition);
  if (_localRotation != 0) m = m * Affine::Rotate(_localRotation);
  if (_localScale.x != 1 || _localScale.y != 1) m = m * Affine::Scale(_localScale);
  return m;
}

Affine Node::LocalToCanvas() const {
  // The root is the canvas itself: its own space is canvas space.
  if (!_parent) return {};
  return _parent->LocalToCanvas() * LocalToParent();
}

// A scale of 0 has no inverse; Affine::Inverse then returns the identity and p comes back
// unchanged.
Vec2 Node::CanvasToLocal(Vec2 p) const { return LocalToCanvas().Inverse().Apply(p); }

Rect Node::CanvasRect() const {
  Rect r = LocalRect();
  Affine m = LocalToCanvas();
  // All four corners are needed once there is rotation: a square of side 100 turned by 45 degrees
  // has bounds about 141 wide.
  Vec2 p[4] = {m.Apply({r.x, r.y}), m.Apply({r.XMax(), r.y}), m.Apply({r.XMax(), r.YMax()}),
               m.Apply({r.x, r.YMax()})};
  float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  for (auto& q : p) {
    x0 = std::min(x0, q.x);
    x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y);
    y1 = std::max(y1, q.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

Component* Node::AddComponent(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->_node = this;
  _components.push_back(std::move(c));
  if (_scene) {
    _scene->RegisterComponent(raw);
    // Before the scenes are loaded the component is just registered and its Awake waits for a
    // later PropagateActive.
    if (_scene->ScenesLoaded()) PropagateActive();
  }
  return raw;
}

Component* Node::GetComponent(std::string_view className) const {
  for (auto& c : _components)
    if (className == c->ClassName()) return c.get();
  return nullptr;
}

}  // namespace nz
