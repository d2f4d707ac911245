#include "sdk/ad_standins.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/log.h"
#include "engine/node.h"
#include "engine/platform.h"
#include "engine/scene.h"
#include "engine/ui.h"

namespace nz::sdk {

NZ_REGISTER_COMPONENT(AdNetworks);

// Searches by object name first, then takes the first component there that implements the
// interface. An object without such a component ends in the same warning and nullptr as a missing
// object. The flag is static, so the warning comes once per program run, not once per scene.
IAdLibraries* FindAdLibraries(Scene& scene) {
  Node* n = scene.FindDeep(kAdLibrariesObject);
  if (n)
    for (const auto& c : n->Components())
      if (auto* libs = dynamic_cast<IAdLibraries*>(c.get())) return libs;
  static bool warned = false;
  if (!warned) {
    warned = true;
    Log().warn("### Ads: no \"{}\" in the scene; no ad is requested", kAdLibrariesObject);
  }
  return nullptr;
}

namespace {

// Takes 0xRRGGBB and scales each byte to 0..1: 0xC0392B has the bytes 192, 57 and 43 and becomes
// about 0.75, 0.22 and 0.17.
Color FromRgb(uint32_t rgb, float a = 1.f) {
  return {((rgb >> 16) & 0xFF) / 255.f, ((rgb >> 8) & 0xFF) / 255.f, (rgb & 0xFF) / 255.f, a};
}

// A soft colour of its own for each unit, so two slots never look alike.
uint32_t UnitColour(const std::string& unit) {
  static const uint32_t kPalette[] = {0xF6E7C8, 0xD8EBF5, 0xE2F2D5, 0xF5DCE2, 0xE6DFF5, 0xF2EFD2};
  // The hash is stable within one run, so a unit keeps its colour there. With six entries in the
  // palette, a seventh unit has to share one.
  size_t h = std::hash<std::string>{}(unit);
  return kPalette[h % (sizeof kPalette / sizeof kPalette[0])];
}

Node* AddText(Node* parent, const std::string& name, const std::string& text, int size,
              Text::Align align, Vec2 pos, Vec2 box, uint32_t rgb) {
  Node* n = parent->CreateChild(name);
  n->SetAnchoredPosition(pos);
  n->SetSizeDelta(box);
  auto* t = n->AddComponent<Text>();
  t->text = text;
  t->fontSize = size;
  t->alignment = align;
  t->color = FromRgb(rgb);
  return n;
}

// Anchor and pivot are the same point, so that point of the node sits on the same point of its
// parent: {0.5, 0} puts the node's bottom centre on the parent's bottom centre, with no offset to
// work out from the size.
void Place(Node* n, Vec2 anchor, Vec2 size) {
  n->SetAnchors(anchor, anchor);
  n->SetPivot(anchor);
  n->SetAnchoredPosition({0, 0});
  n->SetSizeDelta(size);
}

template <class F, class... A>
void Fire(const F& f, A&&... a) {
  F copy = f;  // the handler may free the object that holds f
  // An event nobody has assigned is an empty function and is skipped, so callers need not check
  // before firing.
  if (copy) copy(std::forward<A>(a)...);
}

// A view's place in the registry: alive from construction to destruction while the host lives.
struct ViewId {
  // Ids only count up and are not handed out twice, so a check kept for a freed view cannot match
  // a newer one. Holding the registry by shared_ptr lets the destructor erase the id even after
  // the host has been freed.
  explicit ViewId(AdNetworks* host) : reg(host->Registry()), id(reg->next++) {
    reg->live.insert(id);
  }
  ~ViewId() { reg->live.erase(id); }
  // A copy would erase the id in its own destructor while the first holder is still alive.
  ViewId(const ViewId&) = delete;
  ViewId& operator=(const ViewId&) = delete;
  std::shared_ptr<AdRegistry> reg;
  int id;
};

// A check a late callback can make after its view may have gone.
struct Liveness {
  std::shared_ptr<AdRegistry> reg;
  int id;
  // Reads only the registry and a copied id, never the view or the host, so it can be asked after
  // both are freed. Callbacks must ask it before they touch a captured this.
  bool operator()() const { return !reg->gone && reg->live.count(id) > 0; }
};

// Whether a tap on a creative counts (in the trace either way): none in its guard time.
bool TapsTaken(AdNetworks* net, double from, const char* creative) {
  Scene* scene = net->GetScene();
  if (!scene) return false;
  const bool taken = scene->GetClock().Reached(from);
  scene->GetTrace().Event("ad_tap", {{"creative", creative}, {"taken", taken}});
  return taken;
}

}  // namespace

// The parent must not be null. The result carries a Button without listeners, which the caller
// adds, and its position is left to the caller as well.
Node* BuildCreative(Node* parent, const std::string& name, float w, float h,
                    const std::string& network, const std::string& detail, uint32_t rgb) {
  Node* n = parent->CreateChild(name);
  n->SetSizeDelta({w, h});
  auto* bg = n->AddComponent<Image>();
  bg->color = FromRgb(rgb);
  bg->raycastTarget = true;  // a real ad view takes every tap on it
  n->AddComponent<Button>();
  // The banner, 100 high, takes the two-line layout and the rectangles, 500 high, the large one.
  // Only the large layout has a "size" child, which RectangleStandIn looks up by name to show its
  // load counter.
  const bool thin = h < 200;
  Node* badge = n->CreateChild("badge");
  badge->SetAnchors({0, 1}, {0, 1});
  badge->SetPivot({0, 1});
  badge->SetAnchoredPosition({6, -6});
  badge->SetSizeDelta({thin ? 64.f : 84.f, thin ? 32.f : 40.f});
  badge->AddComponent<Image>()->color = FromRgb(0xC0392B);
  // The badge lies over the creative; as a raycast target it would take the taps meant for the
  // button below.
  badge->GetComponent<Image>()->raycastTarget = false;
  AddText(badge, "label", "広告", thin ? 20 : 26, Text::Align::MiddleCenter, {0, 0},
          badge->sizeDelta(), 0xFFFFFF);
  if (thin) {
    AddText(n, "network", network + "  テスト広告", 28, Text::Align::MiddleCenter, {20, 14},
            {w - 120, 40}, 0x333333);
    AddText(n, "detail", detail, 20, Text::Align::MiddleCenter, {20, -22}, {w - 120, 30},
            0x666666);
  } else {
    AddText(n, "title", "テスト広告", 52, Text::Align::MiddleCenter, {0, 70}, {w - 40, 80},
            0x333333);
    AddText(n, "network", network, 34, Text::Align::MiddleCenter, {0, -20}, {w - 40, 50},
            0x444444);
    AddText(n, "detail", detail, 22, Text::Align::MiddleCenter, {0, -90}, {w - 40, 70},
            0x666666);
    AddText(n, "size", "300 × 250", 20, Text::Align::LowerRight, {-12, 10}, {w - 24, h - 20},
            0x888888);
  }
  return n;
}

// ---------------------------------------------------------------- rectangle views

class RectangleStandIn : public IRectangleView {
 public:
  RectangleStandIn(AdNetworks* net, std::string unit, AdSize size, AdPosition pos)
      : _net(net), _unit(std::move(unit)), _vid(net) {
    float w = size.width * 2.f, h = size.height * 2.f;
    _node = BuildCreative(net->Overlay(false), "Rectangle", w, h, "AdMob", _unit,
                          UnitColour(_unit));
    Place(_node, pos == AdPosition::Bottom ? Vec2{0.5f, 0.f} : Vec2{0.5f, 0.5f}, {w, h});
    _node->SetActive(false);
    Liveness alive{_vid.reg, _vid.id};
    AdNetworks* n = _net;
    _node->GetComponent<Button>()->AddListener([this, n, alive] {
      if (!alive()) return;
      if (!TapsTaken(n, _tapsFrom, "Rectangle")) return;
      Fire(OnAdOpening);
      if (!alive()) return;
      Fire(OnAdLeavingApplication);
      n->After("RectangleClosed", 0.f, [this, alive] {
        if (alive()) Fire(OnAdClosed);
      });
    });
  }
  ~RectangleStandIn() override { Destroy(); }

