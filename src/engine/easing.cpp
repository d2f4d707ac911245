/*
 * Turns a tween's progress into eased progress, and maps curves to their names and back. Evaluate
 * settles the exact ends first, then picks one formula per curve; the bounce and flash families go
 * through BounceOut and FlashWave, and nothing here keeps state between calls. The name table is
 * indexed by the enum's value, so the two must change together.
 */
#include "engine/easing.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace nz {

namespace {

constexpr float kPi = 3.14159265358979f;

// Four parabolas of the same steepness joined at 1/d, 2/d and 2.5/d; shifting t centres each later
// one on its own low point. At t = 0.5 the second applies: t becomes about -0.045 and the result
// is 0.0156 + 0.75 = 0.7656.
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
  // Outside 0 to 1 the power below could grow past full strength or, with a negative base, flip
  // sign between half-flashes.
  decay = std::clamp(decay, 0.f, 1.f);
  if (t <= 0) return 0;
  float u = t * flashes;
  // Rounding up makes a boundary belong to the half-flash that ends there: with 3 flashes at t =
  // 1, k is 3 and frac is 1, so the wave ends on 1 instead of starting a fourth.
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
  // With decay 0.5, 2 flashes, no shaping and t = 0.75, k is 2, the plain wave is 0.5 and the
  // result 0.25.
  float strength = decay > 0 ? std::pow(1 - decay, k - 1) : 1.f;
  return wave * strength;
}

}  // namespace

float Evaluate(Ease ease, float t, float overshoot, float period) {
  // Exact ends, so a finished tween sits exactly on its end value.
  if (t <= 0) return 0;
  // The flash curves must stay last in the enum for this test; they are left out because an even
  // count ends on 0.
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

namespace {
// In the order of the enum.
constexpr std::array<std::string_view, 26> kEaseNames = {
    "Linear",      "InSine",    "OutSine",    "InOutSine", "InQuad",     "OutQuad",    "InOutQuad",
    "InCubic",     "OutCubic",  "InOutCubic", "InQuart",   "OutQuart",   "InOutQuart", "InExpo",
    "OutExpo",     "InOutExpo", "InBack",     "OutBack",   "InOutBack",  "InBounce",   "OutBounce",
    "InOutBounce", "Flash",     "InFlash",    "OutFlash",  "InOutFlash",
};
// This catches a missing or extra name, not two names in the wrong order.
static_assert(kEaseNames.size() == static_cast<size_t>(Ease::InOutFlash) + 1);
}  // namespace

std::string_view EaseName(Ease ease) { return kEaseNames[static_cast<size_t>(ease)]; }

std::optional<Ease> EaseByName(std::string_view name) {
  for (size_t i = 0; i < kEaseNames.size(); ++i)
    if (kEaseNames[i] == name) return static_cast<Ease>(i);
  return std::nullopt;
}

}  // namespace nz
