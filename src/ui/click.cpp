/*
 * Routes pointer events to registered actions, one per kind, and scales the element down while it
 * is held. The handlers go through Run, which looks the kind up in _clickActionCallback, runs its
 * action and hands back the animation registered with it; PlayAnimation then tweens the node's
 * scale towards a size based on the recorded original. Press and release animate even with nothing
 * registered, while enter, exit and click need a registration that names Shrink or Original. The
 * free functions at the end attach actions, or Button listeners, to nodes found by path.
 */
#include "ui/click.h"

#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/ui.h"

namespace nz {

NZ_REGISTER_COMPONENT(CustomClickEvent);
NZ_REGISTER_COMPONENT(QZ_Button);

namespace {
const char* KindName(CustomClickEvent::CallbackType t) {
  switch (t) {
    case CustomClickEvent::CallbackType::PointerEnter:
      return "PointerEnter";
    case CustomClickEvent::CallbackType::PointerDown:
      return "PointerDown";
    case CustomClickEvent::CallbackType::PointerUp:
      return "PointerUp";
    case CustomClickEvent::CallbackType::PointerClick:
      return "PointerClick";
    case CustomClickEvent::CallbackType::PointerExit:
      return "PointerExit";
  }
  return "?";
}
}  // namespace

// Records once only. Taking the scale again in the middle of a press would make the shrunken size
// the new original: 1 becomes 0.9, and the next press would go down to 0.8.
void CustomClickEvent::RecordOriginalScale() {
  if (_scaleRecorded || !GetNode()) return;
  _originalScale = GetNode()->localScale();
  _scaleRecorded = true;
}

void CustomClickEvent::Awake() { RecordOriginalScale(); }

bool CustomClickEvent::RegisterCallback(CallbackType type, Action callback, Animation animation) {
  // Screens wire their buttons while still inactive, before this element has ever been pressed.
  RecordOriginalScale();
  if (_clickActionCallback.count(type)) {
    Log().error("### {} is already registered on \"{}\"", KindName(type),
                GetNode() ? GetNode()->Path() : std::string());
    return false;
  }
  _clickActionCallback.emplace(type, std::make_pair(std::move(callback), animation));
  return true;
}

void CustomClickEvent::DeleteCallback() { _clickActionCallback.clear(); }

// When nothing is registered *animation is left as the caller set it. An empty action still counts
// as registered, so its animation is used.
bool CustomClickEvent::Run(CallbackType type, Animation* animation) {
  auto it = _clickActionCallback.find(type);
  if (it == _clickActionCallback.end()) return false;
  *animation = it->second.second;
  // The action may delete registrations (even this one): run a copy.
  Action action = it->second.first;
  if (action) action();
  return true;
}

void CustomClickEvent::OnPointerDown(PointerEvent&) {
  Animation a = Animation::Default;
  // Default means the usual shrink here. None also enters this branch, and PlayAnimation ignores
  // it, so registering None switches the press feedback off.
  if (Run(CallbackType::PointerDown, &a) && a != Animation::Default) {
    PlayAnimation(a);
    return;
  }
  PlayAnimation(Animation::Shrink);
}

void CustomClickEvent::OnPointerUp(PointerEvent&) {
  Animation a = Animation::Default;
  if (Run(CallbackType::PointerUp, &a) && a != Animation::Default) {
    PlayAnimation(a);
    return;
  }
  PlayAnimation(Animation::Original);
}

void CustomClickEvent::OnPointerEnter(PointerEvent&) {
  Animation a = Animation::Default;
  if (Run(CallbackType::PointerEnter, &a)) PlayAnimation(a);
}

void CustomClickEvent::OnPointerExit(PointerEvent&) {
  Animation a = Animation::Default;
  if (Run(CallbackType::PointerExit, &a)) PlayAnimation(a);
}

void CustomClickEvent::OnPointerClick(PointerEvent&) {
  Animation a = Animation::Default;
  if (Run(CallbackType::PointerClick, &a)) PlayAnimation(a);
}

void CustomClickEvent::PlayAnimation(Animation animation) {
  Node* n = GetNode();
  Scene* s = GetScene();
  if (!n || !s) return;
  RecordOriginalScale();
  Vec2 to;
  // The shrink is subtracted, not multiplied: a scale of 1 goes to 0.9, one of 0.5 to 0.4.
  if (animation == Animation::Shrink)
    to = {_originalScale.x - kShrink, _originalScale.y - kShrink};
  else if (animation == Animation::Original)
    to = _originalScale;
  else
    return;
  // A release during the shrink takes over from it rather than fighting it.
  const Component* key = this;  // the node's destruction stops tweens of its components
  s->Tweens().Kill(key);
  s->Tweens()
      .To([n] { return n->localScale(); }, [n](Vec2 v) { n->SetLocalScale(v); }, to, kPressTime)
      .SetTarget(key);
}

// The empty actions occupy all five kinds, so a RegisterCallback that comes after Start is refused
// unless DeleteCallback clears them first.
void QZ_Button::Start() {
  for (auto type : {CallbackType::PointerEnter, CallbackType::PointerDown, CallbackType::PointerUp,
                    CallbackType::PointerClick, CallbackType::PointerExit})
    RegisterCallback(
        type, [] {}, Animation::Default);
}

CustomClickEvent* ClickEventOf(Node* element) {
  auto* c = element->GetComponent<CustomClickEvent>();
  return c ? c : element->AddComponent<CustomClickEvent>();
}

bool WireChild(Node* root, const std::string& path, CustomClickEvent::CallbackType type,
               CustomClickEvent::Action action, bool warnMissing) {
  Node* child = root ? root->Find(path) : nullptr;
  if (!child) {
    if (warnMissing) Log().warn("対象のUIが見つかりません.:{}", path);
    return false;
  }
  // The result is not passed on: true from here means the child was found, even if that kind was
  // already registered and kept its earlier action.
  ClickEventOf(child)->RegisterCallback(type, std::move(action),
                                        CustomClickEvent::Animation::Default);
  return true;
}

bool WireButton(Node* root, const std::string& path, CustomClickEvent::Action action) {
  Node* child = root ? root->Find(path) : nullptr;
  Button* b = child ? child->GetComponent<Button>() : nullptr;
  if (!b) {
    Log().warn("対象のUIが見つかりません.:{}", path);
    return false;
  }
  b->AddListener(std::move(action));
  return true;
}

}  // namespace nz
