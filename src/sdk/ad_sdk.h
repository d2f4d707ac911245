#pragma once
// The three ad libraries the game talks to, as interfaces: the first network's rectangle views,
// the full-screen and banner library, and the second rectangle network's bridge. The game's ad
// managers call only these; this desktop build puts stand-ins behind them (ad_standins.h), a
// phone build the vendors' libraries. Every event arrives on the main thread in a later frame.
#include <array>
#include <functional>
#include <memory>
#include <string>

namespace nz {
class Scene;
}

namespace nz::sdk {

// ---------------------------------------------------------------- rectangle views

struct AdSize {
  int width = 300, height = 250;
  static constexpr AdSize MediumRectangle() { return {300, 250}; }
};
enum class AdPosition { Bottom, Center };
// The library's request object; the game always sends an empty one.
struct AdRequest {};

// One 300 x 250 view of one unit. Subscribing is assigning the event's function.
class IRectangleView {
 public:
  virtual ~IRectangleView() = default;
  virtual void LoadAd(const AdRequest& request) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  // Taps on the view do nothing for that long from now (a tap meant for what was on screen
  // before it must not become an ad click).
  virtual void IgnoreTapsFor(float seconds) = 0;
  // Frees the view; no event of it arrives afterwards.
  virtual void Destroy() = 0;

  std::function<void()> OnAdLoaded;
  std::function<void(const std::string& message)> OnAdFailedToLoad;
  std::function<void()> OnAdOpening;
  std::function<void()> OnAdClosed;
  std::function<void()> OnAdLeavingApplication;
};

// ---------------------------------------------------------------- full screen and banner

enum class BannerPosition { BottomCenter };
struct AdColor {
  float r = 0, g = 0, b = 0, a = 1;
};

class IFullScreenAds {
 public:
  virtual ~IFullScreenAds() = default;
  virtual void SetSdkKey(const std::string& key) = 0;
  virtual void InitializeSdk() = 0;
  virtual void ShowMediationDebugger() = 0;

  virtual void CreateBanner(const std::string& unit, BannerPosition position) = 0;
  virtual void SetBannerBackgroundColor(const std::string& unit, AdColor color) = 0;
  virtual void ShowBanner(const std::string& unit) = 0;
  virtual void HideBanner(const std::string& unit) = 0;

  virtual void LoadInterstitial(const std::string& unit) = 0;
  virtual bool IsInterstitialReady(const std::string& unit) = 0;
  virtual void ShowInterstitial(const std::string& unit) = 0;

  virtual void LoadRewardedAd(const std::string& unit) = 0;
  virtual bool IsRewardedAdReady(const std::string& unit) = 0;
  virtual void ShowRewardedAd(const std::string& unit) = 0;

  std::function<void()> OnSdkInitializedEvent;
  std::function<void(const std::string& unit)> OnBannerAdLoadedEvent;
  std::function<void(const std::string& unit, int errorCode)> OnBannerAdLoadFailedEvent;

  std::function<void(const std::string& unit)> OnInterstitialLoadedEvent;
  std::function<void(const std::string& unit, int errorCode)> OnInterstitialLoadFailedEvent;
  std::function<void(const std::string& unit, int errorCode)> OnInterstitialAdFailedToDisplayEvent;
  std::function<void(const std::string& unit)> OnInterstitialHiddenEvent;

  std::function<void(const std::string& unit)> OnRewardedAdLoadedEvent;
  std::function<void(const std::string& unit, int errorCode)> OnRewardedAdLoadFailedEvent;
  std::function<void(const std::string& unit, int errorCode)> OnRewardedAdFailedToDisplayEvent;
  std::function<void(const std::string& unit)> OnRewardedAdDisplayedEvent;
  std::function<void(const std::string& unit)> OnRewardedAdClickedEvent;
  std::function<void(const std::string& unit)> OnRewardedAdHiddenEvent;
  std::function<void(const std::string& unit)> OnRewardedAdReceivedRewardEvent;
};

// ---------------------------------------------------------------- the second network's bridge

// What the bridge is given before init.
struct AdgSettings {
  std::string iosLocationId, androidLocationId;
  std::string adType;                 // "RECT"
  std::array<int, 4> margin{0, 0, 0, 0};  // handed to the library as it is
  std::string horizontal = "CENTER";  // "LEFT", "CENTER", "RIGHT"
  std::string vertical = "BOTTOM";    // "TOP", "CENTER", "BOTTOM"
  std::string receiverName;           // the scene object that receives the callbacks
  bool startHidden = true;
  bool iosEasyPositioning = false;
};

// The bridge delivers its three callbacks to the scene object named in the settings, by name.
class IAdgReceiver {
 public:
  virtual ~IAdgReceiver() = default;
  virtual void ADGReceiveAd(const std::string& msg) = 0;
  virtual void ADGFailedToReceiveAd(const std::string& msg) = 0;
  virtual void ADGNeedConnection(const std::string& msg) = 0;
};

// One view of the network; each manager holds its own instance.
class IAdgBridge {
 public:
  virtual ~IAdgBridge() = default;
  AdgSettings settings;
  // (Re)creates the view with the current settings and starts loading it.
  virtual void Init() = 0;
  virtual void ChangeLocation(const std::string& horizontal, const std::string& vertical) = 0;
  virtual void Pause() = 0;  // stops refreshing
  virtual void Resume() = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void Load() = 0;
  // As IRectangleView::IgnoreTapsFor.
  virtual void IgnoreTapsFor(float seconds) = 0;
};

// ---------------------------------------------------------------- the libraries of a scene

class IAdLibraries {
 public:
  virtual ~IAdLibraries() = default;
  virtual std::unique_ptr<IRectangleView> CreateRectangleView(const std::string& unitId,
                                                              AdSize size,
                                                              AdPosition position) = 0;
  virtual IFullScreenAds& FullScreen() = 0;
  virtual std::unique_ptr<IAdgBridge> CreateAdgBridge() = 0;
};

// The scene object that carries the libraries.
inline constexpr const char* kAdLibrariesObject = "AdNetworks";
// The libraries of the scene (the component on the object above), or nullptr (logged once).
IAdLibraries* FindAdLibraries(Scene& scene);

}  // namespace nz::sdk
