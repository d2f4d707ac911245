#pragma once
// Nodes: the tree of named UI objects under the canvas. Each node has an active flag and a rect
// transform with UI semantics (anchors, pivot, anchored position, size delta, scale); the canvas
// is 750 x 1334 units with its origin at the centre, y up.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"

namespace nz {

class Scene;

class Node {
 public:
  explicit Node(std::string name = "Node");
  ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  const std::string& Name() const { return _name; }
  void SetName(std::string name) { _name = std::move(name); }
  Node* Parent() const { return _parent; }
  Scene* GetScene() const { return _scene; }
  // "Canvas/TopLayer/btn_start": the names from the root down.
  std::string Path() const;

  // ---- hierarchy
  Node* AddChild(std::unique_ptr<Node> child);
  Node* CreateChild(const std::string& name);
  std::unique_ptr<Node> DetachChild(Node* child);
  // Keeps the node alive, moves it under newParent (last). Refused (logged) under itself or its
  // own descendants.
  void SetParent(Node* newParent);
  const std::vector<std::unique_ptr<Node>>& Children() const { return _children; }
  size_t ChildCount() const { return _children.size(); }
  Node* Child(size_t i) const { return i < _children.size() ? _children[i].get() : nullptr; }
  int SiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsLastSibling();
  void SetAsFirstSibling();
  // A path of child names below this node ("ChatBox/NameBoX/CharacterName"); nullptr if absent.
  Node* Find(std::string_view path) const;
  // The first descendant with this name, depth first (inactive ones included).
  Node* FindDeep(std::string_view name) const;
  bool IsDescendantOf(const Node* ancestor) const;
  // Destroyed at the end of the frame (hooks run, timed calls, routines and tweens dropped).
  void Destroy();
  bool PendingDestroy() const { return _pendingDestroy; }

  // ---- active flags
  bool ActiveSelf() const { return _active; }
  // Kept up to date as flags change and nodes move, so asking costs no walk up the tree.
  bool ActiveInHierarchy() const { return _activeInTree; }
  void SetActive(bool active);

  // ---- rect transform
  Vec2 anchorMin() const { return _anchorMin; }
  Vec2 anchorMax() const { return _anchorMax; }
  Vec2 pivot() const { return _pivot; }
  Vec2 anchoredPosition() const { return _anchoredPosition; }
  Vec2 sizeDelta() const { return _sizeDelta; }
  Vec2 localScale() const { return _localScale; }
  float localRotation() const { return _localRotation; }  // degrees, counter-clockwise
  void SetAnchorMin(Vec2 v);
  void SetAnchorMax(Vec2 v);
  void SetAnchors(Vec2 min, Vec2 max) {
    SetAnchorMin(min);
    SetAnchorMax(max);
  }
  void SetPivot(Vec2 v);
  void SetAnchoredPosition(Vec2 v);
  void SetSizeDelta(Vec2 v);
  void SetLocalScale(Vec2 v);
  void SetLocalRotation(float degrees);
  // Where the pivot sits in the parent's space, relative to the parent's pivot.
  Vec2 LocalPosition() const;
  void SetLocalPosition(Vec2 v);
  // The rectangle's size, and the rectangle in its own space (pivot at the origin).
  Vec2 Size() const;
  Rect LocalRect() const;
  // Sets the size in the parent's space, whatever the anchors (sizeDelta is adjusted).
  void SetSize(Vec2 size);
  // Own space to the parent's, and to the canvas (canvas origin at its centre, y up).
  Affine LocalToParent() const;
  // LocalRect and LocalToParent given the parent's LocalRect, which a walk down the tree has at
  // hand (asked of the parent, each climbs to the root again).
  Rect LocalRectIn(const Rect& parentRect) const;
  Affine LocalToParentIn(const Rect& parentRect) const;
  Affine LocalToCanvas() const;
  Vec2 CanvasToLocal(Vec2 canvasPoint) const;
  // The bounding box of the rectangle in canvas space.
  Rect CanvasRect() const;

  // ---- components
  Component* AddComponent(std::unique_ptr<Component> c);
  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    return static_cast<T*>(AddComponent(std::make_unique<T>(std::forward<Args>(args)...)));
  }
  template <class T>
  T* GetComponent() const {
    for (auto& c : _components)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  // By registered class name (exact).
  Component* GetComponent(std::string_view className) const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const {
    for (const Node* n = this; n; n = n->_parent)
      if (auto* t = n->GetComponent<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& Components() const { return _components; }

 private:
  friend class Scene;
  void AttachToScene(Scene* scene);
  void Changed();
  void PropagateActive();  // deliver enable/disable after a change of the hierarchy's flags
  void RefreshActiveInTree();  // after a change of this node's flag or parent

  std::string _name;
  Node* _parent = nullptr;
  Scene* _scene = nullptr;
  std::vector<std::unique_ptr<Node>> _children;
  std::vector<std::unique_ptr<Component>> _components;
  bool _active = true;
  bool _activeInTree = true;  // this node and every one above it active
  bool _pendingDestroy = false;
  Vec2 _anchorMin{0.5f, 0.5f}, _anchorMax{0.5f, 0.5f}, _pivot{0.5f, 0.5f};
  Vec2 _anchoredPosition{}, _sizeDelta{100, 100}, _localScale{1, 1};
  float _localRotation = 0;
};

template <class T>
T* Component::GetComponent() const {
  return _node ? _node->GetComponent<T>() : nullptr;
}

template <class T>
T* Node::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !ActiveInHierarchy()) return nullptr;
  if (auto* t = GetComponent<T>()) return t;
  for (auto& ch : _children)
    if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
std::vector<T*> Node::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  if (!includeInactive && !ActiveInHierarchy()) return out;
  for (auto& c : _components)
    if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  for (auto& ch : _children) {
    auto sub = ch->GetComponentsInChildren<T>(includeInactive);
    out.insert(out.end(), sub.begin(), sub.end());
  }
  return out;
}

}  // namespace nz
