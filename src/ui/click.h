#pragma once
// Press feedback and pointer actions of every pressable element: a small shrink while held, and
// at most one action per kind of pointer event.
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "engine/component.h"
#include "engine/input.h"
#include "engine/math.h"

namespace nz {

class CustomClickEvent : public Component,
                         public IPointerEnterHandler,
                         public IPointerExitHandler,
                         public IPointerUpHandler,
                         public IPointerDownHandler,
                         public IPointerClickHandler {
  NZ_COMPONENT(CustomClickEvent)
 public:
  enum class CallbackType {
    PointerEnter = 0,
    PointerDown = 1,
    PointerUp = 2,
    PointerClick = 3,
    PointerExit = 4
  };
  enum class Animation { Shrink = 0, Original = 1, None = 2, Default = 3 };
  using Action = std::function<void()>;

  // How far a press shrinks the element, and how long the shrink and the way back take.
  static constexpr float kShrink = 0.1f;
  static constexpr float kPressTime = 0.1f;

  // Adds the registration. A kind that is already registered keeps its first registration (the
  // second is logged as an error) and false is returned.
  bool RegisterCallback(CallbackType type, Action callback, Animation animation);
  // Removes every registration.
  void DeleteCallback();
  bool HasCallback(CallbackType type) const { return _clickActionCallback.count(type) > 0; }

  void Awake() override;

  // Pointer handlers (the engine's input dispatch calls them).
  void OnPointerEnter(PointerEvent& e) override;
  void OnPointerExit(PointerEvent& e) override;
  void OnPointerUp(PointerEvent& e) override;
  void OnPointerDown(PointerEvent& e) override;
  void OnPointerClick(PointerEvent& e) override;

  // Plays one of the press animations on this element.
  void PlayAnimation(Animation animation);
  Vec2 OriginalScale() const { return _originalScale; }

 protected:
  // Runs the registered action of that kind, if any; true when one was registered.
  bool Run(CallbackType type, Animation* animation);
  void RecordOriginalScale();

  std::map<CallbackType, std::pair<Action, Animation>> _clickActionCallback;
  Vec2 _originalScale{1, 1};
  bool _scaleRecorded = false;
};

// The element's click component, added when it has none.
CustomClickEvent* ClickEventOf(Node* element);

// Wiring a screen's or a dialog's child by its path below root: the action for one kind of
// pointer event (with the default press feedback), or a listener on the child's Button. False
// when the child (or its Button) is not there; a missing child is logged when warnMissing, a
// missing Button always.
bool WireChild(Node* root, const std::string& path, CustomClickEvent::CallbackType type,
               CustomClickEvent::Action action, bool warnMissing);
bool WireButton(Node* root, const std::string& path, CustomClickEvent::Action action);

// Press feedback alone, for elements that need no action of their own.
class QZ_Button : public CustomClickEvent {
  NZ_COMPONENT(QZ_Button)
 public:
  void Start() override;
};

}  // namespace nz
