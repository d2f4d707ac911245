#pragma once
// Screen facts and horizontal flicks: ModelManager records the screen size and, while IsFlick is
// on, classifies each press-and-release of the primary pointer and runs the action registered for
// a right or left flick.
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "engine/math.h"
#include "ui/singleton.h"

namespace nz {

enum class FlickDirection { Right = 0, Left = 1 };

class ModelManager : public SingletonComponent<ModelManager> {
  NZ_COMPONENT(ModelManager)
 public:
  using Action = std::function<void()>;

  // A press starting above this screen height (near the top, where the header is) is no flick.
  static constexpr float kTopGuard = 1150.f;
  // Shortest move, in screen pixels, that counts as a flick.
  static constexpr float kFlickDistance = 30.f;

  bool IsFlick = false;
  bool IsVivration = true;  // haptic feedback on puzzle taps
  Vec2 ScreenSize;          // pixels (width, height)
  Vec2 ScreenAspectRatio;   // (0, 0): nothing computes it
  Vec2 touchStartPos;
  Vec2 touchEndPos;
  std::string Direction;  // "right", "left", "up", "down", "touch" or ""
  bool oneplay = false;

  // Portrait, 60 frames per second, ScreenSize from the current resolution; flicks off.
  void Initialize();
  // The game manager's per-frame task: one flick step while IsFlick.
  void UpdateTask();
  // Keeps an earlier registration for the same direction (then nothing changes).
  void AddGestureCallback(FlickDirection direct, Action callback);
  void RemoveGetstureCallback(FlickDirection direct);
  bool HasGestureCallback(FlickDirection direct) const {
    return _gestureCallbacks.count(direct) > 0;
  }
  static int Gcd(int a, int b);

  // The classification of one press (start) and release (end), in screen pixels: sets Direction
  // and runs the right or left action. Used by the flick step; public for tests and tools.
  void Classify(Vec2 start, Vec2 end);

 private:
  std::map<FlickDirection, Action> _gestureCallbacks;
  int _trackedTouch = -1;  // the primary pointer's id while it is down
};

}  // namespace nz
