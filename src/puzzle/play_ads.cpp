/*
 * Answers the ad requests made through PlayAds(), either with an installed implementation or with
 * one static object that forwards them to the ad rules, the game manager and the ad manager.
 * Callers get a reference in both cases and need no null check.
 */
#include "puzzle/play_ads.h"

#include "ads/ad_policy.h"
#include "ads/max_ad_manager.h"
#include "ads/rectangle_managers.h"
#include "state/game_manager.h"

namespace nz {

namespace {

// The game's own ad managers; any of them may be missing from a scene, which then shows nothing.
class GameAds : public IPlayAds {
 public:
  void ShowRewardedAd(Component& from, std::function<void()> onReward) override {
    ads::ShowRewardedFor(from, std::move(onReward), false);
  }
  void HideBanner() override { ads::HideBanner(); }
  void ShowBanner() override {
    if (GameManager* gm = GameManager::HeldInstance()) gm->ShowBanner();
  }
  void SetResumeCallback(std::function<void()> onResume) override {
    if (MaxAdManager* max = MaxAdManager::HeldInstance()) max->ResumeCallback = std::move(onResume);
  }
  void HideRectangle() override {
    if (GameManager* gm = GameManager::HeldInstance()) gm->HideRectangle();
  }
  void HideTrapRectangle() override {
    if (GameManager* gm = GameManager::HeldInstance()) gm->HideTrapRectangle();
  }
  void ShowRectangle(int position) override {
    // The number is cast without a range check, so callers must pass a value of RectanglePosition.
    ads::RectangleRule(static_cast<RectanglePosition>(position));
  }
  bool ShowTrapRectangle() override { return ads::TrapRule(); }
};

GameAds gGameAds;
IPlayAds* gAds = nullptr;

}  // namespace

IPlayAds& PlayAds() { return gAds ? *gAds : gGameAds; }
// The object is not owned: it must outlive its installation. Passing null brings the default back.
void SetPlayAds(IPlayAds* ads) { gAds = ads; }

}  // namespace nz
