#include "ads/ad_networks.h"

#include "ads/adg_rectangle_managers.h"
#include "ads/rectangle_managers.h"
#include "content/content.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "state/game_manager.h"

namespace nz::ads {

namespace {
template <class M>
IRectangleSource* Held() {
  return M::HeldInstance();
}
}  // namespace

const std::vector<Network>& Networks() {
  static const std::vector<Network> rows = {
      {"admob1", kRectAdmob1, false, "### Admob Setup Rectangle 1st GameManager",
       &Status::AdmobRatio1, &Status::TrapAdmobRatio1, &Held<RectangleManager>,
       &Held<TrapRectangleManager>},
      {"admob2", kRectAdmob2, false, "### Admob Setup Rectangle 2nd GameManager",
       &Status::AdmobRatio2, &Status::TrapAdmobRatio2, &Held<RectangleManager2nd>,
       &Held<TrapRectangleManager2nd>},
      {"admob3", kRectAdmob3, false, "### Admob Setup Rectangle 3rd GameManager",
       &Status::AdmobRatio3, &Status::TrapAdmobRatio3, &Held<RectangleManager3rd>,
       &Held<TrapRectangleManager3rd>},
      {"adg", kRectAdg, true, "### ADG Setup Rectangle GameManager", &Status::AdgRatio,
       &Status::TrapAdgRatio, &Held<AdgRectangleManager>, &Held<AdgTrapRectangleManager>},
  };
  return rows;
}

const Network& ForCode(int code) {
  const auto& rows = Networks();
  for (const Network& n : rows)
    if (n.code == code) return n;
  if (code != 0)
    for (const Network& n : rows)
      if (n.otherCodes) return n;
  return rows.front();
}

int RectangleChoiceFor(const std::vector<int64_t>& weights, int d) {
  const auto& rows = Networks();
  int code = rows.front().code;
  int64_t from = weights.empty() ? 0 : weights.front();
  for (size_t i = 1; i < weights.size() && i < rows.size(); ++i) {
    const int64_t to = from + weights[i];
    if (weights[i] != 0 && from <= d && d <= to) code = rows[i].code;
    from = to;
  }
  return code;
}

int RectangleChoiceFor(int64_t r1, int64_t r2, int64_t r3, int64_t g, int d) {
  return RectangleChoiceFor(std::vector<int64_t>{r1, r2, r3, g}, d);
}

int DrawRectangle(Scene* scene, const Status& status, bool trap) {
  Log().info("### Check Rectangle Ad Percent ###");
  const int d = (scene ? scene->RandomRange(0, 100) : 0) + 1;
  std::vector<int64_t> weights;
  for (const Network& n : Networks()) weights.push_back(status.*(trap ? n.trapWeight : n.weight));
  const int code = RectangleChoiceFor(weights, d);
  Log().info("### Show AD Num : {}", code);
  return code;
}

}  // namespace nz::ads
