/*
 * Plays nested tweens and callbacks along one timeline. The building calls give each item a start
 * time and keep the list in the order of building, not of time. In play, Apply turns a loop's time
 * into a timeline position, MoveTo splits a forward step at the item starts and ends inside it,
 * and MoveForward brings the items up to each stop. _pos is the position reached; QuietInLoop
 * compares it with the loop's time to tell how long nothing will change.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/log.h"
#include "engine/tween.h"

namespace nz {

using detail::kTimeSlack;

// ---------------------------------------------------------------------------------------------
// Sequence

float Sequence::FullLength(const Tween& t) const {
  // A loop count below one counts as a single play. The delay is added once, not per loop: 0.5 s
  // of delay and three loops of 2 s give 6.5.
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
  // The length grows only when the item ends past it: 0.5 s placed at 1 in a 3 s sequence leaves
  // 3, placed at 2.8 it gives 3.3.
  _duration = std::max(_duration, start + _items.back().full);
}

Sequence& Sequence::Append(Tween& t) {
  if (!Accept(t)) return *this;
  // Taken before Place lengthens the sequence, so a following Join starts beside this tween: after
  // a 2 s Append at 0, a 3 s Join also starts at 0 and the next Append at 3.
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
  // A Join after an interval starts where the interval starts, not after it.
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
  // The ease works on the fraction of the loop done, which a sequence of no length does not have:
  // it would divide by zero.
  if (_ease != Ease::Linear && _duration > 0)
    pos = static_cast<double>(
              Evaluate(_ease, static_cast<float>(pos / _duration), _overshoot, _period)) *
          _duration;
  if (loopIndex != _loopSeen) {
    // A new loop: a restart winds everything back; a yoyo turns round where the last one ended.
    if (_loopSeen >= 0 && _loopType != LoopType::Yoyo) RewindItems();
    // Callbacks run only going forwards, so a yoyo's way back leaves them fired and the next
    // forward loop arms them again.
    if (!reversed)
      for (auto& it : _items) it.fired = false;
    _loopSeen = loopIndex;
  }
  MoveTo(pos);
}

double Sequence::QuietInLoop(double loopTime, bool reversed) const {
  // Winding back, or a bent timeline, moves its steps at other times than their own: no rest.
  if (reversed || _ease != Ease::Linear || _loopSeen < 0) return 0;
  const double pos = _pos;
  if (std::abs(pos - loopTime) > 1e-4) return 0;  // not where its own clock says: a step is due
  double q = std::numeric_limits<double>::infinity();
  for (const Item& it : _items) {
    if (!it.tween) {
      if (it.fired || !it.callback) continue;
      q = std::min(q, it.start - pos);
    } else if (!it.tween->_killed) {
      if (pos + kTimeSlack < it.start)
        q = std::min(q, it.start - pos);  // still to come
      else if (it.local < it.full && it.tween->Unseen() && !it.tween->_onUpdate)
        q = std::min(q, it.start + it.full - pos);  // under way out of view: its end matters
      else if (it.local < it.full || !it.tween->_complete)
        return 0;  // under way, or not yet closed
    }
    if (q <= kTimeSlack) return 0;
  }
  // The slack is taken off so that the rest ends just before the step: at 1.0 with the next item
  // starting at 1.5, a little under 0.5. With nothing left to do the result is infinite.
  return std::max(0.0, q - kTimeSlack);
}

void Sequence::MoveTo(double pos) {
  if (pos < _pos) {
    // Backwards (a yoyo): latest items first, so the earliest ones leave the final values.
    for (size_t i = _items.size(); i-- > 0 && !_killed;) {
      Item& it = _items[i];
      if (!it.tween || it.tween->_killed) continue;
      // An item from 1 to 3 stands at 0.5 when the sequence is wound back to 1.5, and at 0 from 1
      // downwards.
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
    // Going from 0 to 1 with items at 0 to 0.3 and 0.3 to 0.8, the stops are 0.3, 0.8 and 1. An
    // item starting right at _pos needs no stop: the next MoveForward picks it up.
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
  // Indexed, with the size read anew each turn, because a callback may add items and so reallocate
  // the list.
  for (size_t i = 0; i < _items.size(); ++i) {
    if (_killed) return;
    Item& it = _items[i];
    if (it.start > stop + kTimeSlack) continue;
    if (!it.tween) {
      if (!it.fired && it.callback) {
        it.fired = true;
        auto fn = it.callback;  // the callback may add to this sequence
        ++detail::TweenEffects();
        ++detail::TweenCallbacks();
        fn();
      }
      continue;
    }
    Tween* t = it.tween;
    if (t->_killed) continue;
    double target = std::min(stop - it.start, static_cast<double>(it.full));
    if (target >= it.full - kTimeSlack) target = it.full;
    // Besides real progress, a tween is visited once to start it, even at 0, and again at its end
    // until it is complete, which covers one of no length.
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
  // The next Apply then counts as the first and does not rewind the items a second time.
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
// Its handle

Sequence* SequenceHandle::Seq() const { return static_cast<Sequence*>(GetAlive()); }

// When the sequence or the step is gone nothing is added, but the handle still comes back, so a
// chain of calls can go on.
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

}  // namespace nz