  void LoadAd(const AdRequest&) override {
    if (_destroyed) return;
    AdNetworks* n = _net;
    Liveness alive{_vid.reg, _vid.id};
    n->After("RectangleLoad", n->latency, [this, n, alive] {
      if (!alive()) return;
      if (n->DrawFill()) {
        _hasAd = true;
        ++_creative;
        if (Node* d = _node->Find("size"))
          d->GetComponent<Text>()->SetText("300 × 250  #" + std::to_string(_creative));
        Refresh();
        Fire(OnAdLoaded);
      } else {
        Fire(OnAdFailedToLoad, std::string(kNoFillMessage));
      }
    });
  }
  void Show() override {
    _wantShown = true;
    Refresh();
  }
  void Hide() override {
    _wantShown = false;
    Refresh();
  }
  void IgnoreTapsFor(float seconds) override { _tapsFrom = _net->GetScene()->Time() + seconds; }
  void Destroy() override {
    if (_destroyed) return;
    _destroyed = true;
    if (_node && !_vid.reg->gone) _node->Destroy();
    _node = nullptr;
    _vid.reg->live.erase(_vid.id);
  }

 private:
  void Refresh() {
    if (_destroyed || !_node) return;
    bool on = _wantShown && _hasAd;
    if (on && !_node->ActiveSelf()) _net->Overlay(true);
    _node->SetActive(on);
  }
  AdNetworks* _net;
  std::string _unit;
  ViewId _vid;
  Node* _node = nullptr;
  int _creative = 0;
  double _tapsFrom = 0;
  bool _hasAd = false, _wantShown = false, _destroyed = false;
};

// ---------------------------------------------------------------- the second network

class AdgStandIn : public IAdgBridge {
 public:
  // Makes no node: until Init there is nothing to show, and Load returns without an answer.
  explicit AdgStandIn(AdNetworks* net) : _net(net), _vid(net) {}
  ~AdgStandIn() override {
    if (_node && !_vid.reg->gone) _node->Destroy();
  }

