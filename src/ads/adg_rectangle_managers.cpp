/*
 * Runs one network's rectangle through its bridge, with AdgSlot doing the work for both the normal
 * and the trap manager. Awake reads the unit ids, SetupADG copies them into the bridge's settings
 * and starts a hidden view, and the receiver callbacks record an arrival or ask for another load.
 * Showing, hiding and concealing then act on that same view. Each manager class has its own init
 * flag, which decides whether a show displays the view or starts it again.
 */
#include "ads/adg_rectangle_managers.h"

#include "ads/ad_trace.h"
#include "ads/rectangle_managers.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "ui/settings_data.h"

namespace nz {

NZ_REGISTER_COMPONENT(AdgRectangleManager);
NZ_REGISTER_COMPONENT(AdgTrapRectangleManager);

// Any non-zero code no other network claims shows this one, as the draw has always allowed.
NZ_REGISTER_AD_NETWORK(adg, "adg", kRectAdg, true, "### ADG Setup Rectangle GameManager",
                       &ads::HeldSource<AdgRectangleManager>,
                       &ads::HeldSource<AdgTrapRectangleManager>);

void AdgSlot::Trace(const char* action, nlohmann::json extra) {
  ads::TraceAd(_owner, _kind, action, "adg", std::move(extra));
}

void AdgSlot::ReadIds() {
  Scene* scene = _owner.GetScene();
  if (!scene) return;
  // When the data cannot be loaded, the ids keep the values they had.
  if (auto data = AdvertisementData::Load(scene->GetResources())) {
    iOSAdgUnitId = data->IOS.ADGENE_RECTANGLE;
    AndroidAdgUnitId = data->ANDROID.ADGENE_RECTANGLE;
  }
}

// Returns null without a scene or ad libraries, so callers check it. Nothing is kept in that case,
// and the next call tries again.
sdk::IAdgBridge* AdgSlot::Get() {
  if (_bridge) return _bridge.get();
  Scene* scene = _owner.GetScene();
  sdk::IAdLibraries* libs = scene ? sdk::FindAdLibraries(*scene) : nullptr;
  if (!libs) return nullptr;
  _bridge = libs->CreateAdgBridge();
  // The callbacks come back to this manager's scene object, by its name.
  _bridge->settings.receiverName = _owner.ClassName();
  return _bridge.get();
}

void AdgSlot::SetupADG() {
  Log().info("{} Setup ADG Rectangle", _prefix);
  sdk::IAdgBridge* b = Get();
  if (!b) return;
  Trace("setup");
  b->settings.iosLocationId = iOSAdgUnitId;
  b->settings.androidLocationId = AndroidAdgUnitId;
  Log().info("{} iOSAdgUnitId:{}", _prefix, iOSAdgUnitId);
  Log().info("{} AndroidAdgUnitId:{}", _prefix, AndroidAdgUnitId);
  b->settings.adType = "RECT";
  b->settings.margin = {0, 10, 0, -25};
  b->settings.horizontal = "CENTER";
  b->settings.vertical = "BOTTOM";
  b->settings.receiverName = _owner.ClassName();
  Log().info("{} Init ADG Rectangle Ready ###", _prefix);
  b->settings.startHidden = true;
  Trace("load");
  // The view is being made anew, so HasAd answers false until ADGReceiveAd comes.
  _received = false;
  _shown = false;
  b->Init();
}

// Type 0 puts the view at the bottom centre, any other type in the middle. If no ad has come since
// set-up, the first show just starts the view again and sets the flag; the second one goes through
// to Show.
void AdgSlot::ShowADGRectangle(int type) {
  Log().info("{} : Show ADG Rectangle Type : {}", _prefix, type);
  sdk::IAdgBridge* b = Get();
  if (!b) return;
  b->settings.iosEasyPositioning = true;
  if (type != 0) {
    Log().info("{} : Show ADG Rectangle Trap", _prefix);
    b->ChangeLocation("CENTER", "CENTER");
  } else {
    Log().info("{} : Show ADG Rectangle Normal", _prefix);
    b->ChangeLocation("CENTER", "BOTTOM");
  }
  if (_initFlag) {
    Log().info("{} : Show ADG Rectangle Pause", _prefix);
    b->Pause();
    Log().info("{} : Show ADG Rectangle", _prefix);
    Trace("show", {{"type", type}});
    b->Show();
    // For a moment after appearing the ad takes no taps, so one meant for what was there before
    // does not open it.
    b->IgnoreTapsFor(AdmobSlot::kTapGuard);
    _shown = true;
  } else {
    // Nothing has arrived yet: the view starts again (hidden) and shows from the next show on.
    Log().info("{} : Init ADG Rectangle", _prefix);
    Trace("not_ready", {{"type", type}});
    // Set before Init, so the ad that arrives from it is not treated as the first one and hidden
    // by ADGReceiveAd.
    _initFlag = true;
    if (type == 1) b->settings.vertical = "CENTER";
    Trace("load");
    _received = false;
    b->Init();
  }
}

void AdgSlot::HideADGRectangle() {
  // Tests the member instead of calling Get, as hiding should not create a bridge.
  if (!_bridge) return;
  Trace("hide");
  _shown = false;
  _bridge->Hide();
}

void AdgSlot::Conceal(bool concealed) {
  // _shown stays true while concealed, which is what lets the later reveal through.
  // HideADGRectangle clears it, so an ad hidden for good does not come back when a dialog closes.
  if (!_bridge || !_shown) return;
  Trace(concealed ? "conceal" : "reveal");
  if (concealed) {
    _bridge->Hide();
  } else {
    _bridge->Show();
    _bridge->IgnoreTapsFor(AdmobSlot::kTapGuard);
  }
}

void AdgSlot::LoadADGRectangle() {
  sdk::IAdgBridge* b = Get();
  if (!b) return;
  Log().info("{} : Show ADG Rectangle Resume", _prefix);
  // Undoes the Pause made by a show before the fresh ad is asked for.
  b->Resume();
  Log().info("{} : Show ADG Rectangle Load", _prefix);
  Trace("load");
  b->Load();
}

void AdgSlot::ADGReceiveAd(const std::string& msg) {
  Log().info("{} : ADGReceiveAd msg = {}", _prefix, msg);
  Trace("loaded", {{"msg", msg}});
  _received = true;
  // The first ad arrived before any show: the view is kept hidden, and the flag lets the next show
  // display it directly.
  if (!_initFlag && _bridge) {
    _bridge->Hide();
    _initFlag = true;
  }
}

void AdgSlot::ADGFailedToReceiveAd(const std::string& msg) {
  Log().info("{} : ADGFailedToReceiveAd msg = {}", _prefix, msg);
  Trace("failed", {{"msg", msg}});
  // If that load fails too, this runs again, so tries go on 10 s after each failure.
  _retry = _owner.InvokeHeld("LoadADGRectangle", kFailedRetry, [this] { LoadADGRectangle(); });
}

void AdgSlot::ADGNeedConnection(const std::string& msg) {
  Log().info("{} : ADGNeedConnection msg = {}", _prefix, msg);
  Trace("failed", {{"msg", msg}});
  LoadADGRectangle();
}

// Defines a manager's constructor and Awake. The slot holds a reference to the class's static
// flag, which outlives any instance and so has to be cleared here. A duplicate returns before that
// and leaves the held instance's flag alone.
#define NZ_ADG_DEFINE(Class, prefix, kind)                                   \
  Class::Class() : _slot(*this, prefix, kind, adg_init_flag) {}               \
  void Class::Awake() {                                                       \
    if (!CheckInstance()) return;                                             \
    adg_init_flag = false; /* a new run starts with nothing initialised */   \
    _slot.ReadIds();                                                          \
  }

NZ_ADG_DEFINE(AdgRectangleManager, "ADG", "rect")
NZ_ADG_DEFINE(AdgTrapRectangleManager, "ADG Trap", "trap")
#undef NZ_ADG_DEFINE

}  // namespace nz
