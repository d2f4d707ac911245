#include "puzzle/play_ads.h"

#include "engine/log.h"

namespace nz {

namespace {

class NoAds : public IPlayAds {
 public:
  void SetRewardCallback(std::function<void()>) override {}
  void ShowRewardedAd() override { Log().info("MAX === no rewarded video in this build"); }
  void HideBanner() override {}
  void ShowBanner() override {}
  void SetResumeCallback(std::function<void()>) override {}
  void HideRectangle() override {}
  void HideTrapRectangle() override {}
  void ShowRectangle(int) override {}
  void ShowTrapRectangle() override {}
};

NoAds gNoAds;
IPlayAds* gAds = nullptr;

}  // namespace

IPlayAds& PlayAds() { return gAds ? *gAds : gNoAds; }
void SetPlayAds(IPlayAds* ads) { gAds = ads; }

}  // namespace nz
