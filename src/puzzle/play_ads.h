#pragma once
// What the hint and the questionnaire ask of the advertising side: the rewarded video that pays
// for a hint, the banner, and the rectangles and trap of the questionnaire. By default these go
// to the game's ad managers; a test installs its own with SetPlayAds.
#include <functional>

namespace nz {

class Component;

class IPlayAds {
 public:
  virtual ~IPlayAds() = default;
  // A rewarded video; onReward runs once it has been watched to the end (not when it is
  // skipped). When none can be had the player is told so, and nothing is paid.
  virtual void ShowRewardedAd(Component& from, std::function<void()> onReward) = 0;
  virtual void HideBanner() = 0;
  virtual void ShowBanner() = 0;
  // What to do when the app comes back while a full-screen ad was up.
  virtual void SetResumeCallback(std::function<void()> onResume) = 0;
  // Hide every normal (trap) rectangle and ask its source for a fresh one.
  virtual void HideRectangle() = 0;
  virtual void HideTrapRectangle() = 0;
  // The weighted draw of a normal rectangle and its display at a view position (the
  // questionnaire's is 2); the draw of a trap rectangle and its display in the middle (false:
  // the drawn source has nothing loaded, and nothing is shown).
  virtual void ShowRectangle(int position) = 0;
  virtual bool ShowTrapRectangle() = 0;
};

// The installed implementation, or the game's ad managers.
IPlayAds& PlayAds();
void SetPlayAds(IPlayAds* ads);

}  // namespace nz
