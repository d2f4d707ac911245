/*
 * Picks the ad for each moment, shows it and ties it to the screen or dialog it was shown for.
 * RectangleRule and TrapRule draw a network code, store it in the game's ad counters, show that
 * network's view and report it to AdPolicy::Placed. From then on AdPolicy conceals the ad while
 * something else is in front, and puts it away when AdScreenWatch reports that the owner's node
 * went inactive. ResultAdSite runs these rules for a result screen: Bind comes first, then OnEntry
 * for each visit, perhaps ShowTrap and its close, and OnLeave at the end.
 */
#include "ads/ad_policy.h"

#include "ads/ad_networks.h"
#include "ads/ad_trace.h"
#include "content/remote_data_manager.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "state/records.h"
#include "ui/dialog.h"
#include "ui/notice.h"

namespace nz {

// Tells the ad policy when the screen or dialog it sits on is left (its node goes inactive).
class AdScreenWatch : public Component {
  NZ_COMPONENT(AdScreenWatch)
 public:
  // Does nothing when no policy is held, as the node may go inactive after the policy has gone.
  void OnDisable() override {
    if (AdPolicy* p = AdPolicy::HeldInstance()) p->OnScreenLeft(GetNode());
  }
};

NZ_REGISTER_COMPONENT(AdPolicy);
NZ_REGISTER_COMPONENT(AdScreenWatch);

// ---------------------------------------------------------------- GameManager's ad side

void AdPolicy::Start() {
  // Both hooks below are assigned, not added to, so a duplicate running past this point would take
  // them over from the held instance.
  if (IsDuplicate()) return;
  Scene* scene = GetScene();
  if (!scene) return;
  if (auto* header = scene->FindComponent<Header>()) header->ListPressHook = [this] { OnListPress(); };
  if (auto* ui = scene->FindComponent<UIManager>()) ui->DialogsChangedHook = [this] { OnDialogsChanged(); };
  GameManager* gm = GameManager::HeldInstance();
  if (gm && Record<GameSettings>(*this).OnMaxDebugMode)
    if (MaxAdManager* max = MaxAdManager::HeldInstance()) max->ShowMediationDebugger();
}

void AdPolicy::SetupSources() {
  const Status& st = RemoteDataManager::GetStatus();
  // A network weighted in either set has both its views set up.
  for (const ads::Network& n : ads::Networks()) {
    if (ads::WeightOf(st, n, false) <= 0 && ads::WeightOf(st, n, true) <= 0) continue;
    if (ads::IRectangleSource* v = n.normal ? n.normal() : nullptr) v->Setup();
    if (ads::IRectangleSource* v = n.trap ? n.trap() : nullptr) v->Setup();
    Log().info("{}", n.setupLog);
  }
}

void AdPolicy::HideRectangle() {
  // The placement is forgotten first, so a later dialog change or screen exit finds code -1 and
  // leaves it alone. The loop then covers every registered network's normal view, whichever one
  // was drawn.
  _rect = {};
  for (const ads::Network& n : ads::Networks())
    if (ads::IRectangleSource* v = n.normal ? n.normal() : nullptr) v->HideAndReload();
}

void AdPolicy::HideTrapRectangle() {
  _trap = {};
  for (const ads::Network& n : ads::Networks())
    if (ads::IRectangleSource* v = n.trap ? n.trap() : nullptr) v->HideAndReload();
}

void AdPolicy::ShowBanner() {
  // With no owner left, OnScreenLeft has no reason to bring the banner up a second time.
  _bannerOwner = nullptr;
  MaxAdManager* max = MaxAdManager::HeldInstance();
  if (!max) return;
  max->ShownBanner = true;
  max->ShowBanner();
}

void AdPolicy::OnListPress() {
  GameManager* gm = GameManager::HeldInstance();
  if (!gm) return;
  // With reset false the counter keeps climbing. From 0 with a threshold of 3, presses 1 and 2 do
  // nothing, while press 3 and those after it each try an interstitial.
  if (ads::CountReached(Record<AdCounters>(*this).InterstitialCount,
                        RemoteDataManager::GetStatus().InterstitialCount, false))
    ads::ShowInterstitial();
}

// ---------------------------------------------------------------- what the front shows

Node* AdPolicy::Front() const {
  // A dialog wins over the layer beneath it. The result is null when there is neither.
  if (auto* ui = UIManager::HeldInstance())
    if (Node* d = ui->FrontDialog()) return d;
  LayerManager* lm = LayerManager::HeldInstance();
  LayerBase* layer = lm ? lm->GetLayer(lm->LayerNanme()) : nullptr;
  return layer ? layer->GetNode() : nullptr;
}

void AdPolicy::Watch(Node* owner) {
  // One watch per node is enough, however many ads are placed for it.
  if (owner && !owner->GetComponent<AdScreenWatch>()) owner->AddComponent<AdScreenWatch>();
}

void AdPolicy::Placed(bool trap, int code, Node* owner) {
  Placement& p = trap ? _trap : _rect;
  p = {code, owner, false};
  Watch(owner);
  // Shown late for a screen that a dialog now covers (a delayed rectangle): out of sight at once.
  if (owner != Front()) Conceal(trap, p, true);
}

void AdPolicy::BannerAwayFor(Node* owner) {
  _bannerOwner = owner;
  Watch(owner);
}

void AdPolicy::Conceal(bool trap, Placement& p, bool concealed) {
  // Nothing up, or already in the wanted state: the view gets one call per change, so a second
  // dialog over the first does not conceal it again.
  if (p.code < 0 || p.concealed == concealed) return;
  p.concealed = concealed;
  const ads::Network& n = ads::ForCode(p.code);
  auto view = trap ? n.trap : n.normal;
  if (ads::IRectangleSource* v = view ? view() : nullptr) v->Conceal(concealed);
}

// Hiding happens at once, coming back waits. Each placement whose owner is no longer in front is
// concealed here, while one whose owner is in front again just asks for the delayed Reveal.
void AdPolicy::OnDialogsChanged() {
  Node* front = Front();
  bool back = false;
  for (bool trap : {false, true}) {
    Placement& p = trap ? _trap : _rect;
    if (p.code < 0) continue;
    if (p.owner != front) {
      Conceal(trap, p, true);
    } else if (p.concealed) {
      back = true;
    }
  }
  // A reveal still pending belongs to the previous set of dialogs. It is dropped, and the wait
  // starts afresh if an ad is still due back.
  _reveal.Cancel();
  // The dialog slides away first: the ad comes back once it has gone, not over its buttons.
  if (back) {
    UIManager* ui = UIManager::HeldInstance();
    _reveal = InvokeHeld("RevealAds", ui ? ui->DialogDispTime : 0.5f, [this] { Reveal(); });
  }
}

void AdPolicy::Reveal() {
  // Asked again because another dialog may have come up during the wait; an ad whose owner is not
  // in front stays concealed.
  Node* front = Front();
  for (bool trap : {false, true}) {
    Placement& p = trap ? _trap : _rect;
    if (p.code >= 0 && p.owner == front) Conceal(trap, p, false);
  }
}

void AdPolicy::OnScreenLeft(Node* screen) {
  // Without this check a null screen would equal an empty _bannerOwner and bring the banner up.
  if (!screen) return;
  if (_rect.code >= 0 && _rect.owner == screen) HideRectangle();
  if (_trap.code >= 0 && _trap.owner == screen) HideTrapRectangle();
  if (_bannerOwner == screen) ShowBanner();
}

namespace ads {

// ---------------------------------------------------------------- the shared rules

bool CountReached(int32_t& counter, int64_t threshold, bool reset) {
  // The counter is the caller's own, so the step persists. From 0 with a threshold of 3, the calls
  // give 1 false, 2 false, 3 true, and with reset the next round starts from 0. A threshold of 1
  // or less is reached on each call, given a counter that is not negative.
  counter += 1;
  if (counter < threshold) return false;
  if (reset) counter = 0;
  return true;
}

void ShowRectangleCode(int code, RectanglePosition position) {
  const Network& n = ForCode(code);
  if (IRectangleSource* v = n.normal ? n.normal() : nullptr) v->Show(position);
}

void ShowTrapCode(int code) {
  const Network& n = ForCode(code);
  if (IRectangleSource* v = n.trap ? n.trap() : nullptr) v->Show(0);
}

namespace {
// The site's own node when one is given, else whatever is in front at the time of the call.
Node* OwnerOf(const Component* site) {
  if (site) return site->GetNode();
  AdPolicy* p = AdPolicy::HeldInstance();
  return p ? p->Front() : nullptr;
}
}  // namespace

void RectangleRule(RectanglePosition position, const Component* site) {
  GameManager* gm = GameManager::HeldInstance();
  if (!gm) return;
  // A reference into the counters record, so the assignment below is what stores the draw.
  int32_t& code = Record<AdCounters>(*gm).CurrentRectangle;
  code = DrawRectangle(gm->GetScene(), RemoteDataManager::GetStatus(), false);
  ShowRectangleCode(code, position);
  // Must follow the show: Placed may conceal the view at once when its owner is already covered.
  if (AdPolicy* p = AdPolicy::HeldInstance()) p->Placed(false, code, OwnerOf(site));
}

bool TrapReady(int code) {
  const Network& n = ForCode(code);
  IRectangleSource* v = n.trap ? n.trap() : nullptr;
  return v && v->HasAd();
}

bool TrapRule(const Component* site) {
  GameManager* gm = GameManager::HeldInstance();
  if (!gm) return false;
  int32_t& code = Record<AdCounters>(*gm).CurrentTrapRectangle;
  code = DrawRectangle(gm->GetScene(), RemoteDataManager::GetStatus(), true);
  // Checked before anything is shown or placed. The drawn code stays stored even when this returns
  // false.
  if (!TrapReady(code)) {
    Log().info("### Trap: no ad to show (code {})", code);
    return false;
  }
  ShowTrapCode(code);
  if (AdPolicy* p = AdPolicy::HeldInstance()) p->Placed(true, code, OwnerOf(site));
  return true;
}

void HideBanner(const Component* site) {
  if (MaxAdManager* max = MaxAdManager::HeldInstance()) max->HideBanner();
  if (site)
    if (AdPolicy* p = AdPolicy::HeldInstance()) p->BannerAwayFor(site->GetNode());
}

bool ShowInterstitial() {
  MaxAdManager* max = MaxAdManager::HeldInstance();
  return max && max->ShowInterstitial();
}

void ShowRewardedFor(Component& screen, std::function<void()> pay, bool grantWithoutVideo) {
  Component* where = &screen;
  // Shared by both ways of failing: no video at the time of the call, and a failure the manager
  // reports later.
  auto unavailable = [where, pay, grantWithoutVideo] {
    ShowNotice(*where, kNoVideoNotice);
    if (grantWithoutVideo && pay) pay();
  };
  MaxAdManager* max = MaxAdManager::HeldInstance();
  if (!max) {
    unavailable();
    return;
  }
  // Both callbacks are in place before the show is tried, since it may lead to either of them.
  max->RewardCallback = pay;
  max->UnavailableCallback = unavailable;
  if (!max->ShowRewardedAd()) {
    // Cleared before the direct call, so one failed request cannot give the notice, and perhaps
    // the payment, twice.
    max->UnavailableCallback = nullptr;
    unavailable();
  }
}

void ShowNotice(Component& from, const std::string& text) {
  // Gone by itself; the policy component outlives any screen.
  Component* owner = AdPolicy::HeldInstance();
  ShowScreenNotice(owner ? *owner : from, text, 2.0f, "AdNotice");
}

// ---------------------------------------------------------------- result screens

void ResultAdSite::Bind(LayerBase& screen, Options options) {
  // OnEntry relies on what is set here: without _screen the panel never opens and no trap is
  // scheduled.
  _screen = &screen;
  _opt = options;
  Node* root = screen.GetNode();
  _trapBg = root ? root->Find("Trap") : nullptr;
  _AD = root ? root->Find("AD") : nullptr;
  if (_trapBg) {
    _trapBg->SetActive(false);
    if (_trapBg->Find("btn_close"))
      screen.SetPointerClick("Trap/btn_close", [this] { OnPointerBtnTrapClose(); });
  } else {
    Log().warn("### {}: no trap panel \"Trap\"", screen.ClassName());
  }
}

void ResultAdSite::SetPanel(bool shown) {
  if (!_trapBg || !_screen) return;
  // Leaving early when nothing changes keeps the trace to real openings and closings of the panel.
  if (_trapBg->ActiveSelf() == shown) return;
  _trapBg->SetActive(shown);
  TraceAd(*_screen, "trap_panel", shown ? "show" : "hide", _screen->ClassName());
}

// Starts each visit from a clean state, as the same object serves entry after entry. With a
// threshold of 3 and traps on, entries 1 and 2 get a rectangle or the banner, entry 3 gets the
// trap, and entry 4 counts as 1 again.
void ResultAdSite::OnEntry(int32_t& counter, int64_t threshold) {
  _isTrap = false;
  _readyTrap = false;
  SetPanel(false);
  HideBanner(_screen);
  GameManager* gm = GameManager::HeldInstance();
  const Status& st = RemoteDataManager::GetStatus();
  if (CountReached(counter, threshold)) {
    // At the threshold: a trap when traps are on, otherwise no ad at all on this entry. Either
    // way no rectangle comes, so its empty frame (and its 「広告」 label) is not left on screen,
    // before the trap or after its close.
    if (_AD) _AD->SetActive(false);
    if (st.TrapOn == 1 && _screen) {
      // The lock starts now, not when the trap appears, so the forward button is also held during
      // the TrapTime wait.
      _isTrap = true;
      // Part of this entry: a trap not yet up when the screen is left never comes.
      _screen->Entry().Invoke("ShowTrap", static_cast<float>(st.TrapTime), [this] { ShowTrap(); });
      Log().info("{}{}", _opt.trapTimeLog, st.TrapTime);
    }
    return;
  }
  if (st.RectangleOn == 1) {
    if (_AD) _AD->SetActive(true);
    RectangleRule(RectangleManager::BeforeResult, _screen);
  } else {
    if (_AD) _AD->SetActive(false);
    if (gm) gm->ShowBanner();
  }
}

void ResultAdSite::ShowTrap() {
  if (_opt.trapLog && *_opt.trapLog) Log().info("{}", _opt.trapLog);
  GameManager* gm = GameManager::HeldInstance();
  if (gm) gm->HideRectangle();
  // A trap with nothing loaded would be an empty panel to close: none is shown, and the screen
  // goes on as after a closed trap.
  if (!TrapRule(_screen)) {
    _isTrap = false;
    if (gm) gm->ShowBanner();
    return;
  }
  // Opened after TrapRule has succeeded, so the blocking panel never comes up without an ad to
  // show.
  SetPanel(true);
  if (_opt.closeDelay && _screen) {
    _readyTrap = false;
    _screen->Entry().Invoke("ReadyTrap", kTrapCloseDelay, [this] { _readyTrap = true; });
  }
  // The panel stays open, but Locked() already answers false.
  if (_opt.unlockWhenShown) _isTrap = false;
  HideBanner(_screen);
}

void ResultAdSite::OnPointerBtnTrapClose() {
  // With the close delay on, presses in the first 0.5 s after the panel opens are ignored.
  if (_opt.closeDelay && !_readyTrap) return;
  _isTrap = false;
  SetPanel(false);
  if (GameManager* gm = GameManager::HeldInstance()) {
    gm->HideTrapRectangle();
    gm->ShowBanner();
  }
}

void ResultAdSite::OnLeave() {
  // The trap still to come and the close delay ended with the entry; the lock goes too.
  _isTrap = false;
  _readyTrap = false;
  // An active panel means a trap is up. The banner is not shown from here: HideBanner recorded
  // this screen as its owner, so OnScreenLeft brings it back.
  if (_trapBg && _trapBg->ActiveSelf()) {
    SetPanel(false);
    if (GameManager* gm = GameManager::HeldInstance()) gm->HideTrapRectangle();
  }
}

}  // namespace ads
}  // namespace nz
