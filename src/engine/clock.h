#pragma once
// The run's one clock. The app steps it with real frame time; tests and headless runs step it by
// exactly 1/60 s a frame. Everything that waits reads this clock.
#include <cstdint>

namespace nz {

class Clock {
 public:
  static constexpr double kFixedStep = 1.0 / 60.0;
  // Waits compare against the clock with this slack, so 60 steps of 1/60 s reach 1 s.
  static constexpr double kEpsilon = 1e-7;

  double Time() const { return _time; }
  float DeltaTime() const { return _delta; }
  uint64_t FrameCount() const { return _frame; }
  const double* TimePtr() const { return &_time; }
  const uint64_t* FramePtr() const { return &_frame; }

  void Advance(double dt) {
    _time += dt;
    _delta = static_cast<float>(dt);
    ++_frame;
  }
  bool Reached(double t) const { return _time + kEpsilon >= t; }

 private:
  double _time = 0;
  float _delta = 0;
  uint64_t _frame = 0;
};

}  // namespace nz
