#pragma once
// Tweens: timed changes of node properties with easing, delays, loops and completion callbacks,
// and sequences of them. The scene's TweenManager advances every running tween once a frame
// (after routines, before timed calls). A tween captures its start value when it actually starts
// (after its delay, or when its sequence reaches it). A tween whose target is killed (or whose
// node is destroyed) stops without touching it. A tween starts counting in the frame after the
// one it is made in, whoever makes it (a tap, a screen's update, a routine, a callback), so it
// ends its whole duration after that frame.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/easing.h"
#include "engine/math.h"

namespace nz {

class Node;
class Image;
class Text;
class CanvasGroup;
class Graphic;
class TweenManager;
class SequenceHandle;
namespace detail {
struct TweenPool;
class TweenRef;
}  // namespace detail

enum class LoopType { Restart, Yoyo, Incremental };

using TweenId = uint64_t;

namespace detail {
// Slack when comparing accumulated frame time with an end time, so 15 frames of 1/60 s finish a
// 0.25 s tween on the 15th frame whatever the rounding.
inline constexpr double kTimeSlack = 1e-6;
// Counts values written and callbacks run by any tween, so a frame in which every tween only
// waits (a delay, a sequence's interval) is known to have changed nothing on screen.
uint64_t& TweenEffects();
// Counts the callbacks among them.
uint64_t& TweenCallbacks();
}  // namespace detail

class Tween {
 public:
  virtual ~Tween() = default;
  Tween& SetEase(Ease e, float overshootOrFlashes = 1.70158f, float period = 0.f);
  Tween& SetDelay(float seconds);
  Tween& SetLoops(int loops, LoopType type = LoopType::Restart);  // -1: for ever
  Tween& SetRelative(bool relative = true);  // the end value is an offset from the start
  Tween& SetTarget(const void* target);
  Tween& OnComplete(std::function<void()> fn);
  Tween& OnStart(std::function<void()> fn);
  Tween& OnUpdate(std::function<void()> fn);
  Tween& SetAutoKill(bool autoKill);
  Tween& SetUpdate(bool ignoreTimeScale);  // accepted for readability; there is one clock
  // A slow change the eye follows only in steps this large (in the value's own units, the
  // largest of its parts): the frames until the value has moved that far from the one last
  // written may be left out where the window is at rest (QuietFor counts them), and the value
  // is written anew when the step is reached. Frames that are run still write every value, so
  // a stepped run (headless, a busy screen) is as before. 0: every change needs its frame.
  Tween& SetVisibleStep(float step);
  // The node whose look it changes (the makers of tw:: say). While that node is not active in
  // the hierarchy nothing it writes can be seen, so the window may sleep through it up to the
  // end of its loop; a later SetTarget forgets it (the target may outlive the node).
  Tween& ShowsOn(const Node* node);

  TweenId Id() const { return _id; }
  const void* Target() const { return _target; }
  // One loop's length, without the delay.
  virtual float Duration() const = 0;
  bool IsActive() const { return !_killed; }
  bool IsPlaying() const { return !_killed && !_paused && !_complete; }
  bool IsComplete() const { return _complete; }
  void Pause() { _paused = true; }
  void Play() { _paused = false; }
  // Stops it; with complete=true it first jumps to its end value and runs its callback.
  void Kill(bool complete = false);
  // Jumps to the end (all loops), running the completion callback. A tween looping for ever
  // jumps to the end of its current loop.
  void Complete();
  // Game seconds for which advancing it can write no value and run no callback: the rest of its
  // delay, or of a sequence's interval. Infinite when it never will again (paused, finished).
  double QuietFor() const;
  // Game code never keeps a Tween&: the manager recycles dead tweens. It holds a TweenHandle.