  void Init() override {
    if (_vid.reg->gone) return;
    if (_node) _node->Destroy();
    _node = BuildCreative(_net->Overlay(false), "AdgRectangle", kRectangleW, kRectangleH,
                          "AdGeneration", settings.androidLocationId, 0xFBE3CF);
    AdNetworks* n = _net;
    _node->GetComponent<Button>()->AddListener([this, n] {
      if (TapsTaken(n, _tapsFrom, "AdgRectangle")) Log().info("ADG : test creative tapped");
    });
    _hasAd = false;
    _wantShown = !settings.startHidden;
    Locate();
    Load();
  }
  void ChangeLocation(const std::string& h, const std::string& v) override {
    settings.horizontal = h;
    settings.vertical = v;
    Locate();
  }
  void IgnoreTapsFor(float seconds) override { _tapsFrom = _net->GetScene()->Time() + seconds; }
  void Pause() override { _refreshing = false; }
  void Resume() override { _refreshing = true; }
  void Show() override {
    _wantShown = true;
    Refresh();
  }
  void Hide() override {
    _wantShown = false;
    Refresh();
  }
  void Load() override {
    if (!_node) return;  // nothing to load into before init
    AdNetworks* n = _net;
    Liveness alive{_vid.reg, _vid.id};
    n->After("AdgLoad", n->latency, [this, n, alive] {
      if (!alive() || !_node) return;
      if (!n->NetworkReachable()) {
        Deliver(&IAdgReceiver::ADGNeedConnection, "NeedConnection");
      } else if (n->DrawFill()) {
        _hasAd = true;
        Refresh();
        Deliver(&IAdgReceiver::ADGReceiveAd, "ReceiveAd");
      } else {
        Deliver(&IAdgReceiver::ADGFailedToReceiveAd, "NoAd");
      }
    });
  }
  bool Refreshing() const { return _refreshing; }

