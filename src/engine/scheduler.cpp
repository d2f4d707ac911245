/*
 * Keeps timed calls in a heap ordered by due time, then by scheduling number, and runs them as the
 * clock reaches them. Push adds an entry and RunDue takes entries off the top; a TimedCall uses
 * the number Push returned to ask about its call or drop it. Removing an entry from the middle
 * breaks the heap order, so it must be rebuilt before the next push or pop.
 */
#include "engine/scheduler.h"

#include <algorithm>
#include <limits>

#include "engine/clock.h"
#include "engine/component.h"
#include "engine/trace.h"

namespace nz {

namespace {
// std heap functions build a max-heap: "greater" puts the earliest call on top.
struct Later {
  template <class C>
  bool operator()(const C& a, const C& b) const {
    // Of two calls due at 2.0 with numbers 3 and 5, 5 counts as later, so 3 runs first.
    return a.due != b.due ? a.due > b.due : a.seq > b.seq;
  }
};
}  // namespace

TimedCall::TimedCall(TimedCall&& other) noexcept
    : _scheduler(std::move(other._scheduler)), _seq(other._seq) {
  other._scheduler.reset();
  other._seq = 0;
}

TimedCall& TimedCall::operator=(TimedCall&& other) noexcept {
  // Without this check, moving a handle onto itself would cancel its own call.
  if (this == &other) return *this;
  Cancel();
  _scheduler = std::move(other._scheduler);
  _seq = other._seq;
  other._scheduler.reset();
  other._seq = 0;
  return *this;
}

void TimedCall::Cancel() {
  if (auto s = _scheduler.lock()) (*s)->Drop(_seq);
  // The empty pointer, not the number, marks a handle that holds nothing: 0 is also the number of
  // the first call scheduled.
  _scheduler.reset();
  _seq = 0;
}

bool TimedCall::Pending() const {
  auto s = _scheduler.lock();
  return s && (*s)->IsPending(_seq);
}

uint64_t Scheduler::Push(Component* owner, std::string method, double delay,
                         std::function<void()> fn) {
  uint64_t seq = _seq++;
  _calls.push_back(
      {_clock.Time() + std::max(0.0, delay), seq, owner, std::move(method), std::move(fn)});
  std::push_heap(_calls.begin(), _calls.end(), Later{});
  return seq;
}

void Scheduler::Schedule(Component* owner, std::string method, double delay,
                         std::function<void()> fn) {
  Push(owner, std::move(method), delay, std::move(fn));
}

TimedCall Scheduler::ScheduleHeld(Component* owner, std::string method, double delay,
                                  std::function<void()> fn) {
  return TimedCall(_self, Push(owner, std::move(method), delay, std::move(fn)));
}

double Scheduler::NextDueIn() const {
  if (_calls.empty()) return std::numeric_limits<double>::infinity();
  return std::max(0.0, _calls.front().due - _clock.Time());
}

int Scheduler::RunDue() {
  int ran = 0;
  while (!_calls.empty() && _clock.Reached(_calls.front().due)) {
    std::pop_heap(_calls.begin(), _calls.end(), Later{});
    // Taken out before it runs, since the call may schedule or drop others and so move the
    // storage. Its own handle already reports it as not pending.
    Call c = std::move(_calls.back());
    _calls.pop_back();
    if (c.fn) c.fn();
    ++ran;
  }
  return ran;
}

void Scheduler::Drop(uint64_t seq) {
  auto it = std::find_if(_calls.begin(), _calls.end(), [&](const Call& c) { return c.seq == seq; });
  if (it == _calls.end()) return;  // already run or dropped
  _calls.erase(it);
  std::make_heap(_calls.begin(), _calls.end(), Later{});
}

bool Scheduler::IsPending(uint64_t seq) const {
  return std::any_of(_calls.begin(), _calls.end(), [&](const Call& c) { return c.seq == seq; });
}

void Scheduler::DropOwner(const Component* owner) {
  auto it =
      std::remove_if(_calls.begin(), _calls.end(), [&](const Call& c) { return c.owner == owner; });
  if (it == _calls.end()) return;
  _calls.erase(it, _calls.end());
  std::make_heap(_calls.begin(), _calls.end(), Later{});
}

std::vector<std::string> Scheduler::PendingNames(const Component* owner) const {
  std::vector<std::string> out;
  std::vector<const Call*> mine;
  for (auto& c : _calls)
    if (c.owner == owner) mine.push_back(&c);
  // The heap is not sorted past its first entry, so pointers are sorted into running order
  // instead.
  std::sort(mine.begin(), mine.end(), [](const Call* a, const Call* b) {
    return a->due != b->due ? a->due < b->due : a->seq < b->seq;
  });
  for (auto* c : mine) out.push_back(c->method);
  return out;
}

}  // namespace nz
