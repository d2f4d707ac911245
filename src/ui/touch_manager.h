#pragma once
// A polled snapshot of the first touch (or of the mouse on a desktop), for the puzzle screen.
// A plain object: its owner creates it and calls update() every frame it cares.
#include "engine/math.h"

namespace nz {

class Input;

class TouchManager {
 public:
  // The platform's touch phases.
  static constexpr int kBegan = 0, kMoved = 1, kStationary = 2, kEnded = 3, kCanceled = 4;

  TouchManager() = default;
  TouchManager(bool flag, Vec2 position, int phase)
      : _touch_flag(flag), _touch_position(position), _touch_phase(phase) {}
  TouchManager(bool flag, int phase) : _touch_flag(flag), _touch_phase(phase) {}

  // Clears the flag, then takes the first held touch of this frame (flag set, its position and
  // phase). With no touch the flag stays cleared and position and phase keep their last values.
  void update(const Input& input);
  // A copy of the three values.
  TouchManager getTouch() const { return TouchManager(_touch_flag, _touch_position, _touch_phase); }

  bool _touch_flag = false;
  Vec2 _touch_position;
  int _touch_phase = kBegan;
};

}  // namespace nz
