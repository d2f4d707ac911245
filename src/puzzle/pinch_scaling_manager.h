#pragma once
// Zoom of the puzzle illustration: two fingers pinch it larger or smaller within RangeScale, and
// when they lift the zoom springs back (linearly, over TweenSecond) into RangeLimitedScale. On a
// desktop the mouse wheel (with or without ctrl) zooms about the pointer. Panning is the scroll
// view's own dragging; after every change of zoom the illustration is kept covering the viewport.
//
// It sits on the scroll view ("ScrollView"). The scroll view's content is one cell holding the
// wrapper of the illustration: the cell grows with the zoom, the wrapper is scaled by it.
#include <set>

#include "engine/component.h"
#include "engine/math.h"

namespace nz {

class Node;
class ScrollRect;

class PinchScalingManager : public Component {
  NZ_COMPONENT(PinchScalingManager)
 public:
  struct RangeClass {
    float min = 1.f;
    float max = 1.f;
  };
  // One wheel notch multiplies the zoom by this.
  static constexpr float kWheelStep = 1.15f;

  // Scene settings: "content", "wrapper" (paths below this node), "RangeScale" and
  // "RangeLimitedScale" ({"min", "max"}), "TweenSecond" (seconds).
  void LoadSettings(const nlohmann::json& s) override;
  void Start() override;
  void Update() override;
  // Fingers held keep every frame by themselves; a pinch just let go springs back in a routine.
  bool MayRest() const override { return !isPinch; }

  // Zoom back to 1 (the puzzle screen does this at every set-up and before an outcome).
  void ResetScaling();
  // Applies `scale` to the cell, the content's position and the wrapper.
  void UpdateScaling();
  // One step of the two-finger control (every frame).
  void MobileControl();
  // One step of the wheel control (every frame, desktop).
  void WheelControl();
  // Zooms to newScale keeping the viewport point `anchor` (viewport space) where it is.
  void ZoomAbout(Vec2 anchor, float newScale);

  bool IsPinch() const { return isPinch; }
  // A finger that took part in a pinch: its lift is no tap on the illustration.
  bool TookPartInPinch(int touchId) const { return _pinchTouches.count(touchId) > 0; }
  bool IsSpringingBack() const { return IsRoutineRunning(_springBack); }

  Node* content = nullptr;
  Node* wrapper = nullptr;
  float scale = 1.f;
  RangeClass RangeScale{0.8f, 4.f};
  RangeClass RangeLimitedScale{1.f, 3.f};
  float TweenSecond = 0.25f;
  Rect contentRect;
  bool isPinch = false;
  Vec2 center;  // content position minus the zoom anchor, divided by the scale at pinch start
  Vec2 defauldCellSize;
  float max_distance = 1.f;

 private:
  Routine TweenLimitedScale();
  void EnsureSetUp();
  // Viewport-space point under a screen point.
  Vec2 ScreenToViewport(Vec2 screen) const;
  // Keeps the content covering the viewport (centred on an axis where it is smaller).
  void KeepInside();
  Node* Viewport() const;

  std::string _contentPath = "Viewport/Content";
  std::string _wrapperPath = "Viewport/Content/Wrapper";
  ScrollRect* _scroll = nullptr;
  bool _setUp = false;
  Vec2 _anchor;  // the zoom's fixed point in viewport space for the current pinch
  RoutineId _springBack = 0;
  std::set<int> _pinchTouches;
};

}  // namespace nz
