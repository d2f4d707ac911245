#include "ads/ad_policy.h"

#include "ads/ad_trace.h"
#include "ads/adg_rectangle_managers.h"
#include "content/remote_data_manager.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "state/records.h"
#include "ui/dialog.h"

namespace nz {

NZ_REGISTER_COMPONENT(AdPolicy);

// ---------------------------------------------------------------- GameManager's ad side

void AdPolicy::Start() {
  if (IsDuplicate()) return;
  Scene* scene = GetScene();
  if (!scene) return;
  if (auto* header = scene->FindComponent<Header>()) header->ListPressHook = [this] { OnListPress(); };
  GameManager* gm = GameManager::HeldInstance();
  if (gm && Record<GameSettings>(*this).OnMaxDebugMode)
    if (MaxAdManager* max = MaxAdManager::HeldInstance()) max->ShowMediationDebugger();
}

void AdPolicy::SetupAdmob(int slot) {
  switch (slot) {
    case 1:
      if (auto* m = RectangleManager::HeldInstance()) m->Setup();
      if (auto* m = TrapRectangleManager::HeldInstance()) m->Setup();
      break;
    case 2:
      if (auto* m = RectangleManager2nd::HeldInstance()) m->Setup();
      if (auto* m = TrapRectangleManager2nd::HeldInstance()) m->Setup();
      break;
    case 3:
      if (auto* m = RectangleManager3rd::HeldInstance()) m->Setup();
      if (auto* m = TrapRectangleManager3rd::HeldInstance()) m->Setup();
      break;
    default:
      break;
  }
}

void AdPolicy::SetupAdg() {
  if (auto* m = AdgRectangleManager::HeldInstance()) m->SetupADG();
  if (auto* m = AdgTrapRectangleManager::HeldInstance()) m->SetupADG();
}

void AdPolicy::HideRectangle() {
  if (auto* m = RectangleManager::HeldInstance()) m->HideRectangleAll();
  if (auto* m = RectangleManager2nd::HeldInstance()) m->HideRectangle();
  if (auto* m = RectangleManager3rd::HeldInstance()) m->HideRectangle();
  if (auto* m = AdgRectangleManager::HeldInstance()) {
    m->HideADGRectangle();
    m->LoadADGRectangle();
  }
}

void AdPolicy::HideTrapRectangle() {
  if (auto* m = TrapRectangleManager::HeldInstance()) m->HideRectangle();
  if (auto* m = TrapRectangleManager2nd::HeldInstance()) m->HideRectangle();
  if (auto* m = TrapRectangleManager3rd::HeldInstance()) m->HideRectangle();
  if (auto* m = AdgTrapRectangleManager::HeldInstance()) {
    m->HideADGRectangle();
    m->LoadADGRectangle();
  }
}

void AdPolicy::ShowBanner() {
  MaxAdManager* max = MaxAdManager::HeldInstance();
  if (!max) return;
  max->ShownBanner = true;
  max->ShowBanner();
}

void AdPolicy::OnListPress() {
  GameManager* gm = GameManager::HeldInstance();
  if (!gm) return;
  if (ads::CountReached(Record<AdCounters>(*this).InterstitialCount,
                        RemoteDataManager::GetStatus().InterstitialCount, false))
    ads::ShowInterstitial();
}

namespace ads {

// ---------------------------------------------------------------- the shared rules

bool CountReached(int32_t& counter, int64_t threshold, bool reset) {
  counter += 1;
  if (counter < threshold) return false;
  if (reset) counter = 0;
  return true;
}

void ShowRectangleCode(int code, RectanglePosition position) {
  if (code == kRectAdmob3) {
    if (auto* m = RectangleManager3rd::HeldInstance()) m->ShowRectangle();
  } else if (code == kRectAdmob2) {
    if (auto* m = RectangleManager2nd::HeldInstance()) m->ShowRectangle();
  } else if (code != kRectAdmob1) {
    if (auto* m = AdgRectangleManager::HeldInstance()) m->ShowADGRectangle(0);
  } else if (auto* m = RectangleManager::HeldInstance()) {
    m->ShowRectangle(position);
  }
}

void ShowTrapCode(int code) {
  if (code == kRectAdmob3) {
    if (auto* m = TrapRectangleManager3rd::HeldInstance()) m->ShowRectangle();
  } else if (code == kRectAdmob2) {
    if (auto* m = TrapRectangleManager2nd::HeldInstance()) m->ShowRectangle();
  } else if (code != kRectAdmob1) {
    if (auto* m = AdgTrapRectangleManager::HeldInstance()) m->ShowADGRectangle(1);
  } else if (auto* m = TrapRectangleManager::HeldInstance()) {
    m->ShowRectangle();
  }
}

void RectangleRule(RectanglePosition position) {
  GameManager* gm = GameManager::HeldInstance();
  if (!gm) return;
  Record<AdCounters>(*gm).CurrentRectangle = gm->checkRectangleAdPercent(false);
  ShowRectangleCode(Record<AdCounters>(*gm).CurrentRectangle, position);
}

void TrapRule() {
  GameManager* gm = GameManager::HeldInstance();
  if (!gm) return;
  Record<AdCounters>(*gm).CurrentTrapRectangle = gm->checkRectangleAdPercent(true);
  ShowTrapCode(Record<AdCounters>(*gm).CurrentTrapRectangle);
}

void HideBanner() {
  if (MaxAdManager* max = MaxAdManager::HeldInstance()) max->HideBanner();
}

bool ShowInterstitial() {
  MaxAdManager* max = MaxAdManager::HeldInstance();
  return max && max->ShowInterstitial();
}

void ShowRewardedFor(Component& screen, std::function<void()> pay, bool grantWithoutVideo) {
  Component* where = &screen;
  auto unavailable = [where, pay, grantWithoutVideo] {
    ShowNotice(*where, kNoVideoNotice);
    if (grantWithoutVideo && pay) pay();
  };
  MaxAdManager* max = MaxAdManager::HeldInstance();
  if (!max) {
    unavailable();
    return;
  }
  max->RewardCallback = pay;
  max->UnavailableCallback = unavailable;
  if (!max->ShowRewardedAd()) {
    max->UnavailableCallback = nullptr;
    unavailable();
  }
}

void ShowNotice(Component& from, const std::string& text) {
  Scene* scene = from.GetScene();
  if (!scene) return;
  Log().info("### Notice: {}", text);
  scene->GetTrace().Event("notice", {{"text", text}});
  Node* n = scene->Root()->CreateChild("AdNotice");
  n->SetAnchoredPosition({0, -200});
  n->SetSizeDelta({620, 110});
  auto* bg = n->AddComponent<Image>();
  bg->color = {0.1f, 0.1f, 0.12f, 0.88f};
  bg->raycastTarget = false;  // a notice never swallows a tap
  Node* label = n->CreateChild("text");
  label->SetAnchors({0, 0}, {1, 1});
  label->SetSizeDelta({-20, 0});
  auto* t = label->AddComponent<Text>();
  t->text = text;
  t->fontSize = 32;
  t->alignment = Text::Align::MiddleCenter;
  t->color = {1, 1, 1, 1};
  // Gone by itself; the policy component outlives any screen.
  Component* owner = AdPolicy::HeldInstance();
  if (!owner) owner = &from;
  owner->Invoke("HideNotice", 2.0f, [n] { n->Destroy(); });
}

// ---------------------------------------------------------------- result screens

void ResultAdSite::Bind(LayerBase& screen, Options options) {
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
  if (_trapBg->ActiveSelf() == shown) return;
  _trapBg->SetActive(shown);
  TraceAd(*_screen, "trap_panel", shown ? "show" : "hide", _screen->ClassName());
}

void ResultAdSite::OnEntry(int32_t& counter, int64_t threshold) {
  ++_entry;
  _isTrap = false;
  _readyTrap = false;
  SetPanel(false);
  HideBanner();
  GameManager* gm = GameManager::HeldInstance();
  const Status& st = RemoteDataManager::GetStatus();
  if (CountReached(counter, threshold)) {
    // At the threshold: a trap when traps are on, otherwise no ad at all on this entry.
    if (st.TrapOn == 1 && _screen) {
      _isTrap = true;
      const int entry = _entry;
      _screen->Invoke("ShowTrap", static_cast<float>(st.TrapTime), [this, entry] {
        if (entry == _entry) ShowTrap();
      });
      Log().info("{}{}", _opt.trapTimeLog, st.TrapTime);
    }
    return;
  }
  if (st.RectangleOn == 1) {
    if (_AD) _AD->SetActive(true);
    RectangleRule(RectangleManager::BeforeResult);
  } else {
    if (_AD) _AD->SetActive(false);
    if (gm) gm->ShowBanner();
  }
}

void ResultAdSite::ShowTrap() {
  if (_opt.trapLog && *_opt.trapLog) Log().info("{}", _opt.trapLog);
  SetPanel(true);
  if (_opt.closeDelay && _screen) {
    _readyTrap = false;
    const int entry = _entry;
    _screen->Invoke("ReadyTrap", kTrapCloseDelay, [this, entry] {
      if (entry == _entry) _readyTrap = true;
    });
  }
  GameManager* gm = GameManager::HeldInstance();
  if (gm) gm->HideRectangle();
  TrapRule();
  if (_opt.unlockWhenShown) _isTrap = false;
  HideBanner();
}

void ResultAdSite::OnPointerBtnTrapClose() {
  if (_opt.closeDelay && !_readyTrap) return;
  _isTrap = false;
  SetPanel(false);
  if (GameManager* gm = GameManager::HeldInstance()) {
    gm->HideTrapRectangle();
    gm->ShowBanner();
  }
}

void ResultAdSite::OnLeave() {
  ++_entry;  // a trap still to come, or a close delay still running, no longer applies
  _isTrap = false;
  _readyTrap = false;
  if (_trapBg && _trapBg->ActiveSelf()) {
    SetPanel(false);
    if (GameManager* gm = GameManager::HeldInstance()) gm->HideTrapRectangle();
  }
}

}  // namespace ads
}  // namespace nz