 protected:
  friend class TweenManager;
  friend class detail::TweenRef;
  friend struct detail::TweenPool;
  friend class Sequence;
  Tween() = default;
  // Advances by dt; returns the time it did not use (when it completed within dt).
  float Advance(float dt);
  // Applies the position inside one loop: elapsed in [0, Duration()], forward or reversed.
  virtual void Apply(float loopTime, bool reversed, int loopIndex) = 0;
  // The same, within a loop at loopTime: a moving value changes at once.
  virtual double QuietInLoop(double /*loopTime*/, bool /*reversed*/) const { return 0; }
  virtual void Startup() {}  // captures start values
  virtual void OnKilled() {}
  // Moves to local time t (delay included) and applies it, running start, update and completion
  // callbacks; returns the time past the end once complete.
  float Goto(double t);
  // Back to local time 0 (a sequence's restart loop); start values stay captured.
  virtual void Rewind();
  virtual void ResetForPool();
  void Finished();

  TweenId _id = 0;
  const void* _target = nullptr;
  Ease _ease = Ease::OutQuad;
  float _overshoot = 1.70158f, _period = 0.f;
  float _visibleStep = 0;
  const Node* _shownOn = nullptr;
  bool Unseen() const;  // its node is out of view
  float _delay = 0, _delayElapsed = 0;
  int _loops = 1;
  LoopType _loopType = LoopType::Restart;
  bool _relative = false;
  bool _autoKill = true;
  bool _started = false, _complete = false, _killed = false, _paused = false;
  bool _nested = false;     // owned by a sequence
  uint64_t _bornFrame = 0;  // the frame it was made in
  float _elapsed = 0;       // within all loops, after the delay
  std::function<void()> _onComplete, _onStart, _onUpdate;
  double _local = 0;   // time since it was started by its driver, delay included
  bool _busy = false;  // inside Goto: a callback cannot re-enter it
  uint8_t _poolKind = 0;
  TweenManager* _owner = nullptr;
};

// A timeline of tweens, intervals and callbacks. It drives its steps by its own position: a step
// captures its start value when the sequence reaches it, and one long frame runs every step and
// callback it crosses, in the order of their times. Steps are tweens just made (not yet running,
// not in another sequence), with their delay and loops set before they are added; a step looping
// for ever plays once. Callbacks run when the timeline passes them going forwards (again on each
// loop; not while a yoyo winds back). The sequence's ease (linear by default) bends its whole
// timeline.
class Sequence : public Tween {
 public:
  Sequence& Append(Tween& t);  // after everything placed so far
  // With the last tween, interval or callback appended (or the last joined one).
  Sequence& Join(Tween& t);
  Sequence& Insert(float atTime, Tween& t);
  Sequence& Prepend(Tween& t);
  Sequence& AppendInterval(float seconds);
  Sequence& PrependInterval(float seconds);
  Sequence& AppendCallback(std::function<void()> fn);
  Sequence& InsertCallback(float atTime, std::function<void()> fn);
  float Duration() const override { return _duration; }

 protected:
  void Apply(float loopTime, bool reversed, int loopIndex) override;
  double QuietInLoop(double loopTime, bool reversed) const override;
  void OnKilled() override;

 private:
  friend class TweenManager;
  friend struct detail::TweenPool;
  struct Item {
    float start = 0;
    Tween* tween = nullptr;          // owned by the manager's pool, flagged nested
    std::function<void()> callback;  // for callback items
    bool fired = false;
    float full = 0;    // the nested tween's delay plus all its loops
    double local = 0;  // how far the sequence has driven it
  };
  void MoveTo(double pos);
  void MoveForward(double stop);
  void RewindItems();
  void Rewind() override;
  void ResetForPool() override;
  float FullLength(const Tween& t) const;
  bool Accept(Tween& t);
  void Place(float start, Tween* t, std::function<void()> fn);
  std::vector<Item> _items;
  float _duration = 0;
  float _lastAppendStart = 0;
  float _position = 0;  // last applied position within the loop
  double _pos = 0;      // the same, without rounding
  int _loopSeen = -1;
  TweenManager* _manager = nullptr;
};

// Handles: how game code holds a tween or a sequence across frames. A handle names its tween by
// manager and id, so it never reaches a recycled tween, and it is safe to keep after the tween
// ends or after the manager (the scene) is gone: it then does nothing and reports not alive.
// The setters chain like the tween's own and do nothing on a dead tween.
namespace detail {
class TweenRef {
 public:
  // Not killed and not finished (a finished tween without auto-kill stays alive).
  bool Alive() const;
  void Kill(bool complete = false);
  void Pause();
  void Play();
  // Jumps to the end, running the completion callback (see Tween::Complete).
  void Complete();
  bool IsActive() const { return Alive(); }
  bool IsPlaying() const;
  bool IsComplete() const;
  float Duration() const;  // 0 once it is gone
  TweenId Id() const { return _id; }
  // Lets go of the tween (it carries on).
  void Reset();

