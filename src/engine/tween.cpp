#include "engine/tween.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <random>
#include <unordered_map>

#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/ui.h"

namespace nz {

namespace {

// Slack when comparing accumulated frame time with an end time, so 15 frames of 1/60 s finish a
// 0.25 s tween on the 15th frame whatever the rounding.
constexpr double kTimeSlack = 1e-6;
// A long frame over a very short loop closes at most this many loops one by one.
constexpr int kMaxLoopsPerStep = 1000;
constexpr float kPi = 3.14159265358979f;
// Dead tweens wait in the pool behind this many others before they are handed out again, so a
// reference kept a little too long does not reach a tween that already belongs to someone else.
constexpr size_t kPoolReserve = 64;

float BounceOut(float t) {
  constexpr float n = 7.5625f, d = 2.75f;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}

// Triangle wave of `flashes` half-flashes; shape bends each half-flash (0 none, 1 in, 2 out, 3
// both).
float FlashWave(float t, float flashes, float decay, int shape) {
  if (flashes <= 0) flashes = 1;
  decay = std::clamp(decay, 0.f, 1.f);
  if (t <= 0) return 0;
  float u = t * flashes;
  float k = std::ceil(u);  // 1-based half-flash
  float frac = u - (k - 1);
  switch (shape) {
    case 1:
      frac = frac * frac;
      break;
    case 2:
      frac = 1 - (1 - frac) * (1 - frac);
      break;
    case 3:
      frac = frac < 0.5f ? 2 * frac * frac : 1 - 2 * (1 - frac) * (1 - frac);
      break;
    default:
      break;
  }
  float wave = (static_cast<long>(k) % 2 == 1) ? frac : 1 - frac;
  float strength = decay > 0 ? std::pow(1 - decay, k - 1) : 1.f;
  return wave * strength;
}

Color operator+(Color a, Color b) { return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}; }
Color operator-(Color a, Color b) { return {a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a}; }
Color operator*(Color a, float s) { return {a.r * s, a.g * s, a.b * s, a.a * s}; }

enum PoolKind : uint8_t { kFloat, kVec2, kColor, kShake, kSequence, kKinds };

template <class T>
class PropTween final : public Tween {
 public:
  std::function<T()> get;
  std::function<void(T)> set;
  T to{}, from{}, end{};
  float duration = 0;

  float Duration() const override { return duration; }

 protected:
  void Startup() override {
    from = get ? get() : T{};
    end = _relative ? from + to : to;
  }
  void Apply(float loopTime, bool reversed, int loopIndex) override {
    float e = 1;  // no time to ease over: straight to the end value
    if (duration > 0) {
      float p = std::clamp(loopTime / duration, 0.f, 1.f);
      if (reversed) p = 1 - p;
      e = Evaluate(_ease, p, _overshoot, _period);
    }
    T delta = end - from;
    T base = from;
    if (_loopType == LoopType::Incremental) base = from + delta * static_cast<float>(loopIndex);
    if (set) set(base + delta * e);
  }
  void ResetForPool() override {
    Tween::ResetForPool();
    get = nullptr;
    set = nullptr;
    to = from = end = T{};
    duration = 0;
  }
};

class ShakeTween final : public Tween {
 public:
  std::function<Vec2()> get;
  std::function<void(Vec2)> set;
  float duration = 0;
  Vec2 strength;
  int vibrato = 10;
  float randomness = 90;
  bool snapping = false, fadeOut = true;
  std::mt19937_64* rng = nullptr;

  float Duration() const override { return duration; }

 protected:
  void Startup() override {
    from = get ? get() : Vec2{};
    // Swing points around the start; the last one is the start itself.
    int swings = std::max(2, static_cast<int>(std::lround(vibrato * duration)));
    float rand = std::clamp(randomness, 0.f, 180.f);
    _points.assign(1, Vec2{});
    std::uniform_real_distribution<float> full(0.f, 360.f), turn(-rand, rand);
    float angle = rng ? full(*rng) : 0.f;
    for (int i = 0; i < swings - 1; ++i) {
      if (i > 0) angle += 180.f + (rand > 0 && rng ? turn(*rng) : 0.f);
      float f = fadeOut ? 1.f - static_cast<float>(i) / static_cast<float>(swings - 1) : 1.f;
      float r = angle * kPi / 180.f;
      _points.push_back({std::cos(r) * strength.x * f, std::sin(r) * strength.y * f});
    }
    _points.push_back(Vec2{});
  }
  void Apply(float loopTime, bool reversed, int) override {
    float p = duration > 0 ? std::clamp(loopTime / duration, 0.f, 1.f) : 1.f;
    if (reversed) p = 1 - p;
    p = Evaluate(_ease, p, _overshoot, _period);
    size_t segs = _points.size() - 1;
    Vec2 off;
    if (segs > 0 && p < 1.f) {
      float u = std::clamp(p, 0.f, 1.f) * static_cast<float>(segs);
      size_t k = std::min(segs - 1, static_cast<size_t>(u));
      float frac = u - static_cast<float>(k);
      off = _points[k] + (_points[k + 1] - _points[k]) * frac;
    }
    Vec2 v = from + off;
    if (snapping) v = {std::round(v.x), std::round(v.y)};
    if (p >= 1.f) v = from;  // exactly back where it started
    if (set) set(v);
  }
  void ResetForPool() override {
    Tween::ResetForPool();
    get = nullptr;
    set = nullptr;
    duration = 0;
    strength = {};
    _points.clear();
  }

