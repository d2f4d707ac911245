#include "engine/tween.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <random>
#include <unordered_map>

#include "engine/clock.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/ui.h"

namespace nz {

uint64_t& detail::TweenEffects() {
  static uint64_t effects = 0;
  return effects;
}

uint64_t& detail::TweenCallbacks() {
  static uint64_t calls = 0;
  return calls;
}

namespace {

using detail::kTimeSlack;

// A user's function run by a tween, counted as something that may have changed the screen.
template <class F>
void RunCallback(F& fn) {
  ++detail::TweenEffects();
  ++detail::TweenCallbacks();
  fn();
}
// The loop a time after the delay falls in (of length d > 0): a time on a boundary, within the
// slack, starts the next one.
int LoopAt(double el, double d) {
  int loop = static_cast<int>(std::floor(el / d));
  if ((loop + 1) * d <= el + kTimeSlack) ++loop;
  return loop;
}
// A long frame over a very short loop closes at most this many loops one by one.
constexpr int kMaxLoopsPerStep = 1000;
constexpr float kPi = 3.14159265358979f;
// Dead tweens wait in the pool behind this many others before they are handed out again, so a
// reference kept a little too long does not reach a tween that already belongs to someone else.
constexpr size_t kPoolReserve = 64;

Color operator+(Color a, Color b) { return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}; }
Color operator-(Color a, Color b) { return {a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a}; }
Color operator*(Color a, float s) { return {a.r * s, a.g * s, a.b * s, a.a * s}; }
// How far a change of value goes, for a visible step: its largest part.
float Reach(float v) { return std::abs(v); }
float Reach(Vec2 v) { return std::max(std::abs(v.x), std::abs(v.y)); }
float Reach(Color c) {
  return std::max({std::abs(c.r), std::abs(c.g), std::abs(c.b), std::abs(c.a)});
}
// A visible step is looked for this many frames ahead at most; past that the tween is looked
// at again then (a long, slow tween costs a wake every few seconds, not a search of its length).
constexpr int kStepSearchFrames = 240;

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
    ++detail::TweenEffects();
    if (set) set(base + delta * e);
  }
  double QuietInLoop(double loopTime, bool reversed) const override {
    if (_visibleStep <= 0 || duration <= 0) return 0;
    const float reach = Reach(end - from);
    if (reach <= 0) return std::numeric_limits<double>::infinity();  // it never moves
    auto eased = [&](double t) {
      float p = std::clamp(static_cast<float>(t / duration), 0.f, 1.f);
      return Evaluate(_ease, reversed ? 1 - p : p, _overshoot, _period);
    };
    // Frame by frame of the fixed step, the first one that carries the value a whole step from
    // where it stands now (the loop's own end bounds this in QuietFor).
    const float need = _visibleStep / reach - 1e-6f;
    const float now = eased(loopTime);
    const double f = Clock::kFixedStep;
    for (int k = 1; k <= kStepSearchFrames; ++k) {
      if (loopTime + k * f >= duration) return duration - loopTime;
      if (std::abs(eased(loopTime + k * f) - now) >= need) return k * f;
    }
    return kStepSearchFrames * f;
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
    ++detail::TweenEffects();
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
  _shownOn = nullptr;  // the new target may outlive the node: it is killed with the target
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

Tween& Tween::SetVisibleStep(float step) {
  _visibleStep = std::max(0.f, step);
  return *this;
}

Tween& Tween::ShowsOn(const Node* node) {
  if (!_killed) _shownOn = node;
  return *this;
}

bool Tween::Unseen() const { return _shownOn && !_shownOn->ActiveInHierarchy(); }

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
  if (_onComplete) RunCallback(_onComplete);
  Finished();
}

double Tween::QuietFor() const {
  constexpr double kNever = std::numeric_limits<double>::infinity();
  if (_killed || _complete || _paused) return kNever;
  if (!_started) return std::max(0.0, _delay - _local - kTimeSlack);  // it starts then
  if (_onUpdate) return 0;  // told of every step
  const double d = Duration();
  if (d <= 0) return 0;
  // The loop it is in, found as a step finds it; the loop's end changes things in any case (a
  // restart winds back, the last loop completes).
  const double el = std::max(0.0, _local - _delay);
  int loop = LoopAt(el, d);
  const double lt = std::clamp(el - loop * d, 0.0, d);
  const bool reversed = _loopType == LoopType::Yoyo && loop % 2 == 1;
  // Out of view, only the loop's end can matter (it may complete and call back).
  if (Unseen()) return std::max(0.0, d - lt - kTimeSlack);
  return std::max(0.0, std::min(QuietInLoop(lt, reversed), d - lt - kTimeSlack));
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
    if (_onStart) RunCallback(_onStart);
    if (_killed) return done(0);
  }
  double el = std::max(0.0, t - _delay);

  if (d <= 0) {
    Apply(0, false, 0);
    _elapsed = 0;
    if (_onUpdate) RunCallback(_onUpdate);
    if (forever || _killed) return done(0);
    _complete = true;
    _busy = false;
    if (_onComplete) RunCallback(_onComplete);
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
    if (_onUpdate && !_killed) RunCallback(_onUpdate);
    if (_killed) return done(0);
    _complete = true;
    _busy = false;
    if (_onComplete) RunCallback(_onComplete);
    Finished();
    return static_cast<float>(std::max(0.0, el - total));
  }
  int loop = LoopAt(el, d);
  double lt = std::clamp(el - loop * d, 0.0, d);
  closeLoops(loop);
  if (_killed) return done(0);
  Apply(static_cast<float>(lt), loopReversed(loop), loop);
  _elapsed = static_cast<float>(el);
  if (_onUpdate && !_killed) RunCallback(_onUpdate);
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
  _visibleStep = 0;
  _shownOn = nullptr;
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
  const uint64_t* frame = nullptr;  // the scene clock's frame count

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
    t->_bornFrame = frame ? *frame : 0;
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
  const uint64_t effectsBefore = detail::TweenEffects();
  const uint64_t callsBefore = detail::TweenCallbacks();
  // Tweens made in this frame (before the pass or by its callbacks) wait for the next one.
  const uint64_t* frame = _impl->frame;
  size_t n = _impl->active.size();
  for (size_t i = 0; i < n; ++i) {
    Tween* t = _impl->active[i];
    if (t->_killed || t->_nested || t->_paused || t->_complete) continue;
    if (frame && t->_bornFrame == *frame) continue;
    t->Advance(dt);
  }
  _impl->updating = false;
  _impl->Compact();
  _changed = detail::TweenEffects() != effectsBefore;
  _calledBack = detail::TweenCallbacks() != callsBefore;
}

double TweenManager::QuietFor() const {
  double q = std::numeric_limits<double>::infinity();
  for (const Tween* t : _impl->active) {
    if (t->_killed || t->_nested) continue;
    q = std::min(q, t->QuietFor());
    if (q <= 0) break;
  }
  return q;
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

void TweenManager::CountFramesBy(const uint64_t* frame) { _impl->frame = frame; }

void TweenManager::Seed(uint64_t seed) { _impl->rng.seed(seed); }

bool TweenManager::IsAlive(TweenId id) const {
  auto it = _impl->byId.find(id);
  return it != _impl->byId.end() && !it->second->_killed;
}

}  // namespace nz
