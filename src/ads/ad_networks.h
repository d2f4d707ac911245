#pragma once
// The registry of rectangle networks the placement rules draw from. Each network's manager file
// registers it (NZ_REGISTER_AD_NETWORK): its name, which is also the name its weights have in the
// content's map of weights and its slot in the trace; its choice code; its normal and trap views.
// The draw, the set-up once the content has arrived, the hides, the show of a choice code and the
// cover under a dialog all go through the registry, so the rules and the game manager name no
// network.
#include <cstdint>
#include <string>
#include <vector>

namespace nz {

class Scene;
struct Status;

namespace ads {

// What the rules ask of one network's view, normal or trap.
class IRectangleSource {
 public:
  virtual ~IRectangleSource() = default;
  virtual void Setup() = 0;
  // An ad has arrived that a show would bring up.
  virtual bool HasAd() const = 0;
  // position: which of the first slot's views (RectanglePosition); the others have one view.
  virtual void Show(int position) = 0;
  // Hidden, and a fresh ad asked for.
  virtual void HideAndReload() = 0;
  // Out of sight under a dialog and back, without a reload.
  virtual void Conceal(bool concealed) = 0;
};

struct Network {
  std::string name;         // "admob1" ...: its weights' name in the content, its trace slot
  int32_t code = 0;         // the draw's choice code, stored in the ad counters
  bool otherCodes = false;  // takes any non-zero code no network claims
  std::string setupLog;     // written when its views are set up once the content has arrived
  IRectangleSource* (*normal)() = nullptr;  // the scene's manager, or nullptr without one
  IRectangleSource* (*trap)() = nullptr;
};

// The scene's manager M as a network's view (for Network::normal and ::trap).
template <class M>
IRectangleSource* HeldSource() {
  return M::HeldInstance();
}

// Adds a network; the registry keeps them in the order of their codes, which is the draw's
// order. Refused (false) for a name or code already registered.
bool RegisterNetwork(Network network);
const std::vector<Network>& Networks();
// The network of a choice code: its own, else (non-zero) the one taking other codes, else the
// first.
const Network& ForCode(int code);

// The draw for d in 1..100 over weights in the registry's order: the first network by default;
// each later one with a weight takes the draws from the sum before it to that sum plus its
// weight (both ends, a later network winning a shared end). The first network's own weight is
// never tested, so what the weights leave of 1..100 goes to it.
int RectangleChoiceFor(const std::vector<int64_t>& weights, int d);
// The first four networks' weights (today's content: slot 1, 2, 3, the second network).
int RectangleChoiceFor(int64_t r1, int64_t r2, int64_t r3, int64_t g, int d);
// The draw for d over the content's map of weights, normal or trap; a network the map leaves
// out weighs 0.
int RectangleChoiceFor(const Status& status, bool trap, int d);
// A network's normal or trap weight in the content (0 when the map has none).
int64_t WeightOf(const Status& status, const Network& network, bool trap);
// One draw from the scene's random source with the content's normal or trap weights; logs it.
int DrawRectangle(Scene* scene, const Status& status, bool trap);

}  // namespace ads
}  // namespace nz

// Registers a network from its manager's file, as the program starts.
#define NZ_REGISTER_AD_NETWORK(Id, ...)                   \
  [[maybe_unused]] static const bool nz_ad_network_##Id = \
      ::nz::ads::RegisterNetwork(::nz::ads::Network{__VA_ARGS__})
