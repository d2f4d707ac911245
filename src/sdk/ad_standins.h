#pragma once
// Stand-ins for the ad libraries that behave like a network: every load answers after a latency
// (0.5 s unless the scene says otherwise) and fills or fails with an error, as often as the run's
// fill rate says (--ad-fill, drawn from --seed). What is shown is drawn where a real ad would be,
// on top of the whole game, as a clearly labelled test creative that takes the taps on it:
//   - rectangles of 300 x 250 points (600 x 500 canvas units) at the bottom centre or the centre;
//   - the banner across the bottom (100 units high);
//   - full-screen ads as a panel over everything with a countdown and a close control. They end
//     by themselves when the countdown is over (a rewarded video pays then); the close control
//     ends them early without the reward. The platform may decide the ending instead (the
//     headless input script: "reward", "close" or "fail" = failed to display).
#include <memory>
#include <random>
#include <set>
#include <string>

#include "engine/component.h"
#include "sdk/ad_sdk.h"

namespace nz {
class Node;
class Text;
}  // namespace nz

namespace nz::sdk {

class RectangleStandIn;
class AdgStandIn;
class FullScreenStandIn;

// Creative sizes in canvas units (the canvas is 750 units wide: two units a point).
inline constexpr float kRectangleW = 600, kRectangleH = 500;
inline constexpr float kBannerH = 100;

// Error codes the stand-ins report.
inline constexpr int kNoFillCode = 204;
inline constexpr int kDisplayFailedCode = -23;
inline constexpr const char* kNoFillMessage = "No fill: no ad to show (code 3)";

// Which views are alive; outlives the host, so a view freed after it (or an answer arriving for a
// view freed before it) touches nothing that is gone.
struct AdRegistry {
  std::set<int> live;
  int next = 1;
  bool gone = false;  // the host (and the nodes it made) is going or gone
};

class AdNetworks : public Component, public IAdLibraries {
  NZ_COMPONENT(AdNetworks)
 public:
  AdNetworks();
  ~AdNetworks() override;

  // Scene settings: "latency", "interstitialSeconds", "rewardedSeconds", "closeAfter" (seconds).
  void LoadSettings(const nlohmann::json& s) override;
  void Awake() override;
  void Update() override;
  // An ad on screen counts down on its own; loads are timed calls, which the scene sees.
  bool MayRest() const override;
  void OnDestroy() override;

  std::unique_ptr<IRectangleView> CreateRectangleView(const std::string& unitId, AdSize size,
                                                      AdPosition position) override;
  IFullScreenAds& FullScreen() override;
  std::unique_ptr<IAdgBridge> CreateAdgBridge() override;

  float latency = 0.5f;
  float interstitialSeconds = 5.f;
  float rewardedSeconds = 6.f;
  float closeAfter = 1.f;  // a scripted "close" ends the ad this long after it appeared

  // ---- for the stand-ins
  // One fill draw at the run's fill rate.
  bool DrawFill();
  // The top-most node, where every ad view lives; brought in front of the game when asked.
  Node* Overlay(bool toFront);
  // How the platform wants the next full-screen ad to end ("" = as it plays).
  std::string TakeOutcome();
  bool NetworkReachable();
  // Calls fn after delay seconds if this component is still there.
  void After(const char* what, float delay, std::function<void()> fn);
  const std::shared_ptr<AdRegistry>& Registry() const { return _registry; }

 private:
  std::mt19937_64 _rng;
  std::unique_ptr<FullScreenStandIn> _fullScreen;
  Node* _overlay = nullptr;
  std::shared_ptr<AdRegistry> _registry = std::make_shared<AdRegistry>();
};

// A labelled box: the look every stand-in creative shares.
Node* BuildCreative(Node* parent, const std::string& name, float w, float h,
                    const std::string& network, const std::string& detail, uint32_t rgb);

}  // namespace nz::sdk