 private:
  void Locate() {
    if (!_node) return;
    float x = settings.horizontal == "LEFT" ? 0.f : settings.horizontal == "RIGHT" ? 1.f : 0.5f;
    float y = settings.vertical == "TOP" ? 1.f : settings.vertical == "CENTER" ? 0.5f : 0.f;
    Place(_node, {x, y}, {kRectangleW, kRectangleH});
    Refresh();
  }
  void Refresh() {
    if (!_node) return;
    bool on = _wantShown && _hasAd;
    if (on && !_node->ActiveSelf()) _net->Overlay(true);
    _node->SetActive(on);
  }
  // The bridge hands its callbacks to the scene object named in the settings.
  void Deliver(void (IAdgReceiver::*method)(const std::string&), const std::string& msg) {
    Scene* scene = _net->GetScene();
    Node* target = scene ? scene->FindDeep(settings.receiverName) : nullptr;
    if (target)
      for (const auto& c : target->Components())
        if (auto* r = dynamic_cast<IAdgReceiver*>(c.get())) {
          (r->*method)(msg);
          return;
        }
    Log().warn("ADG: no receiver \"{}\" for {}", settings.receiverName, msg);
  }
  AdNetworks* _net;
  ViewId _vid;
  Node* _node = nullptr;
  double _tapsFrom = 0;
  bool _hasAd = false, _wantShown = false, _refreshing = true;
};

// ---------------------------------------------------------------- full screen and banner

class FullScreenStandIn : public IFullScreenAds {
 public:
  // Runs while AdNetworks is still being constructed, before its _overlay and _registry members
  // are initialised, so it may only store the pointer. The callbacks below capture this without a
  // Liveness check because the host owns this object and drops its timed calls when it goes.
  explicit FullScreenStandIn(AdNetworks* net) : _net(net) {}

  void SetSdkKey(const std::string& key) override { _key = key; }
  void InitializeSdk() override {
    if (_key.empty()) Log().warn("MAX stand-in: initialised without an SDK key");
    _net->After("MaxSdkInitialized", _net->latency, [this] { Fire(OnSdkInitializedEvent); });
  }
  void ShowMediationDebugger() override { Log().info("MAX stand-in: mediation debugger"); }

  // Replaces any earlier banner and starts loading at once; there is no separate load call for
  // banners. The node stays hidden until ShowBanner has been called and a load has filled.
  void CreateBanner(const std::string& unit, BannerPosition) override {
    _bannerUnit = unit;
    if (_net->Registry()->gone) return;
    if (_banner) _banner->Destroy();
    Node* overlay = _net->Overlay(false);
    _banner = BuildCreative(overlay, "Banner", 750, kBannerH, "AppLovin MAX バナー", unit,
                            0xFFF6D6);
    Place(_banner, {0.5f, 0.f}, {750, kBannerH});
    _banner->SetActive(false);
    LoadBanner();
  }
  // Kept until the next banner fill, which is where the colour is applied.
  void SetBannerBackgroundColor(const std::string&, AdColor c) override { _bannerBack = c; }
  void ShowBanner(const std::string&) override {
    _bannerWanted = true;
    RefreshBanner();
  }
  void HideBanner(const std::string&) override {
    _bannerWanted = false;
    RefreshBanner();
  }

  void LoadInterstitial(const std::string& unit) override { Load(unit, false); }
  // Both ad kinds share one map keyed by unit id, so an interstitial and a rewarded ad need
  // different ids. Asking about an unknown unit adds an entry that is not loaded, which gives
  // false.
  bool IsInterstitialReady(const std::string& unit) override { return _units[unit].loaded; }
  void ShowInterstitial(const std::string& unit) override { Show(unit, false); }
  void LoadRewardedAd(const std::string& unit) override { Load(unit, true); }
  bool IsRewardedAdReady(const std::string& unit) override { return _units[unit].loaded; }
  void ShowRewardedAd(const std::string& unit) override { Show(unit, true); }

