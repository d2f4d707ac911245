#include "story/ending_layers.h"

#include "content/remote_data_manager.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/sound.h"
#include "engine/ui.h"
#include "state/game_manager.h"
#include "story/particles.h"

namespace nz {

NZ_REGISTER_COMPONENT(GoodClearLayer);
NZ_REGISTER_COMPONENT(BadEndLayer);

// The ending screens' settings kept beside their layouts (the layers' own entries in the game
// scene only name the class): a node "Settings" carrying this component.
class EndingLayerSettings : public Component {
  NZ_COMPONENT(EndingLayerSettings)
 public:
  void LoadSettings(const nlohmann::json& s) override { settings = s; }
  nlohmann::json settings;
};
NZ_REGISTER_COMPONENT(EndingLayerSettings);

GameManager* EndingLayerBase::GM() const { return GameManager::Instance(); }

SoundManager* EndingLayerBase::Sound() const {
  Scene* s = GetScene();
  return s ? s->FindComponent<SoundManager>() : nullptr;
}

void EndingLayerBase::LoadSettings(const nlohmann::json& s) { _settings = s; }

void EndingLayerBase::ApplySettings(const nlohmann::json& s) {
  if (auto it = s.find("useParticle"); it != s.end() && it->is_boolean())
    useParticle = it->get<bool>();
  if (auto it = s.find("ParticleScale"); it != s.end() && it->is_number())
    ParticleScale = it->get<float>();
}

void EndingLayerBase::Create() {
  LayerBase::Create();
  Node* root = GetNode();
  nlohmann::json merged = nlohmann::json::object();
  if (Node* st = root->Find("Settings"))
    if (auto* c = st->GetComponent<EndingLayerSettings>())
      if (c->settings.is_object()) merged = c->settings;
  if (_settings.is_object())
    for (auto& [k, v] : _settings.items()) merged[k] = v;
  ApplySettings(merged);

  _btnNext = root->FindDeep("btn_next");
  if (!_btnNext) Log().warn("### {}: \"btn_next\" not found", ClassName());
  Node* logo = root->FindDeep("logo");
  _title = logo ? logo->GetComponent<Image>() : nullptr;
  if (!_title) Log().warn("### {}: no image \"logo\"", ClassName());
  if (logo) logo->SetActive(false);
  if (!_created) {
    if (_btnNext) SetPointerClick(_btnNext->Name(), [this] { OnPointerClickBtnNext(); });
    _ads.Bind(*this, {});
  }
  _created = true;
}

void EndingLayerBase::Initialize() {
  LayerBase::Initialize();
  if (GameManager* gm = GM()) gm->CheckNetwork();
  OnEntry();
  if (GM())
    _ads.OnEntry(Record<AdCounters>(*this).TrapCount2nd,
                 RemoteDataManager::GetStatus().TrapCount2nd);
  if (_title) {
    SetThreshold(0);
    _title->GetNode()->SetActive(false);
  }
  if (useParticle)
    Entry().Invoke("PlayParticle", ending::kParticleDelay, [this] { PlayParticle(); });
  // Left (or left and entered again) within the delay: this entry's wipe is no longer wanted.
  Entry().Invoke("LogoMovement", ending::kLogoDelay, [this] { LogoMovement(); });
  if (SoundManager* s = Sound()) s->PlaySE(EntrySound());
}

void EndingLayerBase::PlayParticle() {
  if (ParticleManager* pm = ParticleManager::Instance())
    pm->PlayParticle(ending::kParticle, ending::kParticleX, ending::kParticleY, ending::kParticleZ,
                     ParticleScale);
}

void EndingLayerBase::SetThreshold(float t) {
  _fadeThreshold = t;
  if (!_title) return;
  // The wipe drawn as a left-to-right fill of the logo.
  _title->type = Image::Type::Filled;
  _title->fillMethod = Image::FillMethod::Horizontal;
  _title->fillOrigin = 0;
  _title->fillAmount = t;
}

void EndingLayerBase::LogoMovement() {
  if (!_title) return;
  _title->GetNode()->SetActive(true);
  SetThreshold(0);
  if (_wipeRoutine) StopRoutine(_wipeRoutine);
  _wipeRoutine = StartRoutine(Wipe());
}

Routine EndingLayerBase::Wipe() {
  const int frames = WipeFrames();
  const float divisor = static_cast<float>(WipeDivisor());
  for (int k = 1; k <= frames; ++k) {
    SetThreshold(static_cast<float>(k) / divisor);
    co_await EndOfFrame();
  }
}

void EndingLayerBase::OnPointerClickBtnNext() {
  AdCounters& counters = Record<AdCounters>(*this);
  if (_ads.Locked()) return;
  GameManager* gm = GM();
  if (!gm || !ads::CountReached(counters.InterstitialCount2nd,
                                RemoteDataManager::GetStatus().InterstitialCount2nd)) {
    ShowNovelLayer();
    return;
  }
  // The interstitial's dismissal brings the player back into the story.
  counters.InterstitialTrigger = TriggerWord();
  if (!ads::ShowInterstitial()) {
    // None to be had: the press goes on at once. Waiting would leave a player without ads on
    // this screen, and a request left standing would send some later screen on by surprise.
    counters.InterstitialTrigger.clear();
    ShowNovelLayer();
  }
}

void EndingLayerBase::LeaveAds() {
  if (GameManager* gm = GM()) {
    gm->HideRectangle();
    gm->ShowBanner();
  }
}

void EndingLayerBase::EnterNovelLayer() {
  if (LayerManager* lm = LayerManager::Instance()) {
    lm->PreInitialize("NovelLayer");
    lm->SetLayer("NovelLayer");
  }
  // The story may already have taken the music up again (its first talk names the same piece).
  if (SoundManager* s = Sound(); s && s->MusicPaused()) s->UnPause(s->CurrentBGM);
}

// ---------------------------------------------------------------- the good clear

void GoodClearLayer::OnEntry() {
  StoryPlace& story = Record<StoryPlace>(*this);
  Node* n = GetNode()->FindDeep("caption");
  Text* caption = n ? n->GetComponent<Text>() : nullptr;
  if (!caption) return;
  if (!_captionRead) {
    _layoutCaption = caption->text;
    _captionRead = true;
  }
  GameManager* gm = GM();
  const Talk* t = gm ? TalkAt(RemoteDataManager::GetData(), story.SelectedChapter,
                              story.CurrentSection, story.CurrentTalk)
                     : nullptr;
  caption->SetText(t && !t->Text.empty() ? t->Text : _layoutCaption);
}

void GoodClearLayer::ShowNovelLayer() {
  if (SoundManager* s = Sound()) s->PlaySE("kettei");
  LeaveAds();
  GameManager* gm = GM();
  if (gm) {
    Record<StoryPlace>(*this).CurrentTalk += 1;
    if (gm->PassSectionEnd(RemoteDataManager::GetData()) == GameManager::SectionEnd::StoryOver)
      if (LayerManager* lm = LayerManager::Instance()) lm->SetLayer("StageSelectLayer");
    gm->SaveLastPlayedData();
  }
  EnterNovelLayer();
}

// ---------------------------------------------------------------- the bad end

void BadEndLayer::OnEntry() {
  if (SoundManager* s = Sound()) s->Pause(s->CurrentBGM);
  GameManager* gm = GM();
  if (!gm) return;
  const auto& chapters = RemoteDataManager::GetData();
  chapterData = ChapterAt(chapters, Record<StoryPlace>(*this).SelectedChapter);
  currentSectionData = SectionAt(chapters, Record<StoryPlace>(*this).SelectedChapter,
                                 Record<StoryPlace>(*this).CurrentSection);
  if (const Talk* t =
          TalkAt(chapters, Record<StoryPlace>(*this).SelectedChapter,
                 Record<StoryPlace>(*this).CurrentSection, Record<StoryPlace>(*this).CurrentTalk)) {
    currentTalkData = *t;
  } else {
    // Content changed under the position: there is no talk to jump from, so the story is
    // re-entered where it stands and pulls the position onto a talk itself.
    Log().warn("### BadEndLayer: no talk at {}/{}/{}", Record<StoryPlace>(*this).SelectedChapter,
               Record<StoryPlace>(*this).CurrentSection, Record<StoryPlace>(*this).CurrentTalk);
    currentTalkData = Talk{};
  }
}

void BadEndLayer::ShowNovelLayer() {
  if (SoundManager* s = Sound()) s->PlaySE("kettei");
  LeaveAds();
  if (GameManager* gm = GM())
    if (!gm->FindTalkID(currentTalkData.Jump))
      Log().warn("### BadEndLayer: no talk with id {} to jump to", currentTalkData.Jump);
  EnterNovelLayer();
}

}  // namespace nz
