#pragma once
// The first network's 300 x 250 rectangles: three normal slots at the bottom centre of the screen
// and three trap slots at its centre. Each keeps its view(s) loaded in the background and shows
// or hides them when the placement policy asks; slot 1 keeps three views of one unit, one for
// each place it is shown from (after the result, before the result, the questionnaire).
#include <memory>
#include <string>
#include <vector>

#include "ads/ad_networks.h"
#include "engine/component.h"
#include "engine/scheduler.h"
#include "sdk/ad_sdk.h"
#include "ui/singleton.h"

namespace nz {

// The draw's choice codes of the three slots (kept in the ad counters as the last draw).
inline constexpr int32_t kRectAdmob1 = 0;
inline constexpr int32_t kRectAdmob2 = 1;
inline constexpr int32_t kRectAdmob3 = 2;

// What tells the six slots apart.
struct AdmobSlotConfig {
  const char* settingsField;  // the AdvertisementData field of its unit
  const char* kind;           // "rect" or "trap" (trace)
  const char* slot;           // "admob1"... (trace)
  const char* setupLog;
  sdk::AdPosition anchor;
  int views;              // 3 for normal slot 1, else 1
  bool testIds;           // slot 1 (normal and trap) requests the published test units in test mode
  bool setupAgainOnFail;  // trap slots 2 and 3 give up after a failed load
};

// The work every slot shares; the six manager components each own one.
class AdmobSlot {
 public:
  static constexpr float kSetupRetry = 30.f;
  // A view that comes on screen takes no tap for this long.
  static constexpr float kTapGuard = 0.5f;
  // The network's published test units.
  static constexpr const char* kTestUnitAndroid = "ca-app-pub-3940256099942544/6300978111";
  static constexpr const char* kTestUnitIos = "ca-app-pub-3940256099942544/2934735716";

  AdmobSlot(Component& owner, AdmobSlotConfig config) : _owner(owner), _cfg(config) {}

  // When the component is created: the unit ids from the settings asset.
  void ReadIds();
  // (Re)creates the view(s) and starts loading them.
  void Setup();
  // One more view: created, loading, hidden, kept.
  void RequestRectangle();
  // Shows the view at that index (0 on single-view slots) when the slot has loaded.
  void ShowRectangle(int index);
  // Slot 1: hides its three views and reloads each (even before they loaded).
  void HideRectangleAll();
  // Single-view slots: hides the view and reloads it, only once it has loaded.
  void HideRectangle();
  void ReloadRectangle(int index);
  // The views on screen put out of sight (a dialog in front), and back as they were; no reload.
  void Conceal(bool concealed);

  void HandleOnAdLoaded(int index);
  void HandleOnAdFailedToLoad(int index, const std::string& message);
  void HandleOnAdOpened();
  void HandleOnAdClosed();
  void HandleOnAdLeavingApplication();

  bool isLoaded = false;
  std::string iOSAdUnitId, AndroidAdUnitId;
  const std::vector<std::unique_ptr<sdk::IRectangleView>>& Views() const { return _views; }
  const AdmobSlotConfig& Config() const { return _cfg; }

 private:
  std::string ViewName(int index) const;
  void Trace(const char* action, int index, nlohmann::json extra = nlohmann::json::object());
  Component& _owner;
  AdmobSlotConfig _cfg;
  std::vector<std::unique_ptr<sdk::IRectangleView>> _views;
  std::vector<int> _shown;  // views shown and not hidden since
  // The rebuild after a failed load: one at a time, whatever fails while it waits.
  TimedCall _setupAgain;
};

class RectangleManager : public SingletonComponent<RectangleManager>,
                         public ads::IRectangleSource {
  NZ_COMPONENT(RectangleManager)
 public:
  // Which of slot 1's views is shown; it places nothing on screen.
  enum RectanglePosition { AfterResult = 0, BeforeResult = 1, QandA = 2, Count = 3 };
  static const char* PositionName(int position);

  RectangleManager();
  void Awake() override;
  void Setup() override { _slot.Setup(); }
  bool HasAd() const override { return _slot.isLoaded; }
  void Show(int position) override { _slot.ShowRectangle(position); }
  void HideAndReload() override { HideRectangleAll(); }
  void Conceal(bool concealed) override { _slot.Conceal(concealed); }
  void RequestRectangle() { _slot.RequestRectangle(); }
  void ShowRectangle(RectanglePosition position) { _slot.ShowRectangle(position); }
  void HideRectangleAll() { _slot.HideRectangleAll(); }
  void ReloadRectangleAll(int position) { _slot.ReloadRectangle(position); }
  AdmobSlot& Slot() { return _slot; }

 private:
  AdmobSlot _slot;
};
using RectanglePosition = RectangleManager::RectanglePosition;

// The five single-view slots.
#define NZ_ADMOB_SINGLE_SLOT(Class)                                         \
  class Class : public SingletonComponent<Class>, public ads::IRectangleSource { \
    NZ_COMPONENT(Class)                                                     \
   public:                                                                  \
    Class();                                                                \
    void Awake() override;                                                  \
    void Setup() override { _slot.Setup(); }                                \
    bool HasAd() const override { return _slot.isLoaded; }                  \
    void Show(int) override { _slot.ShowRectangle(0); }                     \
    void HideAndReload() override { _slot.HideRectangle(); }                \
    void Conceal(bool concealed) override { _slot.Conceal(concealed); }     \
    void RequestRectangle() { _slot.RequestRectangle(); }                   \
    void ShowRectangle() { _slot.ShowRectangle(0); }                        \
    void HideRectangle() { _slot.HideRectangle(); }                         \
    void ReloadRectangle() { _slot.ReloadRectangle(0); }                    \
    AdmobSlot& Slot() { return _slot; }                                     \
                                                                            \
   private:                                                                 \
    AdmobSlot _slot;                                                        \
  }

NZ_ADMOB_SINGLE_SLOT(RectangleManager2nd);
NZ_ADMOB_SINGLE_SLOT(RectangleManager3rd);
NZ_ADMOB_SINGLE_SLOT(TrapRectangleManager);
NZ_ADMOB_SINGLE_SLOT(TrapRectangleManager2nd);
NZ_ADMOB_SINGLE_SLOT(TrapRectangleManager3rd);
#undef NZ_ADMOB_SINGLE_SLOT

}  // namespace nz
