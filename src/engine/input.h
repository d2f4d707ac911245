#pragma once
// Pointer input. Raw events from the platform are queued and dispatched at the start of a frame:
// enter, exit, down, up and click go to the top-most raycast target under the pointer (then to
// the nearest node above it that handles that event); a click is a down and an up on the same
// click handler; dragging a handler other than the pressed one cancels the click. The mouse
// (pointer 0) enters and exits as it moves (and when it presses somewhere new); a finger enters
// what it lands on, follows as it moves, and exits when lifted.
#include <cstdint>
#include <deque>
#include <vector>

#include "engine/math.h"

namespace nz {

class Node;
class Scene;

struct PointerEvent {
  int pointerId = 0;
  Vec2 position;  // screen: 750 x 1334 logical pixels, origin bottom-left, y up
  Vec2 pressPosition;
  Vec2 delta;        // since the last event
  Vec2 scrollDelta;  // wheel
  bool ctrl = false;
  Node* target = nullptr;       // the handler's node
  Node* raycastNode = nullptr;  // what was hit
  bool used = false;
};

class IPointerEnterHandler {
 public:
  virtual ~IPointerEnterHandler() = default;
  virtual void OnPointerEnter(PointerEvent&) = 0;
};
class IPointerExitHandler {
 public:
  virtual ~IPointerExitHandler() = default;
  virtual void OnPointerExit(PointerEvent&) = 0;
};
class IPointerDownHandler {
 public:
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEvent&) = 0;
};
class IPointerUpHandler {
 public:
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEvent&) = 0;
};
class IPointerClickHandler {
 public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEvent&) = 0;
};
class IBeginDragHandler {
 public:
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEvent&) = 0;
};
class IDragHandler {
 public:
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEvent&) = 0;
};
class IEndDragHandler {
 public:
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(PointerEvent&) = 0;
};
class IScrollHandler {
 public:
  virtual ~IScrollHandler() = default;
  virtual void OnScroll(PointerEvent&) = 0;
};

// The keys the game answers to on a desktop.
enum class Key { Space, Enter, Escape, Ctrl, A, F5, Count };

struct Touch {
  enum class Phase { Began, Moved, Stationary, Ended };
  int id = 0;
  Vec2 position;       // screen coordinates
  Vec2 deltaPosition;  // since the last frame
  Phase phase = Phase::Began;
};

class Input {
 public:
  explicit Input(Scene& scene) : _scene(scene) {}

  // ---- from the platform (screen coordinates)
  void PointerDown(int id, Vec2 pos);
  void PointerMove(int id, Vec2 pos);
  void PointerUp(int id, Vec2 pos);
  void Wheel(Vec2 pos, Vec2 delta, bool ctrl);
  // A key went down (repeats left out) or up.
  void KeyDown(Key key);
  void KeyUp(Key key);
  // Sets the whole set of held touches (input scripts): new ids go down, missing ids go up.
  void SetTouches(const std::vector<Vec2>& positions);

  // ---- dispatch, once a frame
  void Dispatch();

  // ---- queries for the frame
  const std::vector<Touch>& Touches() const { return _touches; }
  int TouchCount() const { return static_cast<int>(_touches.size()); }
  bool MouseButton() const { return !_pointers.empty(); }
  Vec2 MousePosition() const { return _mouse; }
  Vec2 ScrollDelta() const { return _scrollFrame; }
  bool CtrlHeld() const { return _ctrlFrame; }
  bool AnyEventThisFrame() const { return _hadEvents; }
  // A pointer, touch or key down, or events not yet dispatched: the game is not standing still.
  bool Holding() const;
  // The key went down since the last frame / is held now.
  bool KeyPressed(Key key) const { return _keysPressed[static_cast<int>(key)]; }
  bool KeyHeld(Key key) const { return _keysHeld[static_cast<int>(key)]; }
  // Whether the key went down since the last frame; nobody else sees it this frame.
  bool TakeKeyPressed(Key key) {
    bool was = _keysPressed[static_cast<int>(key)];
    _keysPressed[static_cast<int>(key)] = false;
    return was;
  }

  // The top-most raycast target at a screen point (nullptr when none).
  Node* Raycast(Vec2 screenPos) const;

  static Vec2 ScreenToCanvas(Vec2 screen) {
    return {screen.x - kCanvasWidth / 2, screen.y - kCanvasHeight / 2};
  }
  static Vec2 CanvasToScreen(Vec2 canvas) {
    return {canvas.x + kCanvasWidth / 2, canvas.y + kCanvasHeight / 2};
  }
  // The screen point at the centre of a node's rectangle.
  static Vec2 NodeCenterOnScreen(const Node* n);

  // Forget the pointer state of nodes that are being destroyed.
  void Forget(const Node* n);

  static constexpr float kDragThreshold = 10.f;

 private:
  struct Raw {
    enum Kind { Down, Move, Up, WheelEv } kind;
    int id;
    Vec2 pos;
    Vec2 delta;
    bool ctrl;
  };
  struct Pointer {
    int id = 0;
    Vec2 pos, pressPos, lastPos;
    Node* press = nullptr;         // node that took the down
    Node* clickHandler = nullptr;  // node that would take the click
    Node* drag = nullptr;          // node that takes drags
    Node* hover = nullptr;
    bool dragging = false;
    bool eligibleForClick = false;
  };
  void Handle(const Raw& r);
  void Hover(Node*& current, Node* hit, PointerEvent& e);
  Pointer* Find(int id);
  Scene& _scene;
  std::deque<Raw> _queue;
  std::vector<Pointer> _pointers;
  std::vector<Touch> _touches;
  std::vector<int> _scriptTouchIds;
  Node* _hoverMouse = nullptr;
  Vec2 _mouse;
  Vec2 _scrollFrame;
  bool _ctrlFrame = false;
  bool _hadEvents = false;
  bool _keysHeld[static_cast<int>(Key::Count)] = {};
  bool _keysDown[static_cast<int>(Key::Count)] = {};     // since the last dispatch
  bool _keysPressed[static_cast<int>(Key::Count)] = {};  // this frame
  int _nextScriptId = 1000;
};

}  // namespace nz