  bool Showing() const { return _playing.node != nullptr; }
  // Every frame: the countdown of the ad on screen, and its end.
  void Tick() {
    if (!_playing.node) return;
    Scene* scene = _net->GetScene();
    double now = scene->Time();
    // The early close is tested before the regular end, so if one long frame passes both times the
    // ad counts as closed and pays no reward.
    if (_playing.closeAt >= 0 && scene->GetClock().Reached(_playing.closeAt)) {
      Finish(false);
      return;
    }
    if (scene->GetClock().Reached(_playing.end)) {
      Finish(true);
      return;
    }
    // Rounds up, so 4.8 seconds left reads 5 and 0 is not shown while time remains. The small
    // subtraction absorbs rounding noise: 5.0000001 would otherwise read 6. The label is rewritten
    // only when the whole number changes.
    int left = static_cast<int>(std::ceil(_playing.end - now - 1e-6));
    if (left != _playing.shownLeft) {
      _playing.shownLeft = left;
      if (Node* c = _playing.node->Find("countdown"))
        c->GetComponent<Text>()->SetText("あと " + std::to_string(left) + " 秒");
    }
  }

 private:
  struct Unit {
    // At most one of the two is set: loading from the request to its answer, loaded from a fill to
    // the next Show.
    bool loaded = false, loading = false;
  };
  // A non-null node is the mark that an ad is on screen. A negative closeAt means no scripted
  // close, and shownLeft starts at -1 so that the first Tick writes the label.
  struct Playing {
    Node* node = nullptr;
    std::string unit;
    bool rewarded = false;
    double end = 0, closeAt = -1;
    int shownLeft = -1;
  };

  void LoadBanner() {
    _net->After("BannerLoad", _net->latency, [this] {
      if (!_banner) return;
      if (_net->DrawFill()) {
        // The maxima keep the background pale under the dark labels: black becomes {0.98, 0.95,
        // 0.82}, while white stays white.
        _bannerLoaded = true;
        if (auto* img = _banner->GetComponent<Image>())
          img->color = {std::max(_bannerBack.r, 0.98f), std::max(_bannerBack.g, 0.95f),
                        std::max(_bannerBack.b, 0.82f), 1};
        RefreshBanner();
        Fire(OnBannerAdLoadedEvent, _bannerUnit);
      } else {
        Fire(OnBannerAdLoadFailedEvent, _bannerUnit, kNoFillCode);
        // A banner keeps asking its network on its own, as real banners refresh.
        _net->After("BannerRetry", 30.f, [this] { LoadBanner(); });
      }
    });
  }
  void RefreshBanner() {
    if (!_banner) return;
    // A banner that has nothing yet draws nothing and takes no taps.
    bool on = _bannerWanted && _bannerLoaded;
    if (on && !_banner->ActiveSelf()) _net->Overlay(true);
    _banner->SetActive(on);
  }

  void Load(const std::string& unit, bool rewarded) {
    Unit& u = _units[unit];
    // A repeated request gets no event of its own; the caller hears only the answer to the first.
    // Unlike the banner, a failed load is not retried here, so the caller has to ask again.
    if (u.loaded || u.loading) return;  // one ad a unit, one request at a time
    u.loading = true;
    _net->After(rewarded ? "RewardedLoad" : "InterstitialLoad", _net->latency,
                [this, unit, rewarded] {
                  Unit& u = _units[unit];
                  u.loading = false;
                  if (_net->DrawFill()) {
                    u.loaded = true;
                    Fire(rewarded ? OnRewardedAdLoadedEvent : OnInterstitialLoadedEvent, unit);
                  } else {
                    Fire(rewarded ? OnRewardedAdLoadFailedEvent : OnInterstitialLoadFailedEvent,
                         unit, kNoFillCode);
                  }
                });
  }

