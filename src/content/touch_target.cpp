#include "content/touch_target.h"

#include <algorithm>
#include <cmath>

namespace nz {

namespace {

struct Span {
  float lo, hi;
};

Span GrowSpan(Span r, Span pic, float unitsOnScreen) {
  if (!std::isfinite(unitsOnScreen) || unitsOnScreen <= 0.f) return r;
  const float need = kMinTouchTarget / unitsOnScreen;
  if (r.hi - r.lo >= need) return r;
  const float c = (r.lo + r.hi) * 0.5f;
  Span g{c - need * 0.5f, c + need * 0.5f};
  // A region by the edge keeps its fingertip by reaching further inward instead.
  if (g.lo < pic.lo) g = {pic.lo, pic.lo + need};
  if (g.hi > pic.hi) g = {pic.hi - need, pic.hi};
  g.lo = std::max(g.lo, pic.lo);
  g.hi = std::min(g.hi, pic.hi);
  // What the writer drew always counts, even where it lies off the picture.
  return {std::min(g.lo, r.lo), std::max(g.hi, r.hi)};
}

}  // namespace

Rect TouchTarget(Rect region, Rect picture, Vec2 unitsOnScreen) {
  if (!(region.w > 0.f && region.h > 0.f)) return region;
  Span x = GrowSpan({region.x, region.XMax()}, {picture.x, picture.XMax()}, unitsOnScreen.x);
  Span y = GrowSpan({region.y, region.YMax()}, {picture.y, picture.YMax()}, unitsOnScreen.y);
  return {x.lo, y.lo, x.hi - x.lo, y.hi - y.lo};
}

}  // namespace nz
