#pragma once
// Timed calls: a component's method run after a delay, by name. Calls due in the same frame run
// in the order they fall due (then in the order they were scheduled). Scheduling the same method
// twice schedules two calls. Only the owner's destruction drops a call.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace nz {

class Component;
class Clock;
class Trace;

class Scheduler {
 public:
  explicit Scheduler(const Clock& clock) : _clock(clock) {}

  void Schedule(Component* owner, std::string method, double delay, std::function<void()> fn);
  // Runs every call whose time has come (including calls scheduled by those calls that are
  // already due). Returns the number run.
  int RunDue();
  void DropOwner(const Component* owner);
  size_t Pending() const { return _calls.size(); }
  // Names of pending calls of an owner (tests, debugging).
  std::vector<std::string> PendingNames(const Component* owner) const;
  void SetTrace(Trace* t) { _trace = t; }

 private:
  struct Call {
    double due;
    uint64_t seq;
    Component* owner;
    std::string method;
    std::function<void()> fn;
  };
  const Clock& _clock;
  std::vector<Call> _calls;  // min-heap on (due, seq)
  uint64_t _seq = 0;
  Trace* _trace = nullptr;
};

class RoutineRunner;

}  // namespace nz
