/*
 * Runs the four screens that follow a puzzle and the moves between them. Create holds a screen's
 * lookups and click bindings, Initialize the work of an entry, and Initialize calls Create itself
 * if that has not happened yet. Clear leads to the answer screen and miss to the retry screen;
 * retry goes back to the screen of the current talk or, once a rewarded video is paid out, to
 * clear. The answer screen moves the shared story place forward before the novel screen comes up.
 * On the first three screens the buttons do nothing while an ad moment still holds them.
 */
#include "puzzle/outcome_layers.h"

#include "ads/max_ad_manager.h"
#include "content/content_check.h"
#include "content/remote_data_manager.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/platform.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/sound.h"
#include "engine/ui.h"
#include "state/game_manager.h"
#include "story/particles.h"
#include "story/talk_kinds.h"

namespace nz {

NZ_REGISTER_COMPONENT(ClearLayer);
NZ_REGISTER_COMPONENT(MissLayer);
NZ_REGISTER_COMPONENT(RetryLayer);
NZ_REGISTER_COMPONENT(NextLayer);

namespace {

void ChangeTo(const std::string& layer, bool dispHeader) {
  if (LayerManager* lm = LayerManager::Instance()) lm->ChangeLayer(layer, dispHeader);
}

}  // namespace

void PlayOutcomeSE(Component& from, const std::string& id) {
  if (Scene* s = from.GetScene())
    if (auto* sound = s->FindComponent<SoundManager>()) sound->PlaySE(id);
}

// ---------------------------------------------------------------- clear

void ClearLayer::LoadSettings(const nlohmann::json& s) {
  // The field's present value serves as the default, so a key absent from the scene settings
  // changes nothing.
  useParticle = s.value("useParticle", useParticle);
  ParticleScale = s.value("ParticleScale", ParticleScale);
}

void ClearLayer::Create() {
  LayerBase::Create();
  _created = true;
  _particle = GetNode()->Find("particle");
  // The decoration starts hidden; Initialize switches it on at each entry and HideParticle takes
  // it away again.
  if (_particle) _particle->SetActive(false);
  SetPointerClick("btn_next", [this] { OnPointerClickBtnNext(); });
  _ads.Bind(*this, {});
}

void ClearLayer::Initialize() {
  // The code below needs the particle node and the ad site that Create sets up, so an entry
  // without a prior Create makes up for it here.
  if (!_created) Create();
  LayerBase::Initialize();
  if (GameManager* gm = GameManager::Instance()) {
    gm->CheckNetwork();
    _ads.OnEntry(Record<AdCounters>(*this).TrapCount, RemoteDataManager::GetStatus().TrapCount);
  }
  // useParticle governs just this effect from the particle manager. The "particle" node below is
  // shown whatever the setting says.
  if (useParticle) NZ_INVOKE(PlayParticle, kParticleDelay);
  if (_particle) {
    _particle->SetActive(true);
    // The decoration pops in; it leaves after kParticleTime.
    _particle->SetLocalScale({0.6f, 0.6f});
    // The start scale is set anew at each entry because the last tween left the node at 1. OutBack
    // overshoots a little before settling, and the 0.3 seconds are over well before the node is
    // hidden at 1.5.
    tw::Scale(_particle, 1.f, 0.3f).SetEase(Ease::OutBack);
  }
  PlayOutcomeSE(*this, "result_clear");
  // This hides the decoration node; the effect started by PlayParticle is not stopped from here.
  NZ_INVOKE(HideParticle, kParticleTime);
}

void ClearLayer::PlayParticle() {
  if (ParticleManager* pm = ParticleManager::Instance())
    pm->PlayParticle(kParticleName, 0.f, 2.f, -150.f, ParticleScale);
}

void ClearLayer::HideParticle() {
  if (_particle) _particle->SetActive(false);
}

void ClearLayer::OnPointerClickBtnNext() {
  // A trap that is due or on screen holds the player here until it is closed.
  if (_ads.Locked()) return;
  PlayOutcomeSE(*this, "kettei");
  // The rectangle belongs to this screen's ad moment, so it is taken down and the banner brought
  // back before the answer screen is asked for.
  if (GameManager* gm = GameManager::Instance()) {
    gm->HideRectangle();
    gm->ShowBanner();
  }
  ChangeTo("NextLayer", true);
}

// ---------------------------------------------------------------- miss

void MissLayer::Create() {
  LayerBase::Create();
  _created = true;
  SetPointerClick("btn_next", [this] { OnPointerClickBtnNext(); });
  // The miss screen's trap closes at once, and its next button works as soon as it is up.
  ads::ResultAdSite::Options opt;
  opt.closeDelay = false;
  opt.unlockWhenShown = true;
  opt.trapTimeLog = "### Miss TrapTime = ";
  opt.trapLog = "";
  _ads.Bind(*this, opt);
}

void MissLayer::Initialize() {
  if (!_created) Create();
  LayerBase::Initialize();
  if (GameManager* gm = GameManager::Instance()) {
    gm->CheckNetwork();
    // The ad moment starts only when there is a game manager; without one OnEntry is not called
    // for this entry.
    _ads.OnEntry(Record<AdCounters>(*this).TrapCount, RemoteDataManager::GetStatus().TrapCount);
  }
  PlayOutcomeSE(*this, "result_miss");
}

void MissLayer::OnPointerClickBtnNext() {
  if (_ads.Locked()) return;
  PlayOutcomeSE(*this, "kettei");
  // The rectangle stays: the retry screen runs its own ad moment.
  ChangeTo("RetryLayer", true);
}

// ---------------------------------------------------------------- retry

void RetryLayer::Create() {
  LayerBase::Create();
  _created = true;
  SetPointerClick("btn_retry", [this] { OnPointerClickBtnRetry(); });
  SetPointerClick("btn_answer", [this] { OnPointerClickBtnAnswer(); });
  _btnAnswer = GetNode()->Find("btn_answer");
  _AD = GetNode()->Find("AD");
}

void RetryLayer::Initialize() {
  if (!_created) Create();
  LayerBase::Initialize();
  // Both buttons return early while this is false. Each path below therefore sets it to true or
  // schedules RetryShowRectangle, which does; a path that did neither would leave the player stuck
  // on this screen. True means that the wait is over, not that a rectangle is visible.
  _isShownRectangle = false;
  GameManager* gm = GameManager::Instance();
  if (gm) gm->CheckNetwork();
  ads::HideBanner(this);
  if (!gm) {
    _isShownRectangle = true;
    return;
  }
  const Status& st = RemoteDataManager::GetStatus();
  // An interstitial that is due takes the place of the rectangle, so one entry asks for one of the
  // two at most, and the buttons open at once. NextLayer checks the same counter on its own entry.
  if (ads::CountReached(Record<AdCounters>(*this).InterstitialCount, st.InterstitialCount)) {
    ads::ShowInterstitial();
    _isShownRectangle = true;
  } else if (st.RectangleOn == 1) {
    if (_AD) _AD->SetActive(true);
    // Until this call comes, 0.5 seconds after the entry, presses on retry and answer are ignored,
    // so the player cannot leave before the rectangle has been asked for.
    Entry().Invoke("RetryShowRectangle", kRectangleDelay, [this] { RetryShowRectangle(); });
  } else {
    if (_AD) _AD->SetActive(false);
    _isShownRectangle = true;
  }
}

void RetryLayer::RetryShowRectangle() {
  // The flag is set before the rectangle is requested and does not depend on the outcome, so the
  // buttons work even if no rectangle appears.
  _isShownRectangle = true;
  ads::RectangleRule(RectangleManager::AfterResult, this);
}

void RetryLayer::OnPointerClickBtnRetry() {
  if (!_isShownRectangle) return;
  PlayOutcomeSE(*this, "btn_click");
  if (GameManager* gm = GameManager::Instance()) {
    gm->HideRectangle();
    gm->ShowBanner();
    Record<Progress>(*this).IsRetry = true;
  }
  // The target is worked out from the story place, which this screen has not changed, so the
  // player returns to the screen of the same talk. dispHeader is false here and true in the other
  // ChangeTo calls of this file.
  ChangeTo(std::string(ScreenName(ScreenAt(Record<StoryPlace>(*this)))), false);
}

// OnPointerClickBtnAnswer hands this out twice: as the ad manager's RewardCallback and as the
// reward action of ShowRewardedFor.
void RetryLayer::OnReward() {
  Log().info("### Skip LevelCompleted");
  if (GameManager* gm = GameManager::Instance()) gm->HideRectangle();
  ChangeTo("ClearLayer", true);
}

void RetryLayer::OnPointerClickBtnAnswer() {
  if (!_isShownRectangle) return;
  PlayOutcomeSE(*this, "btn_click");
  // The ads change before the question is asked, so a player who answers no is back on the retry
  // screen with the rectangle already hidden.
  if (GameManager* gm = GameManager::Instance()) {
    gm->HideRectangle();
    gm->ShowBanner();
  }
  if (MaxAdManager* max = MaxAdManager::HeldInstance())
    max->RewardCallback = [this] { OnReward(); };
  Scene* scene = GetScene();
  IServices* platform = scene ? scene->Platform() : nullptr;
  // With no service to ask the question there can be no yes, so no video is started and the player
  // still has the retry button.
  if (!platform) {
    Log().warn("### RetryLayer: no native dialog service");
    return;
  }
  DialogRequest req;
  req.message = kAnswerMessage;
  req.yes = "はい";
  req.no = "いいえ";
  req.close = "閉じる";
  // The answer arrives later through this callback. Closing the dialog counts like a no, since
  // anything other than Yes ends here.
  platform->ShowDialog(req, [this](DialogAnswer a) {
    if (a != DialogAnswer::Yes) return;  // no: the screen stays as it is
    Invoke("ShowRewardedAd", kVideoDelay, [this] {
      // The answer is paid for by a video: with none to be had the player hears why and keeps
      // the retry.
      ads::ShowRewardedFor(
          *this, [this] { OnReward(); }, false);
    });
  });
}

// ---------------------------------------------------------------- answer

void NextLayer::Create() {
  LayerBase::Create();
  _created = true;
  Node* root = GetNode();
  _answerObj = root->Find("answerImage");
  _answerImage = _answerObj ? _answerObj->GetComponent<Image>() : nullptr;
  if (Node* n = root->Find("explane")) _textScroll = n->GetComponent<ScrollRect>();
  if (Node* n = root->Find("explane/Text")) _answerText = n->GetComponent<Text>();
  // A missing node is only reported. SetAnswerData and ScrollToTop test each pointer before use,
  // so the parts that were found are still filled in.
  if (!_answerImage || !_answerText || !_textScroll)
    Log().warn("### NextLayer: answerImage, explane or explane/Text missing");
  SetPointerClick("btn_next", [this] { OnPointerClickBtnNext(); });
}

// If Create has not run yet the scroll view is still null and this does nothing; SetAnswerData
// scrolls to the top again later in the entry.
void NextLayer::PreInitialize() { ScrollToTop(); }

void NextLayer::Initialize() {
  if (!_created) Create();
  LayerBase::Initialize();
  if (GameManager* gm = GameManager::Instance()) {
    gm->CheckNetwork();
    // Whether or not an interstitial is shown, the answer is filled in below, so it is ready
    // behind the ad.
    if (ads::CountReached(Record<AdCounters>(*this).InterstitialCount,
                          RemoteDataManager::GetStatus().InterstitialCount))
      ads::ShowInterstitial();
  }
  SetAnswerData();
}

void NextLayer::SetAnswerData() {
  StoryPlace& story = Record<StoryPlace>(*this);
  GameManager* gm = GameManager::Instance();
  // The talk is null without a game manager or when the story place leads to no talk. The text is
  // then emptied and the picture hidden, so nothing from an earlier visit remains.
  const Talk* talk = gm ? RemoteDataManager::GetTalk(story.SelectedChapter, story.CurrentSection,
                                                     story.CurrentTalk)
                        : nullptr;
  if (_answerText) {
    _answerText->SetText(talk ? talk->Answer : std::string());
    if (auto* fit = _answerText->GetNode()->GetComponent<ContentSizeFitter>()) fit->Fit();
  }
  // The scroll position is relative to the content's height, so it is set after Fit has adapted
  // the text box to the new text.
  ScrollToTop();
  // A talk without an answer picture shows the explanation alone rather than an empty frame.
  std::string image = talk ? AnswerImagePath(*talk) : std::string();
  if (_answerObj) _answerObj->SetActive(!image.empty());
  if (_answerImage && !image.empty()) _answerImage->SetSpritePath(image);
  ScrollToTop();
}

void NextLayer::ScrollToTop() {
  if (_textScroll) {
    Vec2 p = _textScroll->NormalizedPosition();
    // Vertically 1 is the top and 0 the bottom; the horizontal position is kept.
    _textScroll->SetNormalizedPosition({p.x, 1.f});
  }
}

void NextLayer::OnPointerClickBtnNext() {
  Log().info("LevelCompleted");
  PlayOutcomeSE(*this, "kettei");
  GameManager* gm = GameManager::Instance();
  // Without a game manager the story place stays put and no screen change follows, though the
  // sound has already been played.
  if (!gm) return;
  const auto& chapters = RemoteDataManager::GetData();
  const Section* section = RemoteDataManager::GetSection(Record<StoryPlace>(*this).SelectedChapter,
                                                         Record<StoryPlace>(*this).CurrentSection);
  const Chapter* chapter = RemoteDataManager::GetChapter(Record<StoryPlace>(*this).SelectedChapter);
  // The answer is the puzzle's talk; the story goes on at the talk after it (never its jump).
  int talks = section ? static_cast<int>(section->Talks.size()) : 0;
  // Both sizes come from the place just answered and must be read before it is moved. A section or
  // chapter that was not found counts as 0 entries, so the step below carries on to the next
  // level.
  int sections = chapter ? static_cast<int>(chapter->Sections.size()) : 0;
  // The place advances like an odometer counting from 0: talk, then section, then chapter, with
  // the lower parts going back to 0 on a carry. In a section of 5 talks, talk 2 becomes talk 3.
  // Talk 4 in the last of 2 sections has no successor (5 < 5 fails, then 2 < 2 fails), so the
  // place becomes talk 0 of section 0 in the next chapter.
  if (Record<StoryPlace>(*this).CurrentTalk + 1 < talks) {
    ++Record<StoryPlace>(*this).CurrentTalk;
  } else {
    Record<StoryPlace>(*this).CurrentTalk = 0;
    if (Record<StoryPlace>(*this).CurrentSection + 1 < sections) {
      ++Record<StoryPlace>(*this).CurrentSection;
    } else {
      Record<StoryPlace>(*this).CurrentSection = 0;
      if (Record<StoryPlace>(*this).SelectedChapter + 1 < static_cast<int>(chapters.size())) {
        ++Record<StoryPlace>(*this).SelectedChapter;
      } else {
        // The end of the last chapter: the story starts over from the beginning.
        Record<StoryPlace>(*this).SelectedChapter = 0;
        if (LayerManager* lm = LayerManager::Instance()) lm->SetLayer("StageSelectLayer");
      }
    }
  }
  // The save comes after the step, so it sees the new place and not the puzzle just finished.
  gm->SaveLastPlayedData();
  if (LayerManager* lm = LayerManager::Instance()) lm->SetLayer("NovelLayer");
}

void NextLayer::CheckSound() {
  Scene* s = GetScene();
  auto* sound = s ? s->FindComponent<SoundManager>() : nullptr;
  if (!sound) return;
  sound->StopAllBGM();
  sound->CurrentBGM = "bgm_result";
  // The track is played from CurrentBGM, so the field and the music asked for agree.
  sound->PlayBGM(sound->CurrentBGM);
}

}  // namespace nz
