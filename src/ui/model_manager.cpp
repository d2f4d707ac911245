#include "ui/model_manager.h"

#include <cmath>
#include <utility>

#include "engine/input.h"
#include "engine/scene.h"

namespace nz {

NZ_REGISTER_COMPONENT(ModelManager);

void ModelManager::Initialize() {
  // The game is portrait at 60 frames per second on every platform it runs on; the screen is
  // measured in the canvas's logical pixels, which is also what touches report.
  ScreenSize = {kCanvasWidth, kCanvasHeight};
  IsFlick = false;
}

void ModelManager::UpdateTask() {
  Scene* s = GetScene();
  if (!IsFlick || !s) {
    _trackedTouch = -1;
    return;
  }
  const auto& touches = s->GetInput().Touches();
  if (_trackedTouch < 0) {
    for (const Touch& t : touches) {
      if (t.phase == Touch::Phase::Began) {
        touchStartPos = t.position;
        _trackedTouch = t.id;
        return;
      }
      if (t.phase == Touch::Phase::Ended) {
        // Down and up within one frame: the press point is where this frame's moves started.
        touchStartPos = t.position - t.deltaPosition;
        touchEndPos = t.position;
        Classify(touchStartPos, touchEndPos);
        return;
      }
    }
    return;
  }
  for (const Touch& t : touches) {
    if (t.id != _trackedTouch) continue;
    if (t.phase == Touch::Phase::Ended) {
      _trackedTouch = -1;
      touchEndPos = t.position;
      Classify(touchStartPos, touchEndPos);
    }
    return;
  }
  _trackedTouch = -1;  // lifted without an end this frame (scene reloaded, input reset)
}

void ModelManager::Classify(Vec2 start, Vec2 end) {
  touchStartPos = start;
  touchEndPos = end;
  if (start.y > kTopGuard) {
    Direction.clear();
    return;
  }
  float dx = end.x - start.x, dy = end.y - start.y;
  if (std::fabs(dy) < std::fabs(dx)) {
    if (dx > kFlickDistance)
      Direction = "right";
    else if (dx < -kFlickDistance)
      Direction = "left";
  } else if (std::fabs(dy) > std::fabs(dx)) {
    if (dy > kFlickDistance)
      Direction = "up";
    else if (dy < -kFlickDistance)
      Direction = "down";
  } else {
    Direction = "touch";
  }
  std::optional<FlickDirection> d;
  if (Direction == "right") d = FlickDirection::Right;
  if (Direction == "left") d = FlickDirection::Left;
  if (!d) return;
  auto it = _gestureCallbacks.find(*d);
  if (it == _gestureCallbacks.end() || !it->second) return;
  Action action = it->second;  // the action may replace its own registration
  action();
}

void ModelManager::AddGestureCallback(FlickDirection direct, Action callback) {
  _gestureCallbacks.emplace(direct, std::move(callback));
}

void ModelManager::RemoveGetstureCallback(FlickDirection direct) {
  _gestureCallbacks.erase(direct);
}

int ModelManager::Gcd(int a, int b) {
  a = std::abs(a);
  b = std::abs(b);
  if (a < b) std::swap(a, b);
  while (b != 0) {
    int r = a % b;
    a = b;
    b = r;
  }
  return a;
}

}  // namespace nz