  void Show(const std::string& unit, bool rewarded) {
    Unit& u = _units[unit];
    // The platform is asked for an outcome only when the ad can really start. Without a loaded ad,
    // or with another one on screen, the show fails without asking.
    std::string outcome = u.loaded && !_playing.node ? _net->TakeOutcome() : "fail";
    if (outcome == "fail") {
      // A failed show uses up the ad as well, so the unit must be loaded again before the next
      // try.
      u.loaded = false;
      _net->After("FullScreenDisplayFailed", 0.f, [this, unit, rewarded] {
        Fire(rewarded ? OnRewardedAdFailedToDisplayEvent : OnInterstitialAdFailedToDisplayEvent,
             unit, kDisplayFailedCode);
      });
      return;
    }
    u.loaded = false;
    Scene* scene = _net->GetScene();
    double now = scene->Time();
    _playing = {};
    _playing.unit = unit;
    _playing.rewarded = rewarded;
    // With the default durations, a rewarded ad shown at time 10 ends at 16 and an interstitial at
    // 15; the outcome "close" ends either at 11. Any other outcome lets the countdown run out.
    _playing.end = now + (rewarded ? _net->rewardedSeconds : _net->interstitialSeconds);
    if (outcome == "close") _playing.closeAt = now + _net->closeAfter;
    _playing.node = BuildPanel(unit, rewarded);
    if (rewarded)
      _net->After("RewardedDisplayed", 0.f, [this, unit] {
        // The ad may have ended before this call arrives, so it is reported only while the same
        // unit is still playing.
        if (_playing.node && _playing.unit == unit) Fire(OnRewardedAdDisplayedEvent, unit);
      });
    // Fills in the countdown label now instead of leaving it empty until the next Update.
    Tick();
  }

  Node* BuildPanel(const std::string& unit, bool rewarded) {
    Node* overlay = _net->Overlay(true);
    Node* p = overlay->CreateChild(rewarded ? "Rewarded" : "Interstitial");
    p->SetAnchors({0, 0}, {1, 1});
    p->SetSizeDelta({0, 0});
    auto* dim = p->AddComponent<Image>();
    dim->color = {0.06f, 0.06f, 0.08f, 0.96f};
    dim->raycastTarget = true;  // nothing behind a full-screen ad can be pressed
    AddText(p, "kind", rewarded ? "リワード動画" : "インタースティシャル", 40,
            Text::Align::MiddleCenter, {0, 420}, {700, 60}, 0xFFFFFF);
    Node* creative = BuildCreative(p, "creative", kRectangleW, kRectangleH, "AppLovin MAX", unit,
                                   rewarded ? 0xE2F2D5 : 0xD8EBF5);
    creative->SetAnchoredPosition({0, 60});
    // Only rewarded ads have a click event in the interface, so a tap on an interstitial is
    // absorbed without a report.
    creative->GetComponent<Button>()->AddListener([this, unit, rewarded] {
      if (rewarded && _playing.node) Fire(OnRewardedAdClickedEvent, unit);
    });
    AddText(p, "countdown", "", 36, Text::Align::MiddleCenter, {0, -270}, {600, 60}, 0xFFFFFF);
    if (rewarded)
      AddText(p, "note", "最後まで見ると報酬がもらえます", 26, Text::Align::MiddleCenter,
              {0, -330}, {700, 50}, 0xCCCCCC);
    Node* close = p->CreateChild("btn_close");
    close->SetAnchors({1, 1}, {1, 1});
    close->SetPivot({1, 1});
    close->SetAnchoredPosition({-24, -24});
    close->SetSizeDelta({96, 96});
    close->AddComponent<Image>()->color = {1, 1, 1, 0.25f};
    close->AddComponent<Button>()->AddListener([this] {
      // Finish clears _playing, so a second press on a panel that is already ending does nothing.
      if (_playing.node) Finish(false);
    });
    AddText(close, "x", "×", 60, Text::Align::MiddleCenter, {0, 4}, {96, 96}, 0xFFFFFF);
    return p;
  }

  void Finish(bool watched) {
    // The state is copied and cleared before any event fires, because a handler may show the next
    // ad at once. Show refuses while _playing.node is set, and clearing afterwards would wipe out
    // the new ad.
    Playing done = _playing;
    _playing = {};
    if (done.node && !_net->Registry()->gone) done.node->Destroy();
    if (done.rewarded) {
      // The reward comes before the hidden event, so a handler of the latter can already know
      // whether the video paid.
      if (watched) Fire(OnRewardedAdReceivedRewardEvent, done.unit);
      Fire(OnRewardedAdHiddenEvent, done.unit);
    } else {
      Fire(OnInterstitialHiddenEvent, done.unit);
    }
  }