 protected:
  friend class ::nz::TweenManager;
  TweenRef() = default;
  explicit TweenRef(Tween& t);
  // The tween while it is still the manager's (dead ones until recycled), else null.
  Tween* Get() const;
  Tween* GetAlive() const;
  std::weak_ptr<TweenPool> _pool;
  TweenId _id = 0;

  template <class Self>
  friend class TweenOptions;
  friend class ::nz::SequenceHandle;
};

template <class Self>
class TweenOptions : public TweenRef {
 public:
  Self& SetEase(Ease e, float overshootOrFlashes = 1.70158f, float period = 0.f) {
    if (Tween* t = GetAlive()) t->SetEase(e, overshootOrFlashes, period);
    return self();
  }
  Self& SetDelay(float seconds) {
    if (Tween* t = GetAlive()) t->SetDelay(seconds);
    return self();
  }
  Self& SetLoops(int loops, LoopType type = LoopType::Restart) {
    if (Tween* t = GetAlive()) t->SetLoops(loops, type);
    return self();
  }
  Self& SetRelative(bool relative = true) {
    if (Tween* t = GetAlive()) t->SetRelative(relative);
    return self();
  }
  Self& SetTarget(const void* target) {
    if (Tween* t = GetAlive()) t->SetTarget(target);
    return self();
  }
  Self& OnComplete(std::function<void()> fn) {
    if (Tween* t = GetAlive()) t->OnComplete(std::move(fn));
    return self();
  }
  Self& OnStart(std::function<void()> fn) {
    if (Tween* t = GetAlive()) t->OnStart(std::move(fn));
    return self();
  }
  Self& OnUpdate(std::function<void()> fn) {
    if (Tween* t = GetAlive()) t->OnUpdate(std::move(fn));
    return self();
  }
  Self& SetAutoKill(bool autoKill) {
    if (Tween* t = GetAlive()) t->SetAutoKill(autoKill);
    return self();
  }
  Self& SetUpdate(bool ignoreTimeScale) {
    if (Tween* t = GetAlive()) t->SetUpdate(ignoreTimeScale);
    return self();
  }
  Self& SetVisibleStep(float step) {
    if (Tween* t = GetAlive()) t->SetVisibleStep(step);
    return self();
  }
  Self& ShowsOn(const Node* node) {
    if (Tween* t = GetAlive()) t->ShowsOn(node);
    return self();
  }

 protected:
  TweenOptions() = default;
  explicit TweenOptions(Tween& t) : TweenRef(t) {}

 private:
  Self& self() { return static_cast<Self&>(*this); }
};
}  // namespace detail

class TweenHandle final : public detail::TweenOptions<TweenHandle> {
 public:
  TweenHandle() = default;
  explicit TweenHandle(Tween& t) : TweenOptions(t) {}
  // Any handle, a sequence's included, held as a plain tween.
  TweenHandle(const detail::TweenRef& other) { static_cast<detail::TweenRef&>(*this) = other; }
};

class SequenceHandle final : public detail::TweenOptions<SequenceHandle> {
 public:
  SequenceHandle() = default;
  explicit SequenceHandle(Sequence& s) : TweenOptions(s) {}
  // A step that is gone (or made outside the scene) is left out.
  SequenceHandle& Append(const detail::TweenRef& step);
  SequenceHandle& Join(const detail::TweenRef& step);
  SequenceHandle& Insert(float atTime, const detail::TweenRef& step);
  SequenceHandle& Prepend(const detail::TweenRef& step);
  SequenceHandle& AppendInterval(float seconds);
  SequenceHandle& PrependInterval(float seconds);
  SequenceHandle& AppendCallback(std::function<void()> fn);
  SequenceHandle& InsertCallback(float atTime, std::function<void()> fn);

