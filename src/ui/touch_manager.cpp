/*
 * Copies the frame's first touch into the public fields and maps the engine's phase to the class's
 * integer constants. Further touches in the same frame are ignored, whatever their phase.
 */
#include "ui/touch_manager.h"

#include "engine/input.h"

namespace nz {

void TouchManager::update(const Input& input) {
  _touch_flag = false;
  if (input.TouchCount() <= 0) return;
  const Touch& t = input.Touches().front();
  _touch_flag = true;
  _touch_position = t.position;
  switch (t.phase) {
    case Touch::Phase::Began:
      _touch_phase = kBegan;
      break;
    case Touch::Phase::Moved:
      _touch_phase = kMoved;
      break;
    case Touch::Phase::Stationary:
      _touch_phase = kStationary;
      break;
    case Touch::Phase::Ended:
      _touch_phase = kEnded;
      break;
  }
}

}  // namespace nz
