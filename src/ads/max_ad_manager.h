#pragma once
// The full-screen and banner network: keeps one interstitial and one rewarded video loaded at all
// times, retries failed loads, pauses the music while a full-screen ad plays, pays the screen
// that asked for a video, and sends an ending screen on after the interstitial it asked for.
#include <functional>
#include <string>

#include "engine/component.h"
#include "engine/scheduler.h"
#include "sdk/ad_sdk.h"
#include "ui/singleton.h"

namespace nz {

// A screen that continues once the interstitial it asked for is over (the ending screens).
class IAfterInterstitial {
 public:
  virtual ~IAfterInterstitial() = default;
  virtual void ContinueAfterInterstitial() = 0;
};

class MaxAdManager : public SingletonComponent<MaxAdManager> {
  NZ_COMPONENT(MaxAdManager)
 public:
  static constexpr float kLoadRetry = 3.f;
  static constexpr float kResumeHideDelay = 0.5f;

  // Scene setting "MaxSdkKey"; the unit ids come from the settings asset.
  void LoadSettings(const nlohmann::json& s) override;
  void Awake() override;
  void Start() override;
  void OnApplicationPause(bool pauseStatus) override;

  // Both return whether the ad went on screen (false: none was ready, "Ad not ready").
  bool ShowInterstitial();
  bool ShowRewardedAd();
  bool IsRewardedMovieReady();
  bool IsInterstitialReady();
  void ShowBanner();
  void HideBanner();
  void LoadInterstitial();
  void LoadRewardedAd();
  void ShowMediationDebugger();

  // Library events.
  void OnSdkInitializedEvent();
  void OnBannerAdLoadedEvent();
  void OnBannerAdLoadFailedEvent(int errorCode);
  void OnInterstitialLoadedEvent();
  void OnInterstitialFailedEvent(const std::string& unit, int errorCode);
  void InterstitialFailedToDisplayEvent(int errorCode);
  void OnInterstitialDismissedEvent();
  void OnRewardedAdLoadedEvent();
  void OnRewardedAdFailedEvent(const std::string& unit, int errorCode);
  void OnRewardedAdFailedToDisplayEvent(int errorCode);
  void OnRewardedAdDisplayedEvent();
  void OnRewardedAdClickedEvent();
  void OnRewardedAdDismissedEvent();
  void OnRewardedAdReceivedRewardEvent();

  std::string MaxSdkKey =
      "NZTKDESKTOPSTANDINKEY000000000000000000000000000000000000000000000000000000000000000";
  std::string BannerAdUnitId, InterstitialAdUnitId, RewardedAdUnitId;
  std::string AOSBannerAdUnitId, AOSInterstitialAdUnitId, AOSRewardedAdUnitId;
  bool ShownBanner = false;
  // What a paid-out video does; set by the screen that offers it, just before showing.
  std::function<void()> RewardCallback;
  // What to do when no video can be had after all (the display failed); cleared once used or
  // once a video has been shown through.
  std::function<void()> UnavailableCallback;
  // Kept for the questionnaire; never called here.
  std::function<void()> ResumeCallback;

 private:
  sdk::IFullScreenAds* Lib();
  void PauseMusic();
  void ResumeMusic();
  // The ending screen that asked for the interstitial goes on (and the request is forgotten).
  void RunTrigger();
  void Trace(const char* kind, const char* action, nlohmann::json extra = nlohmann::json::object());
  enum class Format { Interstitial = 0, Rewarded = 1 };
  const std::string& Unit(Format f) const;
  bool IsReady(Format f);
  bool Show(Format f);
  void Load(Format f);
  void OnLoaded(Format f);
  void OnLoadFailed(Format f, const std::string& unit, int errorCode);
  void OnDisplayFailed(Format f, int errorCode);
  sdk::IFullScreenAds* _lib = nullptr;
  bool _musicPausedByAd = false;
  // The load asked for again 3 s after a failed one: one at a time for each format.
  TimedCall _retry[2];
};

}  // namespace nz
