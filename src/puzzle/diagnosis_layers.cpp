/*
 * Runs the four diagnosis screens: question, confirmation, verdict and score. Each Initialize
 * builds its bindings through Create on the first visit, then resets what belongs to the visit.
 * The question screen chooses an ad path on entry and advances StoryPlace's CurrentSection on yes;
 * after the last question it leads to the confirmation, which reaches the verdict directly or by
 * way of a rewarded video. The confirmation's result button also sets a flag on the verdict screen
 * before entering it, and that flag decides which buttons the verdict shows.
 */
#include "puzzle/diagnosis_layers.h"

#include <algorithm>

#include "ads/ad_policy.h"
#include "ads/ad_trace.h"
#include "ads/max_ad_manager.h"
#include "content/remote_data_manager.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "puzzle/outcome_layers.h"
#include "state/game_manager.h"
#include "story/particles.h"
#include "story/talk_kinds.h"

namespace nz {

NZ_REGISTER_COMPONENT(CushionLayer);
NZ_REGISTER_COMPONENT(ConfirmLayer);
NZ_REGISTER_COMPONENT(ResultLayer);
NZ_REGISTER_COMPONENT(ScoreLayer);

namespace {

LayerManager* Layers() { return LayerManager::Instance(); }

void ChangeTo(const std::string& layer, bool dispHeader) {
  if (LayerManager* lm = Layers()) lm->ChangeLayer(layer, dispHeader);
}

// The rectangles go and the banner comes back, as every way off an ad screen does.
void RectanglesAwayBannerBack() {
  if (GameManager* gm = GameManager::HeldInstance()) {
    gm->HideRectangle();
    gm->ShowBanner();
  }
}

void TrapAwayBannerBack() {
  if (GameManager* gm = GameManager::HeldInstance()) {
    gm->HideTrapRectangle();
    gm->ShowBanner();
  }
}

// The trap panel of a screen: "Trap", hidden until due, its close button wired.
Node* BindTrapPanel(LayerBase& screen, std::function<void()> onClose) {
  Node* trap = screen.GetNode()->Find("Trap");
  // A missing panel is only logged. The screens keep the null pointer, so code that touches
  // _trapBg has to test it first.
  if (!trap) {
    Log().warn("### {}: no trap panel \"Trap\"", screen.ClassName());
    return nullptr;
  }
  trap->SetActive(false);
  screen.SetPointerClick("Trap/btn_close", std::move(onClose));
  return trap;
}

}  // namespace

// ---------------------------------------------------------------- cushion

void CushionLayer::Create() {
  LayerBase::Create();
  _created = true;
  Node* root = GetNode();
  _trapBg = BindTrapPanel(*this, [this] { OnPointerBtnTrapClose(); });
  _AD = root->Find("AD");
  if (Node* n = root->Find("card/number")) _number = n->GetComponent<Text>();
  SetPointerClick("btn_yes", [this] { OnPointerClickBtnYes(); });
  SetPointerClick("btn_no", [this] { OnPointerClickBtnNo(); });
  SetPointerClick("btn_list", [this] { OnPointerClickBtnList(); });
  SetPointerClick("btn_next", [this] { OnPointerClickBtnNext(); });
}

// Chooses the ad for this entry in a fixed order: interstitial, then trap, then rectangle, then
// the banner alone. The first two return early, so a rectangle is never scheduled on top of them.
// Without a GameManager the question still appears, but no ad is chosen.
void CushionLayer::Initialize() {
  AdCounters& counters = Record<AdCounters>(*this);
  if (!_created) Create();
  LayerBase::Initialize();
  _openTrap = false;
  _answered = false;
  SetTrapPanel(false);
  GameManager* gm = GameManager::HeldInstance();
  if (gm) gm->CheckNetwork();
  // CurrentSection counts from 0 and the label from 1: section 0 shows 第1問 and section 4 shows
  // 第5問. Without a GameManager the record is not read and the label is 第1問.
  if (_number)
    _number->SetText(
        "第" + std::to_string((gm ? Record<StoryPlace>(*this).CurrentSection : 0) + 1) + "問");
  // The banner goes before the choice is made. The interstitial path and the path without a
  // rectangle bring it back below; a due trap leaves it hidden.
  ads::HideBanner(this);
  if (!gm) return;
  const Status& st = RemoteDataManager::GetStatus();
  if (ads::CountReached(counters.InterstitialCount, st.InterstitialCount)) {
    ads::ShowInterstitial();
    if (_AD) _AD->SetActive(false);
    gm->ShowBanner();
    return;
  }
  if (ads::CountReached(counters.TrapCount, st.TrapCount)) {
    // Due, but with traps switched off this entry shows no ad at all.
    if (st.TrapOn == 1) {
      // Set now and not in ShowTrap, so that an answer cannot slip in during the TrapTime wait and
      // take the player off the screen just before the trap appears.
      _openTrap = true;
      Entry().Invoke("ShowTrap", st.TrapTime, [this] { ShowTrap(); });
    }
    return;
  }
  if (st.RectangleOn == 1) {
    if (_AD) _AD->SetActive(true);
    Entry().Invoke("ShowRectangle", kRectangleDelay, [this] { ShowRectangle(); });
  } else {
    if (_AD) _AD->SetActive(false);
    gm->ShowBanner();
  }
}

void CushionLayer::OnDisable() {
  Leave();  // a trap or rectangle still to come no longer applies
  _openTrap = false;
  // A trap that was only due has nothing on screen, so its rectangle is hidden only when the panel
  // was up.
  if (_trapBg && _trapBg->ActiveSelf()) {
    SetTrapPanel(false);
    if (GameManager* gm = GameManager::HeldInstance()) gm->HideTrapRectangle();
  }
}

// Does nothing when the panel is missing or already in the wanted state, so each traced show or
// hide stands for a real change.
void CushionLayer::SetTrapPanel(bool shown) {
  if (!_trapBg || _trapBg->ActiveSelf() == shown) return;
  _trapBg->SetActive(shown);
  ads::TraceAd(*this, "trap_panel", shown ? "show" : "hide", ClassName());
}

void CushionLayer::ShowRectangle() { ads::RectangleRule(RectangleManager::BeforeResult, this); }

// Replaces the rectangle with the trap. The banner is hidden only after TrapRule has reported
// success, so a trap that fails to appear does not cost the banner as well.
void CushionLayer::ShowTrap() {
  GameManager* gm = GameManager::HeldInstance();
  if (gm) gm->HideRectangle();
  // Nothing loaded: no empty panel to close.
  if (!ads::TrapRule(this)) {
    // The panel whose close button clears this flag never appears on this path; without the reset,
    // yes, no and next would stay blocked for the rest of the visit.
    _openTrap = false;
    if (gm) gm->ShowBanner();
    return;
  }
  SetTrapPanel(true);
  ads::HideBanner(this);
}

void CushionLayer::OnPointerBtnTrapClose() {
  _openTrap = false;
  SetTrapPanel(false);
  TrapAwayBannerBack();
}

void CushionLayer::OnPointerClickBtnYes() {
  StoryPlace& story = Record<StoryPlace>(*this);
  PlayOutcomeSE(*this, "btn_click");
  if (_openTrap || _answered) return;
  GameManager* gm = GameManager::HeldInstance();
  // Tested before _answered is set, so a press without a GameManager does not use up the entry's
  // one answer.
  if (!gm) return;
  // One answer an entry: a quick second tap must not skip a question.
  _answered = true;
  // The question count is capped at kMaxQuestions: a StageCount of 25 gives n = 10, with sections
  // 0 to 9. From section 8 the test is 9 < 10 and the story moves to 9; from section 9 it is 10 <
  // 10, so the section returns to 0 and the confirmation follows. An n of 0 or 1 ends the run
  // after the first question.
  const int64_t n = std::min<int64_t>(RemoteDataManager::GetStatus().StageCount, kMaxQuestions);
  if (story.CurrentSection + 1 < n) {
    // The section moves at once while the screen change waits, so whatever is entered next already
    // reads the new question.
    ++story.CurrentSection;
    Invoke("NextQuestion", kNextQuestionDelay, [] { ChangeTo(kSummaryLayer, true); });
  } else {
    story.CurrentSection = 0;
    Invoke("Confirm", kConfirmDelay, [] { ChangeTo("ConfirmLayer", true); });
  }
  gm->HideRectangle();
}

// Leads to the same summary screen as yes, but leaves CurrentSection alone, so the question stays
// the current one, and asks for no header.
void CushionLayer::OnPointerClickBtnNo() {
  PlayOutcomeSE(*this, "btn_click");
  if (_openTrap || _answered) return;
  _answered = true;
  Invoke("NextQuestion", kNextQuestionDelay, [] { ChangeTo(kSummaryLayer, false); });
}

// Unlike the other buttons this one is not held back by a due trap; OnDisable puts the trap away
// when the screen is left.
void CushionLayer::OnPointerClickBtnList() {
  PlayOutcomeSE(*this, "btn_click");
  ChangeTo("StageSelectLayer", true);
  RectanglesAwayBannerBack();
}

void CushionLayer::OnPointerClickBtnNext() {
  PlayOutcomeSE(*this, "btn_click");
  if (_openTrap) return;
  RectanglesAwayBannerBack();
}

// ---------------------------------------------------------------- confirmation

void ConfirmLayer::Create() {
  LayerBase::Create();
  _created = true;
  _trapBg = BindTrapPanel(*this, [this] { OnPointerBtnTrapClose(); });
  _AD = GetNode()->Find("AD");
  SetPointerClick("btn_result", [this] { OnPointerClickBtnResult(); });
  SetPointerClick("btn_movie", [this] { OnPointerClickBtnMovie(); });
}

void ConfirmLayer::Initialize() {
  if (!_created) Create();
  LayerBase::Initialize();
  // Cleared on entry, so a flag left from an earlier visit cannot keep the movie button locked.
  _videoDue = false;
  if (GameManager* gm = GameManager::HeldInstance()) gm->CheckNetwork();
  PlayOutcomeSE(*this, "kettei");
}

void ConfirmLayer::OnPointerClickBtnResult() {
  PlayOutcomeSE(*this, "kettei");
  if (_isTrap) return;
  RectanglesAwayBannerBack();
  // The flag must be set before the change of layer, because ResultLayer::Initialize reads it to
  // choose its buttons.
  if (LayerManager* lm = Layers())
    if (auto* result = dynamic_cast<ResultLayer*>(lm->GetLayer("ResultLayer")))
      result->_showNextStageButton = true;
  ChangeTo("ResultLayer", true);
}

void ConfirmLayer::OnReward() {
  Log().info("### Shindan Result Completed");
  ChangeTo("ResultLayer", true);
}

void ConfirmLayer::OnPointerClickBtnMovie() {
  PlayOutcomeSE(*this, "btn_click");
  if (_isTrap || _videoDue) return;
  RectanglesAwayBannerBack();
  MaxAdManager* max = MaxAdManager::HeldInstance();
  if (max) max->RewardCallback = [this] { OnReward(); };
  // With no ad manager or no video loaded the verdict comes at once, so the button still leads
  // somewhere.
  if (!max || !max->IsRewardedMovieReady()) {
    ChangeTo("ResultLayer", true);
    return;
  }
  _videoDue = true;
  Entry().Invoke("ShowRewardedAd", kVideoDelay, [this] {
    // Cleared before the video is asked for, so the flag covers only the wait of kVideoDelay.
    _videoDue = false;
    // Gone in the half second, or failing to play: the verdict all the same, never a dead end.
    ads::ShowRewardedFor(
        *this, [this] { OnReward(); }, true);
  });
}

void ConfirmLayer::OnPointerBtnTrapClose() {
  if (_trapBg) _trapBg->SetActive(false);
  TrapAwayBannerBack();
}

// ---------------------------------------------------------------- verdict

void ResultLayer::Create() {
  LayerBase::Create();
  _created = true;
  Node* root = GetNode();
  _listButton = root->Find("ButtonBox/btn_list");
  _closeButton = root->Find("ButtonBox/btn_close");
  _nextButton = root->Find("ButtonBox/btn_next");
  _retryButton = root->Find("ButtonBox/btn_retry");
  if (Node* n = root->Find("ScrollView")) _scroll = n->GetComponent<ScrollRect>();
  if (!_scroll) Log().warn("### ResultLayer: no scroll view \"ScrollView\"");
  SetPointerClick("ButtonBox/btn_list", [this] { OnPointerClickBtnList(); });
  // Close and list share a handler, since both lead to the stage list. Initialize shows one or the
  // other, never both.
  SetPointerClick("ButtonBox/btn_close", [this] { OnPointerClickBtnList(); });
  SetPointerClick("ButtonBox/btn_next", [this] { OnPointerClickBtnNext(); });
  SetPointerClick("ButtonBox/btn_retry", [this] { OnPointerClickBtnRetry(); });
}

// Before the first Create there is no _scroll and this does nothing. Initialize scrolls again
// after creating, so the first visit starts at the top too.
void ResultLayer::PreInitialize() { ScrollToTop(); }

void ResultLayer::Initialize() {
  if (!_created) Create();
  LayerBase::Initialize();
  GameManager* gm = GameManager::HeldInstance();
  if (gm) gm->CheckNetwork();
  auto show = [](Node* n, bool on) {
    if (n) n->SetActive(on);
  };
  // With the flag set the list button is joined by next after a pass or by retry after a fail, and
  // a missing GameManager counts as a fail. With it clear, close stands alone.
  if (_showNextStageButton) {
    const bool pass = gm && Record<Progress>(*this).IsPass;
    show(_listButton, true);
    show(_nextButton, pass);
    show(_retryButton, !pass);
    show(_closeButton, false);
  } else {
    show(_listButton, false);
    show(_nextButton, false);
    show(_retryButton, false);
    show(_closeButton, true);
  }
  ScrollToTop();
}

void ResultLayer::ScrollToTop() {
  if (!_scroll) return;
  // Only the vertical position changes: a normalized y of 1 is the top, and x is written back as
  // it was read.
  Vec2 p = _scroll->NormalizedPosition();
  _scroll->SetNormalizedPosition({p.x, 1.f});
}

void ResultLayer::OnPointerClickBtnList() {
  PlayOutcomeSE(*this, "kettei");
  ChangeTo("StageSelectLayer", true);
}

void ResultLayer::OnPointerClickBtnNext() {
  _onClicked = false;
  PlayOutcomeSE(*this, "kettei");
}

void ResultLayer::OnPointerClickBtnRetry() {
  PlayOutcomeSE(*this, "kettei");
  // The puzzle's id is taken at the press and captured by value, so a later change of StoryPlace
  // cannot redirect the retry. The puzzle is prepared after one kRetryStep and made the current
  // layer after a second, about 0.2 seconds in all.
  const ScreenId puzzle = ScreenAt(Record<StoryPlace>(*this));
  Invoke("PreInitializePlay", kRetryStep, [this, puzzle] {
    if (LayerManager* lm = Layers()) lm->PreInitialize(puzzle);
    Invoke("SetPlayLayer", kRetryStep, [puzzle] {
      if (LayerManager* lm = Layers()) lm->SetLayer(puzzle);
    });
  });
}

// ---------------------------------------------------------------- score

void ScoreLayer::LoadSettings(const nlohmann::json& s) {
  // A missing key keeps the member's present value, so the defaults in the class hold. A value
  // that cannot be converted to the member's type makes nlohmann::json throw.
  _useScore = s.value("useScore", _useScore);
  _useParticle = s.value("useParticle", _useParticle);
  ParticleScale = s.value("ParticleScale", ParticleScale);
  _scoreIconOn = s.value("scoreIconOn", _scoreIconOn);
  _scoreIconOff = s.value("scoreIconOff", _scoreIconOff);
  if (auto it = s.find("scoreIcons"); it != s.end() && it->is_array()) {
    // An array replaces the whole list instead of adding to it, so an empty array means no icons.
    // Entries that are not strings are skipped.
    _scoreIconPaths.clear();
    for (auto& p : *it)
      if (p.is_string()) _scoreIconPaths.push_back(p.get<std::string>());
  }
}

void ScoreLayer::Create() {
  LayerBase::Create();
  _created = true;
  Node* root = GetNode();
  if (_useScore) {
    if (Node* n = root->Find("bg/score")) _scoreText = n->GetComponent<Text>();
    if (Node* n = root->Find("bg/explane/Text")) _explaneText = n->GetComponent<Text>();
    if (!_scoreText || !_explaneText)
      Log().warn("### ScoreLayer: bg/score or bg/explane/Text missing");
  }
  // Holds only the icons that were found, so the loops over it need no null test. It can be
  // shorter than _scoreIconPaths, and its indexes need not match.
  _scoreIconList.clear();
  for (const auto& path : _scoreIconPaths) {
    Node* n = root->Find(path);
    Image* img = n ? n->GetComponent<Image>() : nullptr;
    if (img)
      _scoreIconList.push_back(img);
    else
      Log().warn("### ScoreLayer: no score icon \"{}\"", path);
  }
  SetPointerClick("btn_next", [this] { OnPointerClickBtnNext(); });
}

void ScoreLayer::Initialize() {
  if (!_created) Create();
  LayerBase::Initialize();
  if (GameManager* gm = GameManager::HeldInstance()) gm->CheckNetwork();
  // Every visit starts with the marks lit; the next button puts them out.
  if (!_scoreIconOn.empty())
    for (Image* img : _scoreIconList) img->SetSpritePath(_scoreIconOn);
  PlayOutcomeSE(*this, "stage_clear");
  if (_useParticle) {
    Entry().Invoke("PlayParticle", kParticleDelay, [this] { PlayParticle(); });
  }
}

void ScoreLayer::PlayParticle() {
  // Without a particle manager the celebration is left out and the screen works on.
  if (ParticleManager* pm = ParticleManager::Instance())
    pm->PlayParticle(kParticleName, 0.f, 2.f, 10.f, ParticleScale);
}

void ScoreLayer::OnPointerClickBtnNext() {
  for (Image* img : _scoreIconList) img->SetSpritePath(_scoreIconOff);
}

}  // namespace nz
