/*
 * Zooms an illustration by two-finger pinch or mouse wheel while the spot under the fingers or the
 * pointer stays put. Both inputs record that spot as _anchor and the picture's offset from it,
 * divided by the scale, as center; UpdateScaling then derives size and position from those and
 * scale, and KeepInside corrects the result against the viewport. A pinch may stretch over
 * RangeScale, and once it ends TweenLimitedScale brings the scale back into RangeLimitedScale.
 */
#include "puzzle/pinch_scaling_manager.h"

#include <algorithm>
#include <cmath>

#include "engine/input.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/ui.h"

namespace nz {

NZ_REGISTER_COMPONENT(PinchScalingManager);

namespace {

// A range may name one end only; the other keeps the fallback. With a fallback of 1 to 2, a lone
// min of 3 gives 3 to 2, which is swapped to 2 to 3.
PinchScalingManager::RangeClass ReadRange(const nlohmann::json& s, const char* key,
                                          PinchScalingManager::RangeClass fallback) {
  auto it = s.find(key);
  if (it == s.end() || !it->is_object()) return fallback;
  fallback.min = it->value("min", fallback.min);
  fallback.max = it->value("max", fallback.max);
  if (fallback.min > fallback.max) std::swap(fallback.min, fallback.max);
  return fallback;
}

// Lower bound first, then the upper one: a range given upside down still ends at its max.
float ClampScale(float v, const PinchScalingManager::RangeClass& r) {
  return std::min(std::max(v, r.min), r.max);
}

}  // namespace

void PinchScalingManager::LoadSettings(const nlohmann::json& s) {
  _contentPath = s.value("content", _contentPath);
  _wrapperPath = s.value("wrapper", _wrapperPath);
  RangeScale = ReadRange(s, "RangeScale", RangeScale);
  RangeLimitedScale = ReadRange(s, "RangeLimitedScale", RangeLimitedScale);
  TweenSecond = s.value("TweenSecond", TweenSecond);
  EnsureSetUp();
}

// Nodes not found yet are looked for again on each call, but the measures are taken once:
// defauldCellSize is the unzoomed size, and a second reading after a zoom would multiply the scale
// in twice.
void PinchScalingManager::EnsureSetUp() {
  Node* n = GetNode();
  if (!n) return;
  if (!content) content = n->Find(_contentPath);
  if (!wrapper) wrapper = n->Find(_wrapperPath);
  if (!_scroll) _scroll = n->GetComponent<ScrollRect>();
  if (_setUp || !content) return;
  _setUp = true;
  contentRect = content->LocalRect();
  defauldCellSize = content->Size();
  center = content->LocalPosition() / scale;
}

void PinchScalingManager::Start() {
  EnsureSetUp();
  if (!content || !wrapper) {
    Log().error("### PinchScalingManager: no content or wrapper under \"{}\"",
                GetNode() ? GetNode()->Path() : std::string());
    return;
  }
  contentRect = content->LocalRect();
  center = (content->LocalPosition() - _anchor) / scale;
  UpdateScaling();
  content->SetAnchoredPosition(content->anchoredPosition() * scale);
  KeepInside();
}

void PinchScalingManager::Update() {
  // Fingers that have left the screen no longer belong to a pinch.
  const auto& touches = GetScene()->GetInput().Touches();
  for (auto it = _pinchTouches.begin(); it != _pinchTouches.end();) {
    bool held = std::any_of(touches.begin(), touches.end(),
                            [id = *it](const Touch& t) { return t.id == id; });
    it = held ? std::next(it) : _pinchTouches.erase(it);
  }
  MobileControl();
  WheelControl();
}

void PinchScalingManager::ResetScaling() {
  scale = 1.f;
  UpdateScaling();
}

void PinchScalingManager::UpdateScaling() {
  EnsureSetUp();
  if (!content) return;
  content->SetSizeDelta(defauldCellSize * scale);
  // On one axis: with the anchor at 100 and the picture at 40 at scale 1, center is -60. Scale 2
  // puts the picture at 100 - 120 = -20, so the anchor still covers the same spot.
  content->SetLocalPosition(_anchor + center * scale);
  if (wrapper) wrapper->SetLocalScale({scale, scale});
  KeepInside();
  // A finger still dragging the view continues from where the zoom left the picture.
  if (_scroll && _scroll->dragging && GetScene()) {
    const auto& touches = GetScene()->GetInput().Touches();
    if (!touches.empty()) {
      PointerEvent e;
      e.pointerId = touches.front().id;
      e.position = touches.front().position;
      _scroll->OnBeginDrag(e);
    }
  }
}

void PinchScalingManager::MobileControl() {
  const auto& touches = GetScene()->GetInput().Touches();
  const size_t n = touches.size();
  // A pinch starts with exactly two fingers but goes on with more; only the first two touches are
  // measured.
  if (isPinch) {
    if (n < 2) {
      isPinch = false;
      _springBack = StartRoutine(TweenLimitedScale());
      return;
    }
    for (const Touch& t : touches) _pinchTouches.insert(t.id);
    float d = Distance(touches[0].position, touches[1].position);
    scale = ClampScale(d / max_distance, RangeScale);
    UpdateScaling();
  } else if (n == 2) {
    float d = Distance(touches[0].position, touches[1].position);
    if (d <= 0.f || scale <= 0.f) return;  // both fingers on one spot: nothing to measure yet
    EnsureSetUp();
    if (!content) return;
    // The spot between the fingers stays under them while they spread or close.
    _anchor = ScreenToViewport((touches[0].position + touches[1].position) * 0.5f);
    // Measured afresh from where the picture is now, since dragging or KeepInside may have moved
    // it since the last zoom.
    center = (content->LocalPosition() - _anchor) / scale;
    isPinch = true;
    // The finger distance that stands for scale 1. Starting 300 apart at scale 1.5 gives 200, so
    // spreading to 400 gives scale 2, before clamping.
    max_distance = d / scale;
    _pinchTouches.insert(touches[0].id);
    _pinchTouches.insert(touches[1].id);
  }
}

void PinchScalingManager::WheelControl() {
  Input& input = GetScene()->GetInput();
  Vec2 wheel = input.ScrollDelta();
  if (wheel.y == 0.f || isPinch || !content) return;
  // Only a wheel turned over the illustration itself (not over a dialog above it) zooms.
  Node* hit = input.Raycast(input.MousePosition());
  if (!hit || !hit->IsDescendantOf(GetNode())) return;
  // Steps multiply, so short of the limits one notch up and one down cancel out. The limited range
  // applies at once, as no spring-back follows a wheel.
  float target = ClampScale(scale * std::pow(kWheelStep, wheel.y), RangeLimitedScale);
  if (target == scale) return;
  ZoomAbout(ScreenToViewport(input.MousePosition()), target);
}

void PinchScalingManager::ZoomAbout(Vec2 anchor, float newScale) {
  EnsureSetUp();
  if (!content || scale <= 0.f) return;
  _anchor = anchor;
  center = (content->LocalPosition() - _anchor) / scale;
  scale = newScale;
  UpdateScaling();
}

Routine PinchScalingManager::TweenLimitedScale() {
  float target = ClampScale(scale, RangeLimitedScale);
  if (scale == target) co_return;
  float timer = 0.f;
  // Signed, so one subtraction serves both directions: from 0.7 to 1 over 0.2 s, delta is -0.3 and
  // a 0.05 s frame adds 0.075, arriving after four.
  const float delta = scale - target;
  const float seconds = TweenSecond > 0.f ? TweenSecond : 0.f;
  if (seconds == 0.f) {
    scale = target;
    UpdateScaling();
    co_return;
  }
  while (timer < seconds) {
    float dt = GetScene()->DeltaTime();
    timer += dt;
    scale -= delta * dt / seconds;
    UpdateScaling();
    co_await NextFrame();
  }
}

Node* PinchScalingManager::Viewport() const { return content ? content->Parent() : nullptr; }

Vec2 PinchScalingManager::ScreenToViewport(Vec2 screen) const {
  Node* v = Viewport();
  return v ? v->CanvasToLocal(Input::ScreenToCanvas(screen)) : Vec2{};
}

void PinchScalingManager::KeepInside() {
  Node* v = Viewport();
  if (!content || !v) return;
  Rect vr = v->LocalRect();
  Vec2 size = content->Size();
  Vec2 pos = content->LocalPosition();
  Vec2 pivot = content->pivot();
  // The content's rectangle in the viewport, from its pivot.
  float x0 = pos.x - size.x * pivot.x, y0 = pos.y - size.y * pivot.y;
  Vec2 shift{};
  // Take a viewport from -50 to 50. A picture 60 wide is centred, with its left edge at -30. At
  // 200 wide, a left edge at -30 would leave a gap and moves to -50; one at -180 puts the right
  // edge at 20, which moves to 50.
  if (size.x <= vr.w)
    shift.x = (vr.x + (vr.w - size.x) * 0.5f) - x0;
  else if (x0 > vr.x)
    shift.x = vr.x - x0;
  else if (x0 + size.x < vr.XMax())
    shift.x = vr.XMax() - (x0 + size.x);
  if (size.y <= vr.h)
    shift.y = (vr.y + (vr.h - size.y) * 0.5f) - y0;
  else if (y0 > vr.y)
    shift.y = vr.y - y0;
  else if (y0 + size.y < vr.YMax())
    shift.y = vr.YMax() - (y0 + size.y);
  if (shift.x != 0.f || shift.y != 0.f) content->SetLocalPosition(pos + shift);
}

}  // namespace nz
