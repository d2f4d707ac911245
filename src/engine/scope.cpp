/*
 * Keeps lists of the timed calls, tweens and routines started through it, and ends whatever is
 * left in them on Close. Each start first goes through Forget, which lets go of entries already
 * finished. Bound callbacks are in no list: they watch the stretch token weakly, and replacing
 * that token silences them.
 */
#include "engine/scope.h"

#include <algorithm>

#include "engine/component.h"

namespace nz {

void Scope::Close() {
  _open = false;
  // Replaced before anything is killed, so a bound callback that runs during the teardown below
  // already finds its token expired and does nothing.
  _stretch = std::make_shared<const bool>(true);
  // Moved out first: a tween's or call's own ending may start something for the next stretch.
  std::vector<TimedCall> calls = std::move(_calls);
  std::vector<TweenHandle> tweens = std::move(_tweens);
  std::vector<RoutineId> routines = std::move(_routines);
  _calls.clear();
  _tweens.clear();
  _routines.clear();
  calls.clear();
  for (TweenHandle& t : tweens) t.Kill(false);
  for (RoutineId id : routines) _owner->StopRoutine(id);
}

std::function<void()> Scope::Bind(std::function<void()> fn) const {
  return [stretch = std::weak_ptr<const bool>(_stretch), fn = std::move(fn)] {
    if (!stretch.expired() && fn) fn();
  };
}

void Scope::Invoke(const std::string& method, float delay, std::function<void()> fn) {
  Forget();
  TimedCall call = _owner->InvokeHeld(method, delay, std::move(fn));
  if (call.Pending()) _calls.push_back(std::move(call));
}

RoutineId Scope::StartRoutine(Routine routine) {
  Forget();
  RoutineId id = _owner->StartRoutine(std::move(routine));
  if (id != 0) _routines.push_back(id);
  return id;
}

void Scope::Forget() {
  std::erase_if(_calls, [](const TimedCall& c) { return !c.Pending(); });
  std::erase_if(_tweens, [](const TweenHandle& t) { return !t.Alive(); });
  std::erase_if(_routines, [this](RoutineId id) { return !_owner->IsRoutineRunning(id); });
}

size_t Scope::Pending() const {
  size_t n = 0;
  for (const TimedCall& c : _calls) n += c.Pending();
  for (const TweenHandle& t : _tweens) n += t.Alive();
  for (RoutineId id : _routines) n += _owner->IsRoutineRunning(id);
  return n;
}

}  // namespace nz
