#pragma once
// What the hint and the questionnaire ask of the advertising side: the rewarded video that pays
// for a hint, the banner, and the rectangles and trap of the questionnaire. The ad side installs
// its implementation with SetPlayAds at start-up; without one (a build without ads) nothing is
// shown and a rewarded video is never ready.
#include <functional>

namespace nz {

class IPlayAds {
 public:
  virtual ~IPlayAds() = default;
  // Run once when the next rewarded video earns its reward (not when it is skipped).
  virtual void SetRewardCallback(std::function<void()> onReward) = 0;
  // Shows a rewarded video if one is ready; otherwise only logs.
  virtual void ShowRewardedAd() = 0;
  virtual void HideBanner() = 0;
  virtual void ShowBanner() = 0;
  // What to do when the app comes back while a full-screen ad was up.
  virtual void SetResumeCallback(std::function<void()> onResume) = 0;
  // Hide every normal (trap) rectangle and ask its source for a fresh one.
  virtual void HideRectangle() = 0;
  virtual void HideTrapRectangle() = 0;
  // The weighted draw of a normal rectangle and its display at a view position (the
  // questionnaire's is 2); the draw of a trap rectangle and its display in the middle.
  virtual void ShowRectangle(int position) = 0;
  virtual void ShowTrapRectangle() = 0;
};

// The installed implementation, or one that shows nothing.
IPlayAds& PlayAds();
void SetPlayAds(IPlayAds* ads);

}  // namespace nz
