#pragma once
// Timed calls: a component's method run after a delay, by name. Calls due in the same frame run
// in the order they fall due (then in the order they were scheduled). Scheduling the same method
// twice schedules two calls. A plain call stands alone: only the owner's destruction drops it. A
// call held through a TimedCall is also dropped when that handle is reset or destroyed.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nz {

class Component;
class Clock;
class Trace;
class Scheduler;

// The one claim on a held timed call: it can be moved, not copied, and letting it go (Cancel,
// assigning another call, or destruction) drops the call if it has not run yet. It may outlive
// the scheduler (the scene): it then holds nothing.
class TimedCall {
 public:
  TimedCall() = default;
  TimedCall(TimedCall&& other) noexcept;
  TimedCall& operator=(TimedCall&& other) noexcept;
  TimedCall(const TimedCall&) = delete;
  TimedCall& operator=(const TimedCall&) = delete;
  ~TimedCall() { Cancel(); }

  // Drops the call if it is still waiting; the handle then holds nothing.
  void Cancel();
  // Whether the call is still waiting (not run, not dropped).
  bool Pending() const;

 private:
  friend class Scheduler;
  TimedCall(std::weak_ptr<Scheduler*> scheduler, uint64_t seq)
      : _scheduler(std::move(scheduler)), _seq(seq) {}
  std::weak_ptr<Scheduler*> _scheduler;
  uint64_t _seq = 0;
};

class Scheduler {
 public:
  explicit Scheduler(const Clock& clock) : _clock(clock) {}
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  void Schedule(Component* owner, std::string method, double delay, std::function<void()> fn);
  // The same, held: the call is dropped when the returned handle lets go of it.
  [[nodiscard]] TimedCall ScheduleHeld(Component* owner, std::string method, double delay,
                                       std::function<void()> fn);
  // Runs every call whose time has come (including calls scheduled by those calls that are
  // already due). Returns the number run.
  int RunDue();
  void DropOwner(const Component* owner);
  size_t Pending() const { return _calls.size(); }
  // Game seconds until the first call falls due (0 when one is due now); infinite with none.
  double NextDueIn() const;
  // Names of pending calls of an owner (tests, debugging).
  std::vector<std::string> PendingNames(const Component* owner) const;
  void SetTrace(Trace* t) { _trace = t; }

 private:
  friend class TimedCall;
  struct Call {
    double due;
    uint64_t seq;
    Component* owner;
    std::string method;
    std::function<void()> fn;
  };
  uint64_t Push(Component* owner, std::string method, double delay, std::function<void()> fn);
  void Drop(uint64_t seq);
  bool IsPending(uint64_t seq) const;
  const Clock& _clock;
  std::vector<Call> _calls;  // min-heap on (due, seq)
  uint64_t _seq = 0;
  Trace* _trace = nullptr;
  // Held calls reach the scheduler through this; it dies with the scheduler.
  std::shared_ptr<Scheduler*> _self = std::make_shared<Scheduler*>(this);
};

}  // namespace nz
