#pragma once
// Routines: work that waits across frames, written as C++20 coroutines.
//
//   Routine Blink() {
//     co_await Seconds(0.5f);
//     co_await Until([this] { return _ready; });
//     co_await NextFrame();
//   }
//   StartRoutine(Blink());
//
// A routine runs at once up to its first wait. Destroying its handle destroys the coroutine, so a
// routine never outlives the component that owns it.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace nz {

using RoutineId = uint64_t;

struct RoutineWait {
  enum class Kind { None, NextFrame, EndOfFrame, Seconds, Until };
  Kind kind = Kind::None;
  double until = 0;            // Seconds: game time at which it resumes
  uint64_t frame = 0;          // frame in which the wait began
  std::function<bool()> pred;  // Until
};

class Routine {
 public:
  struct promise_type {
    RoutineWait wait;
    const double* now = nullptr;      // the clock's time, set by the runner
    const uint64_t* frame = nullptr;  // the clock's frame count
    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { std::terminate(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : _h(h) {}
  Routine(Routine&& o) noexcept : _h(std::exchange(o._h, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      Reset();
      _h = std::exchange(o._h, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Reset(); }

  bool Valid() const { return static_cast<bool>(_h); }
  bool Done() const { return !_h || _h.done(); }
  Handle handle() const { return _h; }
  void Reset() {
    if (_h) _h.destroy();
    _h = {};
  }

 private:
  Handle _h;
};

namespace detail {
inline void SetWait(std::coroutine_handle<Routine::promise_type> h, RoutineWait w) {
  auto& p = h.promise();
  w.frame = p.frame ? *p.frame : 0;
  p.wait = std::move(w);
}
}  // namespace detail

// Resumes in the next frame's routine phase.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
    detail::SetWait(h, {RoutineWait::Kind::NextFrame, 0, 0, {}});
  }
  void await_resume() const noexcept {}
};

// Resumes after this frame has been drawn.
struct EndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
    detail::SetWait(h, {RoutineWait::Kind::EndOfFrame, 0, 0, {}});
  }
  void await_resume() const noexcept {}
};

// Resumes in the first frame whose game time has reached now + seconds.
struct Seconds {
  float seconds;
  explicit Seconds(float s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
    double now = h.promise().now ? *h.promise().now : 0;
    detail::SetWait(h, {RoutineWait::Kind::Seconds, now + seconds, 0, {}});
  }
  void await_resume() const noexcept {}
};

// Resumes in the first routine phase (from the next frame on) where pred() is true.
struct Until {
  std::function<bool()> pred;
  explicit Until(std::function<bool()> p) : pred(std::move(p)) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) {
    detail::SetWait(h, {RoutineWait::Kind::Until, 0, 0, std::move(pred)});
  }
  void await_resume() const noexcept {}
};

}  // namespace nz