 private:
  Vec2 from;
  std::vector<Vec2> _points{Vec2{}};
};

}  // namespace

float Evaluate(Ease ease, float t, float overshoot, float period) {
  // Exact ends, so a finished tween sits exactly on its end value.
  if (t <= 0) return 0;
  if (t >= 1 && ease < Ease::Flash) return 1;
  t = std::min(t, 1.f);
  const float s = overshoot;
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InSine:
      return 1 - std::cos(t * kPi / 2);
    case Ease::OutSine:
      return std::sin(t * kPi / 2);
    case Ease::InOutSine:
      return -(std::cos(kPi * t) - 1) / 2;
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return 1 - (1 - t) * (1 - t);
    case Ease::InOutQuad:
      return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.f) / 2;
    case Ease::InCubic:
      return t * t * t;
    case Ease::OutCubic:
      return 1 - std::pow(1 - t, 3.f);
    case Ease::InOutCubic:
      return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.f) / 2;
    case Ease::InQuart:
      return t * t * t * t;
    case Ease::OutQuart:
      return 1 - std::pow(1 - t, 4.f);
    case Ease::InOutQuart:
      return t < 0.5f ? 8 * t * t * t * t : 1 - std::pow(-2 * t + 2, 4.f) / 2;
    case Ease::InExpo:
      return t <= 0 ? 0 : std::pow(2.f, 10 * t - 10);
    case Ease::OutExpo:
      return t >= 1 ? 1 : 1 - std::pow(2.f, -10 * t);
    case Ease::InOutExpo:
      if (t <= 0) return 0;
      if (t >= 1) return 1;
      return t < 0.5f ? std::pow(2.f, 20 * t - 10) / 2 : (2 - std::pow(2.f, -20 * t + 10)) / 2;
    case Ease::InBack:
      return (s + 1) * t * t * t - s * t * t;
    case Ease::OutBack: {
      float u = t - 1;
      return 1 + (s + 1) * u * u * u + s * u * u;
    }
    case Ease::InOutBack: {
      float s2 = s * 1.525f;
      return t < 0.5f ? (std::pow(2 * t, 2.f) * ((s2 + 1) * 2 * t - s2)) / 2
                      : (std::pow(2 * t - 2, 2.f) * ((s2 + 1) * (t * 2 - 2) + s2) + 2) / 2;
    }
    case Ease::InBounce:
      return 1 - BounceOut(1 - t);
    case Ease::OutBounce:
      return BounceOut(t);
    case Ease::InOutBounce:
      return t < 0.5f ? (1 - BounceOut(1 - 2 * t)) / 2 : (1 + BounceOut(2 * t - 1)) / 2;
    case Ease::Flash:
      return FlashWave(t, overshoot, period, 0);
    case Ease::InFlash:
      return FlashWave(t, overshoot, period, 1);
    case Ease::OutFlash:
      return FlashWave(t, overshoot, period, 2);
    case Ease::InOutFlash:
      return FlashWave(t, overshoot, period, 3);
  }
  return t;
}

// ---------------------------------------------------------------------------------------------
// Tween

Tween& Tween::SetEase(Ease e, float overshootOrFlashes, float period) {
  _ease = e;
  _overshoot = overshootOrFlashes;
  _period = period;
  return *this;
}

Tween& Tween::SetDelay(float seconds) {
  _delay = std::max(0.f, seconds);
  return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
  _loops = loops < 0 ? -1 : std::max(1, loops);
  _loopType = type;
  return *this;
}

Tween& Tween::SetRelative(bool relative) {
  _relative = relative;
  return *this;
}

Tween& Tween::SetTarget(const void* target) {
  if (_killed) return *this;  // dead (maybe already recycled): keep the manager's index right
  if (_owner) _owner->Retarget(this, _target, target);
  _target = target;
  return *this;
}

Tween& Tween::OnComplete(std::function<void()> fn) {
  _onComplete = std::move(fn);
  return *this;
}

Tween& Tween::OnStart(std::function<void()> fn) {
  _onStart = std::move(fn);
  return *this;
}

