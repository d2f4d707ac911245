#pragma once
// Scopes: what one stretch of a component's life started (a screen's entry, a dialog's opening,
// one talk of the story), so that ending the stretch ends all of it at once. A timed call, a
// tween or sequence, and a routine started through a scope belong to it; closing the scope (or
// opening it again for the next stretch, or destroying it) drops the calls still waiting, kills
// the tweens still running (without completing them) and stops the routines. Nothing has to
// check afterwards whether it still applies.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/routine.h"
#include "engine/scheduler.h"
#include "engine/tween.h"

namespace nz {

class Component;

class Scope {
 public:
  // Calls and routines run as owner's (named after it in the log and the trace).
  explicit Scope(Component& owner) : _owner(&owner) {}
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  // Its owner's routines end with the owner itself; what else is left is dropped.
  ~Scope() {
    _routines.clear();
    Close();
  }

  // Ends what the last stretch left and starts a new one.
  void Open() {
    Close();
    _open = true;
  }
  // Ends everything that belongs to the stretch; the scope stays closed until opened again.
  void Close();
  // Between Open and Close. Calls made through a closed scope still belong to it (and end with
  // the next Open or Close): a screen decides by this whether a call is part of its entry.
  bool IsOpen() const { return _open; }

  // A timed call of the owner's that belongs to the stretch.
  void Invoke(const std::string& method, float delay, std::function<void()> fn);
  // A tween or sequence that belongs to the stretch; returns the handle for chaining.
  template <class Handle>
  Handle Hold(Handle handle) {
    Forget();
    _tweens.emplace_back(handle);
    return handle;
  }
  // A callback that belongs to the stretch: called later (a tween's or a fade's completion, a
  // sequence's step), it does nothing once the stretch has ended.
  std::function<void()> Bind(std::function<void()> fn) const;
  // A routine of the owner's that belongs to the stretch (0 when it could not start).
  RoutineId StartRoutine(Routine routine);

  // Calls still waiting, tweens still alive and routines still running (tests, debugging).
  size_t Pending() const;

 private:
  void Forget();  // lets go of what has ended by itself, so a long stretch holds no dead handles
  Component* _owner;
  bool _open = false;
  std::vector<TimedCall> _calls;
  std::vector<TweenHandle> _tweens;
  std::vector<RoutineId> _routines;
  // Lives as long as the stretch: Bind's callbacks watch it.
  std::shared_ptr<const bool> _stretch = std::make_shared<const bool>(true);
};

}  // namespace nz
