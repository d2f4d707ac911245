#pragma once
// Easing curves: how a tween's progress bends between its start and its end.
#include <optional>
#include <string_view>

namespace nz {

// clang-format off
enum class Ease {
  Linear,
  InSine, OutSine, InOutSine,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart,
  InExpo, OutExpo, InOutExpo,
  InBack, OutBack, InOutBack,
  InBounce, OutBounce, InOutBounce,
  Flash, InFlash, OutFlash, InOutFlash,
};
// clang-format on
// Eased progress for t in [0,1]. overshoot: Back's overshoot, or Flash's number of flashes;
// period: Flash's decay (0 keeps full strength).
// Flash: a triangle wave of `overshoot` half-flashes (odd ones rise 0->1, even ones fall 1->0), so
// an odd count ends on 1 and an even count on 0; each half-flash reaches (1 - period)^(k-1) of the
// full swing. InFlash/OutFlash/InOutFlash shape each half-flash with a quadratic in/out.
float Evaluate(Ease ease, float t, float overshoot = 1.70158f, float period = 0.f);

// The one table of ease names the scene files use ("OutBack"): every curve by its enum name.
std::string_view EaseName(Ease ease);
// The curve of that name; nothing for a name no curve has.
std::optional<Ease> EaseByName(std::string_view name);

}  // namespace nz
