/*
 * Keeps a table of ad networks in ascending code order and picks one for a rectangle ad by
 * weighted draw. DrawRectangle rolls d, collects each row's weight from the Status by network name
 * and returns a code, which ForCode can resolve to a row. Weights pair with rows by index, so
 * table order decides the ranges.
 */
#include "ads/ad_networks.h"

#include <algorithm>

#include "content/content.h"
#include "content/content_check.h"
#include "engine/log.h"
#include "engine/scene.h"

namespace nz::ads {

namespace {
std::vector<Network>& Rows() {
  static std::vector<Network> rows;
  return rows;
}
const Network& NoNetwork() {
  static const Network none;
  return none;
}
}  // namespace

bool RegisterNetwork(Network network) {
  auto& rows = Rows();
  for (const Network& n : rows)
    if (n.name == network.name || n.code == network.code) return false;
  // The checker then knows the name a story's map of weights may use.
  AddKnownRectangleNetwork(network.name);
  auto at = std::find_if(rows.begin(), rows.end(),
                         [&](const Network& n) { return n.code > network.code; });
  // Inserting can move rows, so a reference taken earlier from ForCode may dangle after a
  // registration.
  rows.insert(at, std::move(network));
  return true;
}

const std::vector<Network>& Networks() { return Rows(); }

const Network& ForCode(int code) {
  const auto& rows = Networks();
  if (rows.empty()) return NoNetwork();
  for (const Network& n : rows)
    if (n.code == code) return n;
  // An unknown nonzero code goes to the first row with otherCodes set; 0 skips this and falls to
  // the front row.
  if (code != 0)
    for (const Network& n : rows)
      if (n.otherCodes) return n;
  return rows.front();
}

int RectangleChoiceFor(const std::vector<int64_t>& weights, int d) {
  const auto& rows = Networks();
  if (rows.empty()) return 0;
  int code = rows.front().code;
  int64_t from = weights.empty() ? 0 : weights.front();
  // Both ends count and the later row wins a tie: weights {50, 30, 20} give d 1-49 to row 0, 50-79
  // to row 1, 80-100 to row 2. A d past the total keeps row 0.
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

int64_t WeightOf(const Status& status, const Network& network, bool trap) {
  auto it = status.RectangleWeights.find(network.name);
  if (it == status.RectangleWeights.end()) return 0;
  return trap ? it->second.Trap : it->second.Normal;
}

int RectangleChoiceFor(const Status& status, bool trap, int d) {
  std::vector<int64_t> weights;
  for (const Network& n : Networks()) weights.push_back(WeightOf(status, n, trap));
  return RectangleChoiceFor(weights, d);
}

int DrawRectangle(Scene* scene, const Status& status, bool trap) {
  Log().info("### Check Rectangle Ad Percent ###");
  // Without a scene, d is 1.
  const int d = (scene ? scene->RandomRange(0, 100) : 0) + 1;
  const int code = RectangleChoiceFor(status, trap, d);
  Log().info("### Show AD Num : {}", code);
  return code;
}

}  // namespace nz::ads