Tween& Tween::OnUpdate(std::function<void()> fn) {
  _onUpdate = std::move(fn);
  return *this;
}

Tween& Tween::SetAutoKill(bool autoKill) {
  _autoKill = autoKill;
  return *this;
}

Tween& Tween::SetUpdate(bool) { return *this; }

void Tween::Kill(bool complete) {
  if (_killed) return;
  if (complete && !_complete) Complete();
  if (_killed) return;  // its completion callback killed it
  _killed = true;
  OnKilled();
}

void Tween::Complete() {
  if (_killed || _complete || _busy) return;
  if (_loops >= 0) {
    Goto(static_cast<double>(_delay) + static_cast<double>(Duration()) * _loops);
    return;
  }
  // For ever: the end of the loop it is in.
  if (!_started) Goto(_delay);
  if (_killed || _complete) return;
  double d = Duration();
  double el = std::max(0.0, _local - _delay);
  int li = d > 0 ? static_cast<int>(std::floor(el / d)) : 0;
  _busy = true;
  Apply(static_cast<float>(d), _loopType == LoopType::Yoyo && li % 2 == 1, li);
  _busy = false;
  if (_killed) return;
  _complete = true;
  if (_onComplete) _onComplete();
  Finished();
}

float Tween::Advance(float dt) {
  if (_killed || _complete || _paused) return dt;
  return Goto(_local + dt);
}

float Tween::Goto(double t) {
  if (_killed || _busy) return 0;
  const double d = Duration();
  const bool forever = _loops < 0;
  const int loops = forever ? 1 : std::max(1, _loops);
  const double total = forever ? std::numeric_limits<double>::infinity() : d * loops;
  if (_complete) {
    // Only a sequence winding back (yoyo) brings a finished nested tween back to life.
    if (!_nested || t - _delay >= total - kTimeSlack) return 0;
    _complete = false;
  }
  _busy = true;
  const double prev = _local;
  const double prevEl = std::max(0.0, prev - _delay);
  _local = t;
  auto done = [&](float out) {
    _busy = false;
    return out;
  };
  auto loopReversed = [&](int li) { return _loopType == LoopType::Yoyo && li % 2 == 1; };

  if (t + kTimeSlack < _delay) {
    _delayElapsed = static_cast<float>(std::max(0.0, t));
    if (_started && t < prev) Apply(0, false, 0);  // wound back before its start
    return done(0);
  }
  _delayElapsed = _delay;
  if (!_started) {
    _started = true;
    Startup();
    if (_onStart) _onStart();
    if (_killed) return done(0);
  }
  double el = std::max(0.0, t - _delay);

  if (d <= 0) {
    Apply(0, false, 0);
    _elapsed = 0;
    if (_onUpdate) _onUpdate();
    if (forever || _killed) return done(0);
    _complete = true;
    _busy = false;
    if (_onComplete) _onComplete();
    Finished();
    return static_cast<float>(el);
  }

  // Close the loops passed over in this step, so a sequence finishes each one in order.
  auto closeLoops = [&](int upTo) {
    if (t <= prev) return;
    int from = static_cast<int>(std::floor(prevEl / d + kTimeSlack));
    if ((from + 1) * d <= prevEl + kTimeSlack) ++from;  // prev sat exactly on a boundary
    from = std::max(from, upTo - kMaxLoopsPerStep);
    for (int k = from; k < upTo && !_killed; ++k) Apply(static_cast<float>(d), loopReversed(k), k);
  };

  if (!forever && el >= total - kTimeSlack) {
    closeLoops(loops - 1);
    if (_killed) return done(0);
    Apply(static_cast<float>(d), loopReversed(loops - 1), loops - 1);
    _elapsed = static_cast<float>(total);
    if (_onUpdate && !_killed) _onUpdate();
    if (_killed) return done(0);
    _complete = true;
    _busy = false;
    if (_onComplete) _onComplete();
    Finished();
    return static_cast<float>(std::max(0.0, el - total));
  }
  int loop = static_cast<int>(std::floor(el / d));
  if ((loop + 1) * d <= el + kTimeSlack) ++loop;
  double lt = std::clamp(el - loop * d, 0.0, d);
  closeLoops(loop);
  if (_killed) return done(0);
  Apply(static_cast<float>(lt), loopReversed(loop), loop);
  _elapsed = static_cast<float>(el);
  if (_onUpdate && !_killed) _onUpdate();
  return done(0);
}

void Tween::Finished() {
  // A finished top-level tween is dead at once (the manager recycles it after the frame); one in
  // a sequence stays, as the sequence may wind it back.
  if (_nested || !_autoKill || _killed || !_complete) return;
  _killed = true;
  OnKilled();
}

void Tween::Rewind() {
  _local = 0;
  _elapsed = 0;
  _delayElapsed = 0;
  _complete = false;
  if (_started && !_killed) Apply(0, false, 0);
}

