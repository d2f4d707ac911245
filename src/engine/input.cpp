/*
 * Turns raw pointer and wheel events into handler calls on scene nodes, once a frame. The platform
 * calls and SetTouches append to _queue; Dispatch resets the per-frame state, then drains the
 * queue through Handle, which raycasts into the node tree, climbs from the hit to the nearest
 * handler and sends it the event. A Pointer record lives from Down to Up and remembers which nodes
 * took the press, click and drag, so later events reach them wherever the pointer has gone. Keys
 * bypass the queue and use flag arrays. The records hold raw node pointers, so a dying node must
 * go through Forget.
 */
#include "engine/input.h"

#include <algorithm>

#include "engine/scene.h"
#include "engine/ui.h"

namespace nz {

void Input::PointerDown(int id, Vec2 pos) { _queue.push_back({Raw::Down, id, pos, {}, false}); }
void Input::PointerMove(int id, Vec2 pos) { _queue.push_back({Raw::Move, id, pos, {}, false}); }
void Input::PointerUp(int id, Vec2 pos) { _queue.push_back({Raw::Up, id, pos, {}, false}); }
void Input::Wheel(Vec2 pos, Vec2 delta, bool ctrl) {
  _queue.push_back({Raw::WheelEv, 0, pos, delta, ctrl});
}

void Input::SetTouches(const std::vector<Vec2>& positions) {
  // Script touch i keeps its id while the list keeps at least i+1 entries.
  while (_scriptTouchIds.size() > positions.size()) {
    // Fingers leave from the back: going from three positions to one lifts the third, then the
    // second, and the first keeps its id. The Up uses the pointer's last dispatched position,
    // since the new list no longer has one for it.
    int id = _scriptTouchIds.back();
    _scriptTouchIds.pop_back();
    Vec2 last{};
    for (auto& p : _pointers)
      if (p.id == id) last = p.pos;
    PointerUp(id, last);
  }
  for (size_t i = 0; i < positions.size(); ++i) {
    if (i < _scriptTouchIds.size()) {
      // A finger held where it was stays stationary.
      bool moved = true;
      for (auto& t : _touches)
        if (t.id == _scriptTouchIds[i] && t.position == positions[i]) moved = false;
      if (moved) PointerMove(_scriptTouchIds[i], positions[i]);
    } else {
      // Ids count up from 1000 and are not reused, so a new finger is not taken for one whose Up
      // is still queued.
      int id = _nextScriptId++;
      _scriptTouchIds.push_back(id);
      PointerDown(id, positions[i]);
    }
  }
}

Vec2 Input::NodeCenterOnScreen(const Node* n) {
  Rect r = n->LocalRect();
  // Canvas space has its origin at the screen centre, so canvas (0, 0) becomes screen (375, 667).
  return CanvasToScreen(n->LocalToCanvas().Apply(r.Center()));
}

namespace {

struct RaycastState {
  Vec2 p;  // canvas point
  Node* hit = nullptr;
};

// Walks depth-first in child order and lets a later hit overwrite st.hit, so a child beats its
// parent and a later sibling beats an earlier one. `clipped` means that a mask further up excludes
// the point.
void RaycastNode(Node* n, RaycastState& st, bool clipped) {
  if (!n->ActiveSelf() || n->PendingDestroy()) return;
  // A group that is switched off has no say; an active one with blocksRaycasts false hides the
  // whole subtree from the pointer.
  if (auto* g = n->GetComponent<CanvasGroup>())
    if (!g->IsActiveAndEnabled() ? false : !g->blocksRaycasts) return;
  bool inside = false;
  bool insideKnown = false;
  // Mapping the point climbs to the root, so it is done at most once per node, and only when a
  // graphic or a mask asks.
  auto Inside = [&] {
    if (!insideKnown) {
      inside = n->LocalRect().Contains(n->CanvasToLocal(st.p));
      insideKnown = true;
    }
    return inside;
  };
  if (!clipped) {
    for (auto& c : n->Components()) {
      auto* g = dynamic_cast<Graphic*>(c.get());
      if (g && g->Enabled() && g->raycastTarget && Inside()) {
        st.hit = n;
        break;
      }
    }
  }
  bool masks = false;
  if (auto* m = n->GetComponent<RectMask>()) masks = m->Enabled();
  // A mask cuts off the nodes below it, not the graphics on its own node, which were tested above.
  bool childClipped = clipped || (masks && !Inside());
  for (auto& ch : n->Children()) RaycastNode(ch.get(), st, childClipped);
}

// Starts at `from` itself and stops at the first node with an active H, so a hit on a label
// reaches the button around it. A null `from` gives null, which lets callers pass on a raycast
// that hit nothing.
template <class H>
Node* HandlerNode(Node* from, H** out = nullptr) {
  for (Node* n = from; n; n = n->Parent()) {
    for (auto& c : n->Components()) {
      if (!c->IsActiveAndEnabled()) continue;
      if (auto* h = dynamic_cast<H*>(c.get())) {
        if (out) *out = h;
        return n;
      }
    }
  }
  return nullptr;
}

// Sends an event to every handler of its kind on node n.
template <class H, class F>
void Send(Node* n, PointerEvent& e, F call) {
  if (!n) return;
  e.target = n;
  // Handlers are collected before the first call, because a handler may add components to n and
  // invalidate an iterator over them.
  std::vector<H*> hs;
  for (auto& c : n->Components())
    if (c->IsActiveAndEnabled())
      if (auto* h = dynamic_cast<H*>(c.get())) hs.push_back(h);
  for (H* h : hs) call(h, e);
}

}  // namespace

Node* Input::Raycast(Vec2 screenPos) const {
  RaycastState st{ScreenToCanvas(screenPos), nullptr};
  RaycastNode(_scene.Root(), st, false);
  return st.hit;
}

// Moves a pointer's hover from `current` to the enter handler over `hit`: exit, then enter.
void Input::Hover(Node*& current, Node* hit, PointerEvent& e) {
  Node* enter = HandlerNode<IPointerEnterHandler>(hit);
  // Moving between two children of the same enter handler stops here, so it causes no exit and
  // enter pair.
  if (enter == current) return;
  Node* exitNode = HandlerNode<IPointerExitHandler>(current);
  // Set before the callbacks run: if one of them leads to Forget, the cleared value must not be
  // overwritten afterwards.
  current = enter;
  Send<IPointerExitHandler>(exitNode, e, [](auto* h, auto& ev) { h->OnPointerExit(ev); });
  Send<IPointerEnterHandler>(enter, e, [](auto* h, auto& ev) { h->OnPointerEnter(ev); });
}

Input::Pointer* Input::Find(int id) {
  for (auto& p : _pointers)
    if (p.id == id) return &p;
  return nullptr;
}

// One node can be press, click, drag and hover target at once, so each field is checked on its
// own.
void Input::Forget(const Node* n) {
  for (auto& p : _pointers) {
    if (p.press == n) p.press = nullptr;
    if (p.clickHandler == n) p.clickHandler = nullptr;
    if (p.drag == n) p.drag = nullptr;
    if (p.hover == n) p.hover = nullptr;
  }
  if (_hoverMouse == n) _hoverMouse = nullptr;
}

// _keysHeld follows the key, while _keysDown stays set until the next Dispatch, so a key pressed
// and released between two frames still reports KeyPressed for one frame.
void Input::KeyDown(Key key) {
  _keysHeld[static_cast<int>(key)] = true;
  _keysDown[static_cast<int>(key)] = true;
}

void Input::KeyUp(Key key) { _keysHeld[static_cast<int>(key)] = false; }

bool Input::Holding() const {
  // A touch that has ended still counts here until the next Dispatch drops it.
  if (!_pointers.empty() || !_touches.empty() || !_queue.empty()) return true;
  return std::any_of(std::begin(_keysHeld), std::end(_keysHeld), [](bool k) { return k; });
}

void Input::Dispatch() {
  for (int k = 0; k < static_cast<int>(Key::Count); ++k) {
    _keysPressed[k] = _keysDown[k];
    _keysDown[k] = false;
  }
  // Touches that ended last frame are gone; the others stand still until they move.
  _touches.erase(std::remove_if(_touches.begin(), _touches.end(),
                                [](const Touch& t) { return t.phase == Touch::Phase::Ended; }),
                 _touches.end());
  for (auto& t : _touches) {
    t.phase = Touch::Phase::Stationary;
    t.deltaPosition = {};
  }
  _scrollFrame = {};
  _ctrlFrame = false;
  _hadEvents = !_queue.empty();
  while (!_queue.empty()) {
    // Copied out because the pop destroys the element. Events that a handler queues meanwhile are
    // handled in this same loop.
    Raw r = _queue.front();
    _queue.pop_front();
    Handle(r);
  }
}

void Input::Handle(const Raw& r) {
  PointerEvent e;
  e.pointerId = r.id;
  e.position = r.pos;
  // Wheel events carry id 0, so they update the mouse position too.
  if (r.id == 0) _mouse = r.pos;
  switch (r.kind) {
    case Raw::Down: {
      if (Find(r.id)) return;  // already down
      Pointer p;
      p.id = r.id;
      p.pos = p.pressPos = p.lastPos = r.pos;
      Node* hit = Raycast(r.pos);
      e.pressPosition = r.pos;
      e.raycastNode = hit;
      // A finger enters what it touches as it lands; the mouse may not have moved there first.
      if (r.id == 0) {
        Hover(_hoverMouse, hit, e);
        p.hover = _hoverMouse;
      } else {
        Hover(p.hover, hit, e);
      }
      Node* down = HandlerNode<IPointerDownHandler>(hit);
      Send<IPointerDownHandler>(down, e, [](auto* h, auto& ev) { h->OnPointerDown(ev); });
      p.clickHandler = HandlerNode<IPointerClickHandler>(hit);
      // Without a down handler the click handler counts as pressed, so an up handler on it or
      // above it still hears the release.
      p.press = down ? down : p.clickHandler;
      p.drag = HandlerNode<IDragHandler>(hit);
      p.eligibleForClick = true;
      _pointers.push_back(p);
      _touches.push_back({r.id, r.pos, {}, Touch::Phase::Began});
      break;
    }
    case Raw::Move: {
      Pointer* p = Find(r.id);
      if (r.id == 0) {
        // The mouse hovers with no button held, so this comes before the return for a pointer that
        // is not down.
        Hover(_hoverMouse, Raycast(r.pos), e);
        if (p) p->hover = _hoverMouse;
      } else if (p) {
        Hover(p->hover, Raycast(r.pos), e);
      }
      if (!p) return;
      e.delta = r.pos - p->pos;
      e.pressPosition = p->pressPos;
      p->pos = r.pos;
      for (auto& t : _touches)
        if (t.id == r.id) {
          // Several moves in one frame add up: steps of 3 and 4 give a delta of 7. A touch that
          // landed this frame stays Began even if it moves.
          t.deltaPosition += e.delta;
          t.position = r.pos;
          if (t.phase != Touch::Phase::Began) t.phase = Touch::Phase::Moved;
        }
      // The distance is taken from the press point, so small moves accumulate. A press at (100,
      // 100) starts dragging at (106, 108), exactly 10 away.
      if (p->drag && !p->dragging && Distance(r.pos, p->pressPos) >= kDragThreshold) {
        p->dragging = true;
        Node* begin = HandlerNode<IBeginDragHandler>(p->drag);
        Send<IBeginDragHandler>(begin, e, [](auto* h, auto& ev) { h->OnBeginDrag(ev); });
        if (p->press != p->drag) {
          // Dragging something else than what was pressed: the press is released, no click.
          Send<IPointerUpHandler>(HandlerNode<IPointerUpHandler>(p->press), e,
                                  [](auto* h, auto& ev) { h->OnPointerUp(ev); });
          p->eligibleForClick = false;
          p->press = nullptr;
        }
      }
      // The move that starts a drag also delivers the first OnDrag. `drag` is tested again because
      // Forget may have cleared it since.
      if (p->dragging && p->drag)
        Send<IDragHandler>(p->drag, e, [](auto* h, auto& ev) { h->OnDrag(ev); });
      break;
    }
    case Raw::Up: {
      Pointer* p = Find(r.id);
      if (!p) return;
      e.pressPosition = p->pressPos;
      e.delta = r.pos - p->pos;
      p->pos = r.pos;
      Node* hit = Raycast(r.pos);
      e.raycastNode = hit;
      // `press` is null once a drag has taken over, so the early release in Move is not followed
      // by a second one.
      if (p->press)
        Send<IPointerUpHandler>(HandlerNode<IPointerUpHandler>(p->press), e,
                                [](auto* h, auto& ev) { h->OnPointerUp(ev); });
      // The click goes to the element that would take it at the press, if the release is on it
      // too (its down handler may sit on an ancestor: press feedback around a button).
      Node* clickNow = HandlerNode<IPointerClickHandler>(hit);
      if (p->eligibleForClick && clickNow && clickNow == p->clickHandler)
        Send<IPointerClickHandler>(clickNow, e, [](auto* h, auto& ev) { h->OnPointerClick(ev); });
      if (p->dragging && p->drag)
        Send<IEndDragHandler>(HandlerNode<IEndDragHandler>(p->drag), e,
                              [](auto* h, auto& ev) { h->OnEndDrag(ev); });
      // A lifted finger leaves what it was on; the mouse stays where it is.
      if (r.id != 0) {
        Node* none = nullptr;
        Hover(p->hover, none, e);
      }
      for (auto& t : _touches)
        if (t.id == r.id) {
          t.position = r.pos;
          // The entry stays as Ended until the next Dispatch, so a tap that lands and lifts within
          // one frame still shows up in Touches().
          t.phase = Touch::Phase::Ended;
        }
      int id = r.id;
      _pointers.erase(std::remove_if(_pointers.begin(), _pointers.end(),
                                     [id](const Pointer& q) { return q.id == id; }),
                      _pointers.end());
      break;
    }
    case Raw::WheelEv: {
      _scrollFrame += r.delta;
      _ctrlFrame = _ctrlFrame || r.ctrl;
      e.scrollDelta = r.delta;
      e.ctrl = r.ctrl;
      Node* hit = Raycast(r.pos);
      e.raycastNode = hit;
      Send<IScrollHandler>(HandlerNode<IScrollHandler>(hit), e,
                           [](auto* h, auto& ev) { h->OnScroll(ev); });
      break;
    }
  }
}

}  // namespace nz
