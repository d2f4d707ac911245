#pragma once
// The second network's rectangles: one view for normal places (bottom centre) and one for traps
// (centre), each through its own instance of the network's bridge, which calls back the scene
// object of the manager's own name.
#include <memory>
#include <string>

#include "ads/ad_networks.h"
#include "engine/component.h"
#include "engine/scheduler.h"
#include "sdk/ad_sdk.h"
#include "ui/singleton.h"

namespace nz {

// The draw's choice code of this network (kept in the ad counters as the last draw).
inline constexpr int32_t kRectAdg = 5;

// The work both managers share.
class AdgSlot {
 public:
  static constexpr float kFailedRetry = 10.f;
  AdgSlot(Component& owner, const char* prefix, const char* kind, bool& initFlag)
      : _owner(owner), _prefix(prefix), _kind(kind), _initFlag(initFlag) {}

  void ReadIds();
  void SetupADG();
  void ShowADGRectangle(int type);
  void HideADGRectangle();
  void LoadADGRectangle();
  void ADGReceiveAd(const std::string& msg);
  void ADGFailedToReceiveAd(const std::string& msg);
  void ADGNeedConnection(const std::string& msg);
  // Out of sight under a dialog and back, as AdmobSlot::Conceal.
  void Conceal(bool concealed);
  // An ad has arrived since the view was last (re)made: a show brings something up.
  bool HasAd() const { return _received; }

  std::string iOSAdgUnitId, AndroidAdgUnitId;
  sdk::IAdgBridge* Bridge() const { return _bridge.get(); }

 private:
  // The bridge, made on first use (a show before set-up makes it too).
  sdk::IAdgBridge* Get();
  void Trace(const char* action, nlohmann::json extra = nlohmann::json::object());
  Component& _owner;
  const char* _prefix;  // "ADG" or "ADG Trap"
  const char* _kind;    // "rect" or "trap"
  bool& _initFlag;
  std::unique_ptr<sdk::IAdgBridge> _bridge;
  bool _shown = false, _received = false;
  TimedCall _retry;  // the load 10 s after a failed one
};

// place: where the view shows (0 the bottom, 1 the middle).
#define NZ_ADG_MANAGER(Class, place)                                                    \
  class Class : public SingletonComponent<Class>,                                       \
                public sdk::IAdgReceiver,                                               \
                public ads::IRectangleSource {                                          \
    NZ_COMPONENT(Class)                                                                 \
   public:                                                                              \
    Class();                                                                            \
    void Awake() override;                                                              \
    void Setup() override { SetupADG(); }                                               \
    void Show(int) override { ShowADGRectangle(place); }                                \
    void HideAndReload() override {                                                     \
      HideADGRectangle();                                                               \
      LoadADGRectangle();                                                               \
    }                                                                                   \
    void SetupADG() { _slot.SetupADG(); }                                               \
    void ShowADGRectangle(int type) { _slot.ShowADGRectangle(type); }                   \
    void HideADGRectangle() { _slot.HideADGRectangle(); }                               \
    void LoadADGRectangle() { _slot.LoadADGRectangle(); }                               \
    void ADGReceiveAd(const std::string& msg) override { _slot.ADGReceiveAd(msg); }     \
    void ADGFailedToReceiveAd(const std::string& msg) override {                        \
      _slot.ADGFailedToReceiveAd(msg);                                                  \
    }                                                                                   \
    void ADGNeedConnection(const std::string& msg) override { _slot.ADGNeedConnection(msg); } \
    void Conceal(bool concealed) override { _slot.Conceal(concealed); }                 \
    bool HasAd() const override { return _slot.HasAd(); }                               \
    AdgSlot& Slot() { return _slot; }                                                   \
    /* The view has been initialised by a show or has delivered its first ad (one flag  \
       for the class). */                                                               \
    static inline bool adg_init_flag = false;                                           \
                                                                                        \
   private:                                                                             \
    AdgSlot _slot;                                                                      \
  }

NZ_ADG_MANAGER(AdgRectangleManager, 0);
NZ_ADG_MANAGER(AdgTrapRectangleManager, 1);
#undef NZ_ADG_MANAGER

}  // namespace nz