void Tween::ResetForPool() {
  _target = nullptr;
  _ease = Ease::OutQuad;
  _overshoot = 1.70158f;
  _period = 0;
  _delay = _delayElapsed = 0;
  _loops = 1;
  _loopType = LoopType::Restart;
  _relative = false;
  _autoKill = true;
  _started = _complete = _killed = _paused = false;
  _nested = false;
  _elapsed = 0;
  _local = 0;
  _busy = false;
  _onComplete = _onStart = _onUpdate = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Sequence

float Sequence::FullLength(const Tween& t) const {
  int loops = std::max(1, t._loops);
  return t._delay + t.Duration() * static_cast<float>(loops);
}

bool Sequence::Accept(Tween& t) {
  if (&t == this || t._nested || t._killed || t._started || t._owner != _owner) {
    Log().warn(
        "Sequence: a tween that is running, finished, nested or from another scene "
        "cannot join a sequence");
    return false;
  }
  if (t._loops < 0) {
    Log().warn("Sequence: a tween looping for ever plays once inside a sequence");
    t._loops = 1;
  }
  t._nested = true;
  t._local = 0;  // any delay it waited out on its own starts again inside the sequence
  return true;
}

void Sequence::Place(float start, Tween* t, std::function<void()> fn) {
  Item it;
  it.start = start;
  it.tween = t;
  it.callback = std::move(fn);
  it.full = t ? FullLength(*t) : 0;
  _items.push_back(std::move(it));
  _duration = std::max(_duration, start + _items.back().full);
}

Sequence& Sequence::Append(Tween& t) {
  if (!Accept(t)) return *this;
  _lastAppendStart = _duration;
  Place(_duration, &t, nullptr);
  return *this;
}

Sequence& Sequence::Join(Tween& t) {
  if (!Accept(t)) return *this;
  Place(_lastAppendStart, &t, nullptr);
  return *this;
}

Sequence& Sequence::Insert(float atTime, Tween& t) {
  if (!Accept(t)) return *this;
  Place(std::max(0.f, atTime), &t, nullptr);
  return *this;
}

Sequence& Sequence::Prepend(Tween& t) {
  if (!Accept(t)) return *this;
  float len = FullLength(t);
  for (auto& it : _items) it.start += len;
  _duration += len;
  _lastAppendStart += len;
  Item it;
  it.start = 0;
  it.tween = &t;
  it.full = len;
  _items.insert(_items.begin(), std::move(it));
  return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
  _lastAppendStart = _duration;
  _duration += std::max(0.f, seconds);
  return *this;
}

Sequence& Sequence::PrependInterval(float seconds) {
  seconds = std::max(0.f, seconds);
  for (auto& it : _items) it.start += seconds;
  _duration += seconds;
  _lastAppendStart += seconds;
  return *this;
}

Sequence& Sequence::AppendCallback(std::function<void()> fn) {
  _lastAppendStart = _duration;
  Place(_duration, nullptr, std::move(fn));
  return *this;
}

Sequence& Sequence::InsertCallback(float atTime, std::function<void()> fn) {
  Place(std::max(0.f, atTime), nullptr, std::move(fn));
  return *this;
}

void Sequence::Apply(float loopTime, bool reversed, int loopIndex) {
  double pos = reversed ? _duration - static_cast<double>(loopTime) : loopTime;
  if (_ease != Ease::Linear && _duration > 0)
    pos = static_cast<double>(
              Evaluate(_ease, static_cast<float>(pos / _duration), _overshoot, _period)) *
          _duration;
  if (loopIndex != _loopSeen) {
    // A new loop: a restart winds everything back; a yoyo turns round where the last one ended.
    if (_loopSeen >= 0 && _loopType != LoopType::Yoyo) RewindItems();
    if (!reversed)
      for (auto& it : _items) it.fired = false;
    _loopSeen = loopIndex;
  }
  MoveTo(pos);
}

void Sequence::MoveTo(double pos) {
  if (pos < _pos) {
    // Backwards (a yoyo): latest items first, so the earliest ones leave the final values.
    for (size_t i = _items.size(); i-- > 0 && !_killed;) {
      Item& it = _items[i];
      if (!it.tween || it.tween->_killed) continue;
      double target = std::clamp(pos - it.start, 0.0, static_cast<double>(it.full));
      if (target < it.local) {
        it.local = target;
        it.tween->Goto(target);
      }
    }
    _pos = pos;
    _position = static_cast<float>(pos);
    return;
  }
  // Forwards: stop at every start and end inside the step, so callbacks and nested tweens run in
  // the order of their times however long the frame. Most frames cross none: one stop, no list.
  std::vector<double> stops;
  for (auto& it : _items) {
    double s = it.start, e = it.start + it.full;
    if (s > _pos && s < pos) stops.push_back(s);
    if (e > _pos && e < pos) stops.push_back(e);
  }
  if (stops.empty()) {
    MoveForward(pos);
    if (_killed) return;
  } else {
    stops.push_back(pos);
    std::sort(stops.begin(), stops.end());
    stops.erase(std::unique(stops.begin(), stops.end()), stops.end());
    for (double stop : stops) {
      MoveForward(stop);
      if (_killed) return;
    }
  }
  _pos = pos;
  _position = static_cast<float>(pos);
}

void Sequence::MoveForward(double stop) {
  for (size_t i = 0; i < _items.size(); ++i) {
    if (_killed) return;
    Item& it = _items[i];
    if (it.start > stop + kTimeSlack) continue;
    if (!it.tween) {
      if (!it.fired && it.callback) {
        it.fired = true;
        auto fn = it.callback;  // the callback may add to this sequence
        fn();
      }
      continue;
    }
    Tween* t = it.tween;
    if (t->_killed) continue;
    double target = std::min(stop - it.start, static_cast<double>(it.full));
    if (target >= it.full - kTimeSlack) target = it.full;
    if (target > it.local || !t->_started || (target >= it.full && !t->_complete)) {
      it.local = target;
      t->Goto(target);
    }
  }
  _pos = stop;
}

void Sequence::RewindItems() {
  // Latest first, so each property ends on the start value of its earliest tween.
  for (size_t i = _items.size(); i-- > 0;) {
    Item& it = _items[i];
    it.local = 0;
    it.fired = false;
    if (it.tween && !it.tween->_killed) it.tween->Rewind();
  }
  _pos = 0;
  _position = 0;
}

void Sequence::Rewind() {
  RewindItems();
  _local = 0;
  _elapsed = 0;
  _delayElapsed = 0;
  _complete = false;
  _loopSeen = -1;
}

void Sequence::OnKilled() {
  for (auto& it : _items)
    if (it.tween) it.tween->Kill(false);
}

void Sequence::ResetForPool() {
  Tween::ResetForPool();
  _items.clear();
  _duration = 0;
  _lastAppendStart = 0;
  _position = 0;
  _pos = 0;
  _loopSeen = -1;
}

// ---------------------------------------------------------------------------------------------
// The pool

namespace detail {

struct TweenPool {
  std::vector<std::unique_ptr<Tween>> storage;
  std::vector<Tween*> active;  // top level, in creation order (nested ones drop out)
  std::deque<Tween*> free[kKinds];
  std::unordered_map<const void*, std::vector<Tween*>> byTarget;
  std::unordered_map<TweenId, Tween*> byId;
  std::mt19937_64 rng{12345};
  TweenId nextId = 1;
  bool updating = false;

  template <class T>
  T* Take(uint8_t kind, TweenManager* owner) {
    T* t = nullptr;
    if (free[kind].size() > kPoolReserve) {
      t = static_cast<T*>(free[kind].front());
      free[kind].pop_front();
      Unindex(t);
      static_cast<Tween*>(t)->ResetForPool();
    } else {
      auto p = std::make_unique<T>();
      t = p.get();
      storage.push_back(std::move(p));
    }
    t->_poolKind = kind;
    t->_owner = owner;
    t->_id = nextId++;
    byId[t->_id] = t;
    active.push_back(t);
    return t;
  }

  void Unindex(Tween* t) {
    if (!t->_target) return;
    auto it = byTarget.find(t->_target);
    if (it == byTarget.end()) return;
    auto& v = it->second;
    auto pos = std::find(v.begin(), v.end(), t);
    if (pos != v.end()) {
      *pos = v.back();
      v.pop_back();
    }
    if (v.empty()) byTarget.erase(it);
  }

  void Release(Tween* t) {
    if (t->_poolKind == kSequence)
      for (auto& it : static_cast<Sequence*>(t)->_items)
        if (it.tween) Release(it.tween);
    Unindex(t);
    byId.erase(t->_id);
    // Let go of what its callbacks hold, but a stale reference still reads as dead.
    bool complete = t->_complete;
    static_cast<Tween*>(t)->ResetForPool();
    t->_killed = true;
    t->_complete = complete;
    free[t->_poolKind].push_back(t);
  }

  // Drops dead and nested tweens from the active list, recycling the dead top-level ones.
  void Compact() {
    size_t w = 0;
    std::vector<Tween*> dead;
    for (Tween* t : active) {
      if (t->_complete && t->_autoKill && !t->_killed && !t->_nested) {
        t->_killed = true;
        t->OnKilled();
      }
      if (t->_nested) continue;  // its sequence owns it now
      if (t->_killed) {
        dead.push_back(t);
        continue;
      }
      active[w++] = t;
    }
    active.resize(w);
    // Only now: a dead sequence recycles nested tweens that may still have been listed above.
    for (Tween* t : dead) Release(t);
  }

  Tween* Find(TweenId id) const {
    auto it = byId.find(id);
    return it == byId.end() ? nullptr : it->second;
  }
};

// ---------------------------------------------------------------------------------------------
// Handles

TweenRef::TweenRef(Tween& t) : _id(t._id) {
  if (t._owner) _pool = t._owner->_impl;
}

Tween* TweenRef::Get() const {
  if (_id == 0) return nullptr;
  auto pool = _pool.lock();
  return pool ? pool->Find(_id) : nullptr;
}

Tween* TweenRef::GetAlive() const {
  Tween* t = Get();
  return t && !t->_killed ? t : nullptr;
}

bool TweenRef::Alive() const { return GetAlive() != nullptr; }

void TweenRef::Kill(bool complete) {
  if (Tween* t = GetAlive()) t->Kill(complete);
}

void TweenRef::Pause() {
  if (Tween* t = GetAlive()) t->Pause();
}

void TweenRef::Play() {
  if (Tween* t = GetAlive()) t->Play();
}

void TweenRef::Complete() {
  if (Tween* t = GetAlive()) t->Complete();
}

bool TweenRef::IsPlaying() const {
  Tween* t = GetAlive();
  return t && t->IsPlaying();
}

bool TweenRef::IsComplete() const {
  Tween* t = Get();
  return t && t->IsComplete();
}

float TweenRef::Duration() const {
  Tween* t = Get();
  return t ? t->Duration() : 0.f;
}

void TweenRef::Reset() {
  _pool.reset();
  _id = 0;
}

}  // namespace detail

Sequence* SequenceHandle::Seq() const { return static_cast<Sequence*>(GetAlive()); }

SequenceHandle& SequenceHandle::Append(const detail::TweenRef& step) {
  Sequence* s = Seq();
  Tween* t = step.Get();
  if (s && t) s->Append(*t);
  return *this;
}

SequenceHandle& SequenceHandle::Join(const detail::TweenRef& step) {
  Sequence* s = Seq();
  Tween* t = step.Get();
  if (s && t) s->Join(*t);
  return *this;
}

SequenceHandle& SequenceHandle::Insert(float atTime, const detail::TweenRef& step) {
  Sequence* s = Seq();
  Tween* t = step.Get();
  if (s && t) s->Insert(atTime, *t);
  return *this;
}

SequenceHandle& SequenceHandle::Prepend(const detail::TweenRef& step) {
  Sequence* s = Seq();
  Tween* t = step.Get();
  if (s && t) s->Prepend(*t);
  return *this;
}

SequenceHandle& SequenceHandle::AppendInterval(float seconds) {
  if (Sequence* s = Seq()) s->AppendInterval(seconds);
  return *this;
}

SequenceHandle& SequenceHandle::PrependInterval(float seconds) {
  if (Sequence* s = Seq()) s->PrependInterval(seconds);
  return *this;
}

SequenceHandle& SequenceHandle::AppendCallback(std::function<void()> fn) {
  if (Sequence* s = Seq()) s->AppendCallback(std::move(fn));
  return *this;
}

SequenceHandle& SequenceHandle::InsertCallback(float atTime, std::function<void()> fn) {
  if (Sequence* s = Seq()) s->InsertCallback(atTime, std::move(fn));
  return *this;
}

// ---------------------------------------------------------------------------------------------
// TweenManager

TweenManager::TweenManager() : _impl(std::make_shared<detail::TweenPool>()) {}

TweenManager::~TweenManager() = default;

void TweenManager::Retarget(Tween* t, const void* oldTarget, const void* newTarget) {
  if (oldTarget == newTarget) return;
  if (oldTarget) _impl->Unindex(t);
  if (newTarget) _impl->byTarget[newTarget].push_back(t);
}

namespace {
template <class T>
TweenHandle PropTo(detail::TweenPool& pool, TweenManager* owner, uint8_t kind,
                   std::function<T()> get, std::function<void(T)> set, T to, float duration) {
  auto* t = pool.Take<PropTween<T>>(kind, owner);
  t->get = std::move(get);
  t->set = std::move(set);
  t->to = to;
  t->duration = std::max(0.f, duration);
  return TweenHandle(*t);
}
}  // namespace

TweenHandle TweenManager::To(std::function<float()> get, std::function<void(float)> set, float to,
                             float duration) {
  return PropTo(*_impl, this, kFloat, std::move(get), std::move(set), to, duration);
}

TweenHandle TweenManager::To(std::function<Vec2()> get, std::function<void(Vec2)> set, Vec2 to,
                             float duration) {
  return PropTo(*_impl, this, kVec2, std::move(get), std::move(set), to, duration);
}

TweenHandle TweenManager::To(std::function<Color()> get, std::function<void(Color)> set, Color to,
                             float duration) {
  return PropTo(*_impl, this, kColor, std::move(get), std::move(set), to, duration);
}

TweenHandle TweenManager::Shake(std::function<Vec2()> get, std::function<void(Vec2)> set,
                                float duration, Vec2 strength, int vibrato, float randomness,
                                bool snapping, bool fadeOut) {
  auto* t = _impl->Take<ShakeTween>(kShake, this);
  t->get = std::move(get);
  t->set = std::move(set);
  t->duration = std::max(0.f, duration);
  t->strength = strength;
  t->vibrato = vibrato;
  t->randomness = randomness;
  t->snapping = snapping;
  t->fadeOut = fadeOut;
  t->rng = &_impl->rng;
  t->SetEase(Ease::Linear);
  return TweenHandle(*t);
}

SequenceHandle TweenManager::NewSequence() {
  auto* s = _impl->Take<Sequence>(kSequence, this);
  s->_manager = this;
  s->SetEase(Ease::Linear);
  return SequenceHandle(*s);
}

int TweenManager::Kill(const void* target, bool complete) {
  if (!target) return 0;
  auto it = _impl->byTarget.find(target);
  if (it == _impl->byTarget.end()) return 0;
  // Copy: completion callbacks may create or kill tweens of the same target.
  std::vector<Tween*> list = it->second;
  int n = 0;
  // Top-level first, so a sequence completed here still drives its own steps on this target.
  for (Tween* t : list) {
    if (t->_killed || t->_nested) continue;
    t->Kill(complete);
    ++n;
  }
  // Steps of other sequences: those carry on without them, and they never touch the target again.
  for (Tween* t : list) {
    if (t->_killed || !t->_nested) continue;
    t->_killed = true;
    t->OnKilled();
  }
  return n;
}

void TweenManager::KillAll() {
  for (Tween* t : _impl->active) {
    t->_killed = true;
    t->OnKilled();
  }
  if (!_impl->updating) _impl->Compact();
}

void TweenManager::Update(float dt) {
  if (_impl->updating) return;
  _impl->updating = true;
  // Tweens created during this pass (by callbacks) wait for the next frame.
  size_t n = _impl->active.size();
  for (size_t i = 0; i < n; ++i) {
    Tween* t = _impl->active[i];
    if (t->_killed || t->_nested || t->_paused || t->_complete) continue;
    t->Advance(dt);
  }
  _impl->updating = false;
  _impl->Compact();
}

size_t TweenManager::ActiveCount() const {
  size_t n = 0;
  for (Tween* t : _impl->active)
    if (!t->_killed && !t->_nested) ++n;
  return n;
}

bool TweenManager::AnyPlaying() const {
  for (Tween* t : _impl->active)
    if (!t->_nested && t->IsPlaying()) return true;
  return false;
}

int TweenManager::CountFor(const void* target) const {
  auto it = _impl->byTarget.find(target);
  if (it == _impl->byTarget.end()) return 0;
  int n = 0;
  for (Tween* t : it->second)
    if (!t->_killed && !t->_nested) ++n;
  return n;
}

void TweenManager::Seed(uint64_t seed) { _impl->rng.seed(seed); }

bool TweenManager::IsAlive(TweenId id) const {
  auto it = _impl->byId.find(id);
  return it != _impl->byId.end() && !it->second->_killed;
}

// ---------------------------------------------------------------------------------------------
// Node, graphic and canvas-group helpers

namespace tw {
namespace {

// Outside any scene there is no clock to run a tween by: it is not made, and the empty handle
// it gets back does nothing.
TweenManager* ManagerOf(const Node* n) {
  if (n && n->GetScene()) return &n->GetScene()->Tweens();
  Log().warn("tween on {} outside the scene: it will not run", n ? n->Name() : "a missing node");
  return nullptr;
}

TweenManager* ManagerOf(const Component* c) {
  if (c && c->GetScene()) return &c->GetScene()->Tweens();
  Log().warn("tween on {} outside the scene: it will not run",
             c ? c->ClassName() : "a missing component");
  return nullptr;
}

}  // namespace

TweenHandle LocalMove(Node* n, Vec2 to, float duration) {
  TweenManager* m = ManagerOf(n);
  if (!m) return {};
  return m
      ->To([n] { return n->LocalPosition(); }, [n](Vec2 v) { n->SetLocalPosition(v); }, to,
           duration)
      .SetTarget(n);
}

TweenHandle LocalMoveX(Node* n, float to, float duration) {
  TweenManager* m = ManagerOf(n);
  if (!m) return {};
  return m
      ->To(
          std::function<float()>([n] { return n->LocalPosition().x; }),
          [n](float x) {
            Vec2 p = n->LocalPosition();
            n->SetLocalPosition({x, p.y});
          },
          to, duration)
      .SetTarget(n);
}

TweenHandle LocalMoveY(Node* n, float to, float duration) {
  TweenManager* m = ManagerOf(n);
  if (!m) return {};
  return m
      ->To(
          std::function<float()>([n] { return n->LocalPosition().y; }),
          [n](float y) {
            Vec2 p = n->LocalPosition();
            n->SetLocalPosition({p.x, y});
          },
          to, duration)
      .SetTarget(n);
}

TweenHandle AnchorPos(Node* n, Vec2 to, float duration) {
  TweenManager* m = ManagerOf(n);
  if (!m) return {};
  return m
      ->To([n] { return n->anchoredPosition(); }, [n](Vec2 v) { n->SetAnchoredPosition(v); }, to,
           duration)
      .SetTarget(n);
}

TweenHandle AnchorPosX(Node* n, float to, float duration) {
  TweenManager* m = ManagerOf(n);
  if (!m) return {};
  return m
      ->To(
          std::function<float()>([n] { return n->anchoredPosition().x; }),
          [n](float x) {
            n->SetAnchoredPosition({x, n->anchoredPosition().y});
          },
          to, duration)
      .SetTarget(n);
}

TweenHandle AnchorPosY(Node* n, float to, float duration) {
  TweenManager* m = ManagerOf(n);
  if (!m) return {};
  return m
      ->To(
          std::function<float()>([n] { return n->anchoredPosition().y; }),
          [n](float y) {
            n->SetAnchoredPosition({n->anchoredPosition().x, y});
          },
          to, duration)
      .SetTarget(n);
}

TweenHandle Scale(Node* n, float to, float duration) { return Scale(n, Vec2{to, to}, duration); }

TweenHandle Scale(Node* n, Vec2 to, float duration) {
  TweenManager* m = ManagerOf(n);
  if (!m) return {};
  return m->To([n] { return n->localScale(); }, [n](Vec2 v) { n->SetLocalScale(v); }, to, duration)
      .SetTarget(n);
}

TweenHandle SizeDelta(Node* n, Vec2 to, float duration) {
  TweenManager* m = ManagerOf(n);
  if (!m) return {};
  return m->To([n] { return n->sizeDelta(); }, [n](Vec2 v) { n->SetSizeDelta(v); }, to, duration)
      .SetTarget(n);
}

TweenHandle Rotate(Node* n, float degrees, float duration) {
  TweenManager* m = ManagerOf(n);
  if (!m) return {};
  return m
      ->To(
          std::function<float()>([n] { return n->localRotation(); }),
          [n](float d) { n->SetLocalRotation(d); }, degrees, duration)
      .SetTarget(n);
}

TweenHandle Fade(Graphic* g, float alpha, float duration) {
  TweenManager* m = ManagerOf(g);
  if (!m) return {};
  return m
      ->To(
          std::function<float()>([g] { return g->Alpha(); }), [g](float a) { g->SetAlpha(a); },
          alpha, duration)
      .SetTarget(g);
}

TweenHandle Fade(CanvasGroup* g, float alpha, float duration) {
  TweenManager* m = ManagerOf(g);
  if (!m) return {};
  return m
      ->To(
          std::function<float()>([g] { return g->alpha; }), [g](float a) { g->SetAlpha(a); }, alpha,
          duration)
      .SetTarget(g);
}

TweenHandle ColorTo(Graphic* g, Color to, float duration) {
  TweenManager* m = ManagerOf(g);
  if (!m) return {};
  return m->To([g] { return g->color; }, [g](Color c) { g->SetColor(c); }, to, duration)
      .SetTarget(g);
}

TweenHandle FillAmount(Image* img, float to, float duration) {
  TweenManager* m = ManagerOf(img);
  if (!m) return {};
  return m
      ->To(
          std::function<float()>([img] { return img->fillAmount; }),
          [img](float f) {
            img->fillAmount = f;
            if (Scene* s = img->GetScene()) s->MarkDirty();
          },
          to, duration)
      .SetTarget(img);
}

TweenHandle ShakePosition(Node* n, float duration, float strength, int vibrato, float randomness,
                          bool snapping, bool fadeOut) {
  TweenManager* m = ManagerOf(n);
  if (!m) return {};
  return m
      ->Shake([n] { return n->LocalPosition(); }, [n](Vec2 v) { n->SetLocalPosition(v); }, duration,
              Vec2{strength, strength}, vibrato, randomness, snapping, fadeOut)
      .SetTarget(n);
}

SequenceHandle NewSequence(Node* owner) {
  TweenManager* m = ManagerOf(owner);
  if (!m) return {};
  return m->NewSequence().SetTarget(owner);
}

}  // namespace tw

}  // namespace nz
