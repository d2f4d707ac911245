/*
 * Runs six rectangle ad slots, three normal and three trap, registered in pairs as three networks.
 * Each manager is a thin component around an AdmobSlot, whose configuration decides how many views
 * it keeps, where they sit and whether a failed load leads to a rebuild. Awake reads the unit ids;
 * Setup then creates hidden views and starts loading them. A load event makes the slot showable,
 * and hiding it also requests the next ad. The shown list holds indexes into the view list, so the
 * two are emptied together whenever views are destroyed.
 */
#include "ads/rectangle_managers.h"

#include <algorithm>

#include "ads/ad_trace.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "state/game_manager.h"
#include "ui/settings_data.h"

namespace nz {

NZ_REGISTER_COMPONENT(RectangleManager);
NZ_REGISTER_COMPONENT(RectangleManager2nd);
NZ_REGISTER_COMPONENT(RectangleManager3rd);
NZ_REGISTER_COMPONENT(TrapRectangleManager);
NZ_REGISTER_COMPONENT(TrapRectangleManager2nd);
NZ_REGISTER_COMPONENT(TrapRectangleManager3rd);

// The first network's three slots, each its own network of the draw.
NZ_REGISTER_AD_NETWORK(admob1, "admob1", kRectAdmob1, false,
                       "### Admob Setup Rectangle 1st GameManager",
                       &ads::HeldSource<RectangleManager>, &ads::HeldSource<TrapRectangleManager>);
NZ_REGISTER_AD_NETWORK(admob2, "admob2", kRectAdmob2, false,
                       "### Admob Setup Rectangle 2nd GameManager",
                       &ads::HeldSource<RectangleManager2nd>,
                       &ads::HeldSource<TrapRectangleManager2nd>);
NZ_REGISTER_AD_NETWORK(admob3, "admob3", kRectAdmob3, false,
                       "### Admob Setup Rectangle 3rd GameManager",
                       &ads::HeldSource<RectangleManager3rd>,
                       &ads::HeldSource<TrapRectangleManager3rd>);

namespace {

// An unrecognised name falls through to ADMOB_RECTANGLE. The result refers into the argument, so
// it must be copied while that is alive.
const std::string& Field(const AdvertisementData::Advertisement& a, const std::string& name) {
  if (name == "ADMOB_RECTANGLE_2") return a.ADMOB_RECTANGLE_2;
  if (name == "ADMOB_RECTANGLE_3") return a.ADMOB_RECTANGLE_3;
  return a.ADMOB_RECTANGLE;
}

}  // namespace

const char* RectangleManager::PositionName(int position) {
  switch (position) {
    case AfterResult: return "AfterResult";
    case BeforeResult: return "BeforeResult";
    case QandA: return "QandA";
    default: return "Count";
  }
}

// ---------------------------------------------------------------- the shared slot

std::string AdmobSlot::ViewName(int index) const {
  return _cfg.views > 1 ? RectangleManager::PositionName(index) : "";
}

// An index of -1 stands for the slot as a whole and adds no view. With three views, index 2 adds
// "QandA"; single-view slots never add one.
void AdmobSlot::Trace(const char* action, int index, nlohmann::json extra) {
  if (_cfg.views > 1 && index >= 0) extra["view"] = ViewName(index);
  ads::TraceAd(_owner, _cfg.kind, action, _cfg.slot, std::move(extra));
}

void AdmobSlot::ReadIds() {
  Scene* scene = _owner.GetScene();
  if (!scene) return;
  auto data = AdvertisementData::Load(scene->GetResources());
  if (!data) return;
  iOSAdUnitId = Field(data->IOS, _cfg.settingsField);
  AndroidAdUnitId = Field(data->ANDROID, _cfg.settingsField);
  if (_cfg.views > 1) {
    Log().info("Admob Rectangle Ios Id 1:{}", iOSAdUnitId);
    Log().info("Admob Rectangle Android Id 1:{}", AndroidAdUnitId);
  }
}

void AdmobSlot::Setup() {
  Log().info("{}", _cfg.setupLog);
  Trace("setup", -1);
  // Drops a waiting rebuild, since this call replaces it: a failure at 10 s books one for 40 s,
  // and a Setup at 25 s cancels it.
  _setupAgain.Cancel();
  isLoaded = false;
  GameManager* gm = GameManager::HeldInstance();
  // In debug mode the test units overwrite what ReadIds stored; without a GameManager the stored
  // ids stand.
  if (_cfg.testIds && gm && Record<GameSettings>(*gm).isAdmobDebugMode) {
    iOSAdUnitId = kTestUnitIos;
    AndroidAdUnitId = kTestUnitAndroid;
  }
  if (_cfg.views > 1) {
    if (!_views.empty()) {
      Log().info("### Admob rectangleViewList.Count : {}", _views.size());
      // RequestRectangle numbers a view by the size of the list, so the old ones must go first:
      // three requests then give 0, 1 and 2, where a kept list would go on at 3.
      for (auto& v : _views) v->Destroy();
      _views.clear();
      _shown.clear();
    }
    for (int i = 0; i < _cfg.views; ++i) RequestRectangle();
  } else {
    RequestRectangle();
  }
}

void AdmobSlot::RequestRectangle() {
  if (_cfg.views > 1) Log().info("### Admob Request Rectangle");
  Scene* scene = _owner.GetScene();
  sdk::IAdLibraries* libs = scene ? sdk::FindAdLibraries(*scene) : nullptr;
  if (!libs) return;
  // A single-view slot replaces its view here rather than in Setup, so a direct request also
  // leaves just one. It comes after the library check, so without a library the old view is kept.
  if (_cfg.views == 1 && !_views.empty()) {
    _views.front()->Destroy();
    _views.clear();
    _shown.clear();
  }
  // Taken before push_back, so it equals the view's place in _views; the load handlers carry it to
  // say which view an event belongs to.
  const int index = static_cast<int>(_views.size());
  // This build is the Android one: its unit is the one requested.
  auto view = libs->CreateRectangleView(AndroidAdUnitId, sdk::AdSize::MediumRectangle(),
                                        _cfg.anchor);
  view->OnAdLoaded = [this, index] { HandleOnAdLoaded(index); };
  view->OnAdFailedToLoad = [this, index](const std::string& m) { HandleOnAdFailedToLoad(index, m); };
  view->OnAdOpening = [this] { HandleOnAdOpened(); };
  view->OnAdClosed = [this] { HandleOnAdClosed(); };
  view->OnAdLeavingApplication = [this] { HandleOnAdLeavingApplication(); };
  Trace("load", index, {{"unit", AndroidAdUnitId}});
  view->LoadAd(sdk::AdRequest{});
  view->Hide();
  _views.push_back(std::move(view));
}

void AdmobSlot::ShowRectangle(int index) {
  // isLoaded belongs to the slot, not to a view: with three views, one load event opens all three
  // indexes, and one failure closes them all again.
  if (!isLoaded || index < 0 || index >= static_cast<int>(_views.size())) {
    Trace("not_ready", _cfg.views > 1 ? index : -1);
    return;
  }
  Trace("show", index);
  _views[index]->Show();
  _views[index]->IgnoreTapsFor(kTapGuard);
  if (std::find(_shown.begin(), _shown.end(), index) == _shown.end()) _shown.push_back(index);
}

// Leaves _shown untouched, which is how the reveal finds the views to bring back. If an ad loads
// while they are concealed, HandleOnAdLoaded empties the list and the reveal shows nothing.
void AdmobSlot::Conceal(bool concealed) {
  for (int i : _shown) {
    if (i < 0 || i >= static_cast<int>(_views.size())) continue;
    Trace(concealed ? "conceal" : "reveal", i);
    if (concealed) {
      _views[i]->Hide();
    } else {
      _views[i]->Show();
      _views[i]->IgnoreTapsFor(kTapGuard);
    }
  }
}

void AdmobSlot::HideRectangleAll() {
  if (_views.empty()) return;
  Trace("hide", -1);
  _shown.clear();
  for (int i = 0; i < static_cast<int>(_views.size()); ++i) {
    _views[i]->Hide();
    // isLoaded is not reset, so the slot still counts as loaded while the replacement ads are on
    // their way.
    ReloadRectangle(i);
  }
}

void AdmobSlot::HideRectangle() {
  if (!isLoaded || _views.empty()) return;
  Trace("hide", -1);
  _shown.clear();
  _views.front()->Hide();
  ReloadRectangle(0);
}

void AdmobSlot::ReloadRectangle(int index) {
  if (index < 0 || index >= static_cast<int>(_views.size())) return;
  Trace("load", index);
  _views[index]->LoadAd(sdk::AdRequest{});
  if (_cfg.views > 1) Log().info("### Admob HideRectangle = RectangleManager == Reload Rectangle ALL");
}

void AdmobSlot::HandleOnAdLoaded(int index) {
  Log().info("### Admob HandleAdLoaded event received");
  Trace("loaded", index);
  isLoaded = true;
  // A fresh ad arrives hidden: a view on screen while it reloads goes away here.
  _shown.clear();
  for (auto& v : _views) v->Hide();
}

void AdmobSlot::HandleOnAdFailedToLoad(int index, const std::string& message) {
  Log().info("### Admob HandleFailedToReceiveAd event received with message : {}", message);
  Trace("failed", index, {{"msg", message}});
  if (_cfg.views > 1) isLoaded = false;
  // One rebuild at a time: three views failing together (or a reload failing while a rebuild
  // waits) must not multiply the rebuilds, and with them the requests, every 30 s.
  if (_cfg.setupAgainOnFail && !_setupAgain.Pending())
    _setupAgain = _owner.InvokeHeld("Setup", kSetupRetry, [this] { Setup(); });
}

void AdmobSlot::HandleOnAdOpened() { Log().info("### Admob HandleAdOpened event received"); }
void AdmobSlot::HandleOnAdClosed() { Log().info("### Admob HandleAdClosed event received"); }
void AdmobSlot::HandleOnAdLeavingApplication() {
  Log().info("### Admob HandleAdLeavingApplication event received");
}

// ---------------------------------------------------------------- the six managers

RectangleManager::RectangleManager()
    : _slot(*this, {"ADMOB_RECTANGLE", "rect", "admob1", "### Admob Setup Rectangle",
                    sdk::AdPosition::Bottom, Count, true, true}) {}

void RectangleManager::Awake() {
  if (!CheckInstance()) return;
  _slot.ReadIds();
}

// Fixes the view count at 1 and passes the rest in the field order of AdmobSlotConfig; test and
// retry become testIds and setupAgainOnFail.
#define NZ_ADMOB_SLOT_DEFINE(Class, field, kind, slotName, log, anchor, test, retry) \
  Class::Class() : _slot(*this, {field, kind, slotName, log, anchor, 1, test, retry}) {}  \
  void Class::Awake() {                                                            \
    if (!CheckInstance()) return;                                                  \
    _slot.ReadIds();                                                               \
  }

// Of these five only TrapRectangleManager takes the test units; it reads the same settings field
// as RectangleManager. The last flag is false for the second and third trap slots, so their failed
// loads book no rebuild.
NZ_ADMOB_SLOT_DEFINE(RectangleManager2nd, "ADMOB_RECTANGLE_2", "rect", "admob2",
                     "### Admob Setup Rectangle 2nd", sdk::AdPosition::Bottom, false, true)
NZ_ADMOB_SLOT_DEFINE(RectangleManager3rd, "ADMOB_RECTANGLE_3", "rect", "admob3",
                     "### Admob Setup Rectangle 3rd", sdk::AdPosition::Bottom, false, true)
NZ_ADMOB_SLOT_DEFINE(TrapRectangleManager, "ADMOB_RECTANGLE", "trap", "admob1",
                     "### Admob Trap Setup Rectangle 1st", sdk::AdPosition::Center, true, true)
NZ_ADMOB_SLOT_DEFINE(TrapRectangleManager2nd, "ADMOB_RECTANGLE_2", "trap", "admob2",
                     "### Admob Trap Setup Rectangle 2nd", sdk::AdPosition::Center, false, false)
NZ_ADMOB_SLOT_DEFINE(TrapRectangleManager3rd, "ADMOB_RECTANGLE_3", "trap", "admob3",
                     "### Admob Trap Setup Rectangle 3rd", sdk::AdPosition::Center, false, false)
#undef NZ_ADMOB_SLOT_DEFINE

}  // namespace nz
