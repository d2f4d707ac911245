/*
 * Drives banner, interstitial and rewarded ads through one shared library pointer. Awake fills in
 * the unit ids, Start hands over the key and initialises the library, and the initialised event
 * hooks up the handlers and asks for the first ads. From there events carry the flow: a
 * full-screen ad that closes or fails to display restarts the music and loads its successor, while
 * a failed load is retried after a delay. The callbacks and the stored interstitial trigger tie an
 * ad's outcome to the screen that asked for it.
 */
#include "ads/max_ad_manager.h"

#include "ads/ad_trace.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/sound.h"
#include "state/game_manager.h"
#include "ui/layer.h"
#include "ui/settings_data.h"

namespace nz {

NZ_REGISTER_COMPONENT(MaxAdManager);

void MaxAdManager::LoadSettings(const nlohmann::json& s) {
  if (auto it = s.find("MaxSdkKey"); it != s.end() && it->is_string()) MaxSdkKey = *it;
}

void MaxAdManager::Awake() {
  if (!CheckInstance()) return;
  Scene* scene = GetScene();
  if (!scene) return;
  if (auto data = AdvertisementData::Load(scene->GetResources())) {
    BannerAdUnitId = data->IOS.MAX_BANNER;
    InterstitialAdUnitId = data->IOS.MAX_INTERSTIAL;
    RewardedAdUnitId = data->IOS.MAX_REWARD;
    AOSBannerAdUnitId = data->ANDROID.MAX_BANNER;
    AOSInterstitialAdUnitId = data->ANDROID.MAX_INTERSTIAL;
    AOSRewardedAdUnitId = data->ANDROID.MAX_REWARD;
  }
}

// Looks the library up on first use and keeps it. A failed lookup stores null, so the next call
// tries again; callers have to handle null each time.
sdk::IFullScreenAds* MaxAdManager::Lib() {
  if (_lib) return _lib;
  Scene* scene = GetScene();
  sdk::IAdLibraries* libs = scene ? sdk::FindAdLibraries(*scene) : nullptr;
  _lib = libs ? &libs->FullScreen() : nullptr;
  return _lib;
}

void MaxAdManager::Trace(const char* kind, const char* action, nlohmann::json extra) {
  ads::TraceAd(*this, kind, action, "max", std::move(extra));
}

void MaxAdManager::Start() {
  if (IsDuplicate()) return;
  sdk::IFullScreenAds* lib = Lib();
  // Set before the library starts, because ShowBanner, which the banner's loaded event calls,
  // returns early while this is false.
  ShownBanner = true;
  if (!lib) return;
  lib->OnSdkInitializedEvent = [this] { OnSdkInitializedEvent(); };
  lib->SetSdkKey(MaxSdkKey);
  lib->InitializeSdk();
}

void MaxAdManager::ShowMediationDebugger() {
  if (sdk::IFullScreenAds* lib = Lib()) lib->ShowMediationDebugger();
}

// Each format's handlers are assigned before its first load is requested, so a result that comes
// back at once still finds them.
void MaxAdManager::OnSdkInitializedEvent() {
  Log().info("MAX === On Sdk Initialized Event");
  sdk::IFullScreenAds* lib = Lib();
  if (!lib) return;

  Log().info("MAX === Initialize Interstitial Ads");
  lib->OnInterstitialLoadedEvent = [this](const std::string&) { OnInterstitialLoadedEvent(); };
  lib->OnInterstitialLoadFailedEvent = [this](const std::string& u, int c) {
    OnInterstitialFailedEvent(u, c);
  };
  lib->OnInterstitialAdFailedToDisplayEvent = [this](const std::string&, int c) {
    InterstitialFailedToDisplayEvent(c);
  };
  lib->OnInterstitialHiddenEvent = [this](const std::string&) { OnInterstitialDismissedEvent(); };
  LoadInterstitial();

  Log().info("MAX === Initialize Rewarded Ads");
  lib->OnRewardedAdLoadedEvent = [this](const std::string&) { OnRewardedAdLoadedEvent(); };
  lib->OnRewardedAdLoadFailedEvent = [this](const std::string& u, int c) {
    OnRewardedAdFailedEvent(u, c);
  };
  lib->OnRewardedAdFailedToDisplayEvent = [this](const std::string&, int c) {
    OnRewardedAdFailedToDisplayEvent(c);
  };
  lib->OnRewardedAdDisplayedEvent = [this](const std::string&) { OnRewardedAdDisplayedEvent(); };
  lib->OnRewardedAdClickedEvent = [this](const std::string&) { OnRewardedAdClickedEvent(); };
  lib->OnRewardedAdHiddenEvent = [this](const std::string&) { OnRewardedAdDismissedEvent(); };
  lib->OnRewardedAdReceivedRewardEvent = [this](const std::string&) {
    OnRewardedAdReceivedRewardEvent();
  };
  LoadRewardedAd();

  Log().info("MAX === Initialize Banner Ads");
  lib->OnBannerAdLoadedEvent = [this](const std::string&) { OnBannerAdLoadedEvent(); };
  lib->OnBannerAdLoadFailedEvent = [this](const std::string&, int c) {
    OnBannerAdLoadFailedEvent(c);
  };
  Trace("banner", "setup", {{"unit", AOSBannerAdUnitId}});
  // Nothing here shows the banner: OnBannerAdLoadedEvent calls ShowBanner once an ad has arrived.
  lib->CreateBanner(AOSBannerAdUnitId, sdk::BannerPosition::BottomCenter);
  lib->SetBannerBackgroundColor(AOSBannerAdUnitId, {0, 0, 0, 1});
}

// ---------------------------------------------------------------- banner

void MaxAdManager::OnBannerAdLoadedEvent() {
  Log().info("MAX === On Banner Loaded Event");
  Trace("banner", "loaded");
  ShowBanner();
}

void MaxAdManager::OnBannerAdLoadFailedEvent(int errorCode) {
  Log().info("MAX === On Banner Failed Event = {}", errorCode);
  Trace("banner", "failed", {{"code", errorCode}});
}

void MaxAdManager::ShowBanner() {
  Log().info("### Max === ShowBanner");
  // HideBanner clears this flag, so a banner that finishes loading after it was hidden stays off
  // the screen.
  if (!ShownBanner) {
    Log().info("### Max === ShowBanner Return");
    return;
  }
  Trace("banner", "show");
  if (sdk::IFullScreenAds* lib = Lib()) lib->ShowBanner(AOSBannerAdUnitId);
}

void MaxAdManager::HideBanner() {
  Log().info("### Max === HideBanner");
  ShownBanner = false;
  Trace("banner", "hide");
  if (sdk::IFullScreenAds* lib = Lib()) lib->HideBanner(AOSBannerAdUnitId);
}

// ---------------------------------------------------------------- music

void MaxAdManager::PauseMusic() {
  Scene* scene = GetScene();
  if (auto* sound = scene ? scene->FindComponent<SoundManager>() : nullptr)
    sound->Pause(sound->CurrentBGM);
}

void MaxAdManager::ResumeMusic() {
  Scene* scene = GetScene();
  if (auto* sound = scene ? scene->FindComponent<SoundManager>() : nullptr)
    sound->UnPause(sound->CurrentBGM);
}

// ---------------------------------------------------------------- the two full-screen formats
//
// Interstitials and rewarded videos share one path: readiness, show (music paused), load, the
// loaded event and the failed load retried 3 s later; they differ in the library call, the unit
// and the log texts, and in what a failed display or the end of the ad leads to.

namespace {
struct FormatTexts {
  const char* kind;  // trace kind
  const char* loaded;
  const char* retryMethod;
};
// Indexed by the Format value, so the order must match the enum: Interstitial is 0, Rewarded is 1.
// retryMethod is just the name given to the delayed call; the lambda in OnLoadFailed does the
// loading.
constexpr FormatTexts kTexts[2] = {
    {"interstitial", "MAX === On Interstitial Loaded Event", "LoadInterstitial"},
    {"rewarded", "MAX === On Rewarded Ad Loaded Event", "LoadRewardedAd"},
};
}  // namespace

const std::string& MaxAdManager::Unit(Format f) const {
  return f == Format::Interstitial ? AOSInterstitialAdUnitId : AOSRewardedAdUnitId;
}

bool MaxAdManager::IsReady(Format f) {
  sdk::IFullScreenAds* lib = Lib();
  if (!lib) return false;
  return f == Format::Interstitial ? lib->IsInterstitialReady(Unit(f))
                                   : lib->IsRewardedAdReady(Unit(f));
}

// True means the library was asked to show the ad; a display that then fails is reported through
// the failed-to-display event. A false return leaves the music alone and runs no callback, so the
// caller has to deal with it.
bool MaxAdManager::Show(Format f) {
  const FormatTexts& t = kTexts[static_cast<int>(f)];
  if (!IsReady(f)) {
    Log().info("Ad not ready");
    Trace(t.kind, "not_ready");
    return false;
  }
  // From here Lib() cannot be null, since IsReady returns false without a library. The later
  // events undo this pause through ResumeMusic.
  PauseMusic();
  Log().info("Showing");
  Trace(t.kind, "show");
  if (f == Format::Interstitial)
    Lib()->ShowInterstitial(Unit(f));
  else
    Lib()->ShowRewardedAd(Unit(f));
  return true;
}

void MaxAdManager::Load(Format f) {
  sdk::IFullScreenAds* lib = Lib();
  if (!lib) return;
  Trace(kTexts[static_cast<int>(f)].kind, "load");
  if (f == Format::Interstitial)
    lib->LoadInterstitial(Unit(f));
  else
    lib->LoadRewardedAd(Unit(f));
}

void MaxAdManager::OnLoaded(Format f) {
  Log().info("{}", kTexts[static_cast<int>(f)].loaded);
  Trace(kTexts[static_cast<int>(f)].kind, "loaded");
}

// Traces the failure, then books one Load of the same format kLoadRetry seconds on. A load that
// fails at 10 s is asked for again at 13 s; if that one fails too, this runs again, with no limit
// on attempts and no growing delay.
void MaxAdManager::OnLoadFailed(Format f, const std::string& unit, int errorCode) {
  const FormatTexts& t = kTexts[static_cast<int>(f)];
  if (f == Format::Interstitial)
    Log().info("MAX === On Interstitial Failed Event / adunitID = {} / errorcode = {}", unit,
               errorCode);
  else
    Log().info("MAX === On Rewarded Ad Failed Event / adunitID = {} / errorcode = {}", unit,
               errorCode);
  Trace(t.kind, "failed", {{"code", errorCode}});
  // One retry at a time for the format.
  _retry[static_cast<int>(f)] = InvokeHeld(t.retryMethod, kLoadRetry, [this, f] { Load(f); });
}

void MaxAdManager::OnDisplayFailed(Format f, int errorCode) {
  Trace(kTexts[static_cast<int>(f)].kind, "failed", {{"code", errorCode}, {"display", true}});
  // The show paused the music; with nothing on screen it plays on.
  ResumeMusic();
  // Requested at once rather than after the retry delay; should this load fail too, OnLoadFailed
  // spaces out the next one.
  Load(f);
}

bool MaxAdManager::IsInterstitialReady() { return IsReady(Format::Interstitial); }
bool MaxAdManager::ShowInterstitial() { return Show(Format::Interstitial); }
void MaxAdManager::LoadInterstitial() { Load(Format::Interstitial); }
void MaxAdManager::OnInterstitialLoadedEvent() { OnLoaded(Format::Interstitial); }
void MaxAdManager::OnInterstitialFailedEvent(const std::string& unit, int errorCode) {
  OnLoadFailed(Format::Interstitial, unit, errorCode);
}
bool MaxAdManager::IsRewardedMovieReady() { return IsReady(Format::Rewarded); }
bool MaxAdManager::ShowRewardedAd() { return Show(Format::Rewarded); }
void MaxAdManager::LoadRewardedAd() { Load(Format::Rewarded); }
void MaxAdManager::OnRewardedAdLoadedEvent() { OnLoaded(Format::Rewarded); }
void MaxAdManager::OnRewardedAdFailedEvent(const std::string& unit, int errorCode) {
  OnLoadFailed(Format::Rewarded, unit, errorCode);
}

// ---------------------------------------------------------------- interstitial

void MaxAdManager::InterstitialFailedToDisplayEvent(int errorCode) {
  OnDisplayFailed(Format::Interstitial, errorCode);
  // The screen that asked goes on now, rather than on some later, unrelated dismissal.
  RunTrigger();
}

void MaxAdManager::OnInterstitialDismissedEvent() {
  Trace("interstitial", "dismissed");
  ResumeMusic();
  LoadInterstitial();
  // Last, because it may hand control to a screen: by then the music is back and the next ad is
  // requested.
  RunTrigger();
}

// Maps the request stored in the ad counters to a layer and lets that layer continue. With "good"
// stored, the trigger is emptied, GoodClearLayer is looked up and its ContinueAfterInterstitial
// runs. Without a GameManager, or with a value other than "good" or "bad", nothing runs and the
// stored value is kept.
void MaxAdManager::RunTrigger() {
  AdCounters& counters = Record<AdCounters>(*this);
  GameManager* gm = GameManager::HeldInstance();
  if (!gm || counters.InterstitialTrigger.empty()) return;
  std::string layer;
  if (counters.InterstitialTrigger == "good")
    layer = "GoodClearLayer";
  else if (counters.InterstitialTrigger == "bad")
    layer = "BadEndLayer";
  if (layer.empty()) return;
  // Emptied before the screen runs, so a new request made inside ContinueAfterInterstitial is not
  // wiped. The request is spent even if the layer is not found.
  counters.InterstitialTrigger.clear();
  LayerManager* lm = LayerManager::Instance();
  if (auto* screen = dynamic_cast<IAfterInterstitial*>(lm ? lm->GetLayer(layer) : nullptr))
    screen->ContinueAfterInterstitial();
}

// ---------------------------------------------------------------- rewarded

void MaxAdManager::OnRewardedAdFailedToDisplayEvent(int errorCode) {
  OnDisplayFailed(Format::Rewarded, errorCode);
  // Taken out before the call, so it runs at most once and may itself install a new callback. The
  // explicit nullptr is needed because a moved-from std::function is in an unspecified state.
  auto unavailable = std::move(UnavailableCallback);
  UnavailableCallback = nullptr;
  if (unavailable) unavailable();
}

void MaxAdManager::OnRewardedAdDisplayedEvent() {
  Trace("rewarded", "displayed");
  // The video is on screen, so the fallback for this request no longer applies.
  UnavailableCallback = nullptr;
}

void MaxAdManager::OnRewardedAdClickedEvent() {}

void MaxAdManager::OnRewardedAdReceivedRewardEvent() {
  Trace("rewarded", "reward");
  ResumeMusic();
  if (RewardCallback) {
    auto pay = RewardCallback;  // it stays set; the copy survives a callback that replaces it
    pay();
  }
  LoadRewardedAd();
}

// Does its own resume and reload, so a video closed without a reward still brings the music back
// and gets a successor.
void MaxAdManager::OnRewardedAdDismissedEvent() {
  Trace("rewarded", "dismissed");
  ResumeMusic();
  LoadRewardedAd();
}

// ---------------------------------------------------------------- app in the background

void MaxAdManager::OnApplicationPause(bool pauseStatus) {
  if (IsDuplicate()) return;
  if (pauseStatus) {
    Log().info("### MaxAdManager applicationWillResignActive or onPause");
    return;
  }
  Log().info("### MaxAdManager applicationDidBecomeActive or onResume");
  // A banner meant to be hidden is hidden once more, 0.5 s after the app returns. The flag is
  // tested now, not when the delayed call runs.
  if (!ShownBanner) NZ_INVOKE(HideBanner, kResumeHideDelay);
}

}  // namespace nz