  AdNetworks* _net;
  std::string _key;
  std::map<std::string, Unit> _units;
  Playing _playing;
  Node* _banner = nullptr;
  std::string _bannerUnit;
  AdColor _bannerBack;
  bool _bannerWanted = false, _bannerLoaded = false;
};

// ---------------------------------------------------------------- the host

AdNetworks::AdNetworks() : _fullScreen(std::make_unique<FullScreenStandIn>(this)) {}
// Set before the members are destroyed. Views that outlive the host see the flag through their
// shared registry and leave their nodes alone.
AdNetworks::~AdNetworks() { _registry->gone = true; }

// A key missing from the settings keeps the value the field already has.
void AdNetworks::LoadSettings(const nlohmann::json& s) {
  latency = s.value("latency", latency);
  interstitialSeconds = s.value("interstitialSeconds", interstitialSeconds);
  rewardedSeconds = s.value("rewardedSeconds", rewardedSeconds);
  closeAfter = s.value("closeAfter", closeAfter);
}

void AdNetworks::Awake() {
  Scene* scene = GetScene();
  // Fill draws have a stream of their own, so whether an ad fills never moves the game's draws.
  _rng.seed((scene ? scene->Services().adSeed : 0) ^ 0xA55A5AA5F00DULL);
}

void AdNetworks::Update() { _fullScreen->Tick(); }
bool AdNetworks::MayRest() const { return !_fullScreen->Showing(); }

void AdNetworks::OnDestroy() { _registry->gone = true; }

bool AdNetworks::DrawFill() {
  Scene* scene = GetScene();
  double rate = scene ? scene->Services().adFill : 1.0;
  // The draw lies in [0, 1) and the comparison is strict, so a rate of 0 never fills and a rate of
  // 1 always does. A number is drawn even then, so the stream advances by one per answered load
  // whatever the rate.
  double d = std::uniform_real_distribution<double>(0.0, 1.0)(_rng);
  return d < rate;
}

Node* AdNetworks::Overlay(bool toFront) {
  Scene* scene = GetScene();
  // Made on first use and stretched over the whole root. The result is null if there is no scene
  // and no overlay yet, and BuildCreative cannot work with that, so views must be created while
  // the host is in a scene.
  if (!_overlay && scene) {
    _overlay = scene->Root()->CreateChild("AdViews");
    _overlay->SetAnchors({0, 0}, {1, 1});
    _overlay->SetSizeDelta({0, 0});
  }
  if (toFront && _overlay) {
    // Siblings added to the root later would cover the overlay, so it is moved to the end again
    // each time an ad appears.
    _overlay->SetAsLastSibling();
    if (scene) scene->MarkDirty();
  }
  return _overlay;
}

std::string AdNetworks::TakeOutcome() {
  Scene* scene = GetScene();
  IServices* p = scene ? scene->Platform() : nullptr;
  // Without a platform the outcome is empty and the ad plays to its end.
  return p ? p->TakeAdOutcome() : std::string();
}

bool AdNetworks::NetworkReachable() {
  Scene* scene = GetScene();
  IServices* p = scene ? scene->Platform() : nullptr;
  // Without a platform to ask, the network counts as reachable.
  return !p || p->IsNetworkReachable();
}

void AdNetworks::After(const char* what, float delay, std::function<void()> fn) {
  Invoke(what, delay, std::move(fn));
}

// The caller owns the view and may free it before or after this host; the registry covers both
// orders.
std::unique_ptr<IRectangleView> AdNetworks::CreateRectangleView(const std::string& unitId,
                                                                AdSize size, AdPosition position) {
  return std::make_unique<RectangleStandIn>(this, unitId, size, position);
}

// The reference is valid only as long as this component lives.
IFullScreenAds& AdNetworks::FullScreen() { return *_fullScreen; }

std::unique_ptr<IAdgBridge> AdNetworks::CreateAdgBridge() {
  return std::make_unique<AdgStandIn>(this);
}

}  // namespace nz::sdk