 private:
  Sequence* Seq() const;
};

class TweenManager {
 public:
  TweenManager();
  ~TweenManager();

  // A float property through a getter and setter.
  TweenHandle To(std::function<float()> get, std::function<void(float)> set, float to,
                 float duration);
  TweenHandle To(std::function<Vec2()> get, std::function<void(Vec2)> set, Vec2 to, float duration);
  TweenHandle To(std::function<Color()> get, std::function<void(Color)> set, Color to,
                 float duration);
  // Shakes a Vec2 property around its start value; it ends back on the start value. vibrato:
  // swings per second (at least two in all); randomness: how far, in degrees (0..180), each
  // swing turns away from straight back; fadeOut: the swings shrink to nothing by the end.
  TweenHandle Shake(std::function<Vec2()> get, std::function<void(Vec2)> set, float duration,
                    Vec2 strength, int vibrato = 10, float randomness = 90, bool snapping = false,
                    bool fadeOut = true);
  SequenceHandle NewSequence();

  // Kills every tween (top level) whose target is target. Returns how many. Steps with this target
  // inside other sequences stop too (uncounted, never completed); their sequences carry on.
  int Kill(const void* target, bool complete = false);
  void KillAll();
  // Advances every tween; completion callbacks run from here.
  void Update(float dt);
  size_t ActiveCount() const;
  bool AnyPlaying() const;
  // Whether the last Update wrote a value or ran a callback (a tween that only waited did not).
  bool ChangedLastUpdate() const { return _changed; }
  // Whether it ran a start, update or completion callback (which may change anything).
  bool CalledBackLastUpdate() const { return _calledBack; }
  // Game seconds for which no tween can change anything (see Tween::QuietFor); infinite with
  // none waiting.
  double QuietFor() const;
  // Tweens (top level) with this target still alive.
  int CountFor(const void* target) const;
  // The frame counter to read (the scene's clock): a tween made in a frame takes its first step
  // in the next. Without one, every tween made before a pass takes a step in it.
  void CountFramesBy(const uint64_t* frame);
  // Seed for shake randomness (the run's --seed).
  void Seed(uint64_t seed);
  // Whether the tween with this id is still alive (not killed, not completed and recycled).
  bool IsAlive(TweenId id) const;

 private:
  // Shared with nothing: handles only watch it, so they know when it is gone.
  std::shared_ptr<detail::TweenPool> _impl;
  bool _changed = false;
  bool _calledBack = false;
  friend class Sequence;
  friend class Tween;
  friend class detail::TweenRef;
  void Retarget(Tween* t, const void* oldTarget, const void* newTarget);
};

// Tweens of the usual node, graphic and canvas-group properties. Their target is the node,
// graphic or group, so Kill(node) stops a node's moves and Kill(image) an image's fades.
namespace tw {
TweenHandle LocalMove(Node* n, Vec2 to, float duration);
TweenHandle LocalMoveX(Node* n, float to, float duration);
TweenHandle LocalMoveY(Node* n, float to, float duration);
TweenHandle AnchorPos(Node* n, Vec2 to, float duration);
TweenHandle AnchorPosX(Node* n, float to, float duration);
TweenHandle AnchorPosY(Node* n, float to, float duration);
TweenHandle Scale(Node* n, float to, float duration);
TweenHandle Scale(Node* n, Vec2 to, float duration);
TweenHandle SizeDelta(Node* n, Vec2 to, float duration);
TweenHandle Rotate(Node* n, float degrees, float duration);
TweenHandle Fade(Graphic* g, float alpha, float duration);  // Image, Text, or any graphic
TweenHandle Fade(CanvasGroup* g, float alpha, float duration);
TweenHandle ColorTo(Graphic* g, Color to, float duration);
TweenHandle FillAmount(Image* img, float to, float duration);
TweenHandle ShakePosition(Node* n, float duration, float strength, int vibrato = 10,
                          float randomness = 90, bool snapping = false, bool fadeOut = true);
SequenceHandle NewSequence(Node* owner);  // a sequence whose target is owner
}  // namespace tw

}  // namespace nz
