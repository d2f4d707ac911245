#include "menus/top_layer.h"

#include <fstream>

#include "content/remote_data_manager.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/platform.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/sound.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "state/game_manager.h"
#include "ui/settings_data.h"

namespace nz {

NZ_REGISTER_COMPONENT(TopLayer);

void TopLayer::LoadSettings(const nlohmann::json& s) {
  _bgmOnPath = s.value("bgmOn", _bgmOnPath);
  _bgmOffPath = s.value("bgmOff", _bgmOffPath);
  if (s.contains("isOpening")) _isOpening = static_cast<IsOpening>(s["isOpening"].get<int>());
  _openingTemplate = s.value("openingTemplate", _openingTemplate);
}

SoundManager* TopLayer::Sound() const {
  Scene* s = GetScene();
  return s ? s->FindComponent<SoundManager>() : nullptr;
}

void TopLayer::PlaySE(const std::string& id) {
  if (SoundManager* sm = Sound()) sm->PlaySE(id);
}

Image* TopLayer::FindImage(const std::string& path) {
  Node* n = GetNode()->Find(path);
  if (!n) {
    Log().warn("TopLayer: \"{}\" not found", path);
    return nullptr;
  }
  return n->GetComponent<Image>();
}

void TopLayer::Create() {
  LayerBase::Create();
  if (_created) return;
  _created = true;
  SetPointerUp("btn_start", [this] { OnPointerUpBtnStart(); });
  SetPointerUp("btn_i", [this] { OnPointerBtnI(); });
  SetPointerUp("btn_music", [this] { OnPointerBtnBGM(); });
  SetPointerUp("btn_review", [this] { OnPointerBtnReview(); });

  Resources& res = GetScene()->GetResources();
  _bgmOn = res.LoadSprite(_bgmOnPath);
  _bgmOff = res.LoadSprite(_bgmOffPath);
  _startButton = GetNode()->Find("btn_start");
  _startButtonImage = FindImage("btn_start");
  _rightCharacterImage = FindImage("Characters/chara_right");
  _leftCharacterImage = FindImage("Characters/chara_left");
  _centerCharacterImage = FindImage("Characters/chara_center");
  _backCharactersImage = FindImage("Characters/group");
  _titleImage = FindImage("Logo/title");
  _whiteImage = FindImage("white");
  if (Node* m = GetNode()->Find("btn_music")) _musicButtonImage = m->GetComponent<Image>();
  _loading = GetNode()->Find("Loading");
  if (_loading) _loadingSpinner = _loading->Find("spinner");
  if (_startButtonImage) _tempColor = _startButtonImage->color;
  if (GameManager::Instance()) _isBGM = Record<Progress>(*this).IsBGM;
}

void TopLayer::HideImages() {
  for (Image* img : {_startButtonImage, _rightCharacterImage, _leftCharacterImage,
                     _centerCharacterImage, _backCharactersImage, _titleImage, _whiteImage})
    if (img) img->GetNode()->SetActive(false);
}

void TopLayer::Initialize() {
  Progress& progress = Record<Progress>(*this);
  LayerBase::Initialize();
  GameManager* gm = GameManager::Instance();
  if (gm) gm->CheckNetwork();
  if (gm) gm->ShowBanner();
  // A title animation still running from an earlier entry would fight the new one.
  GetScene()->Tweens().Kill(GetNode());
  HideImages();
  _startPressed = false;
  if (_isOpening == IsOpening::Startup) {
    Entry().StartRoutine(DelayMethod(kOpeningDelay, [this] {
      GameManager* g = GameManager::Instance();
      if (!g || !Record<Progress>(*this).IsFirstOpen) return;
      // A player who finished the title with a tap and pressed start is on the way into the
      // story: the prologue would only flash over it. It is not kept for a later title either.
      if (_startPressed) {
        Record<Progress>(*this).IsFirstOpen = false;
        return;
      }
      ShowOpening();
    }));
  }
  SlowMovementButton();
  TitleMovement();
  HideKeptNotice();  // a notice left from an earlier entry has had its say
  if (_loading) _loading->SetActive(!(gm && Record<PlayGate>(*this).LoadDone));
  if (_musicButtonImage && gm) _musicButtonImage->SetSprite(progress.IsBGM ? _bgmOn : _bgmOff);
}

void TopLayer::Update() {
  // The start button waits for the content: say so while it has not arrived.
  GameManager* gm = GameManager::HeldInstance();
  bool loading = !(gm && Record<PlayGate>(*this).LoadDone);
  if (_loading && _loading->ActiveSelf() != loading) _loading->SetActive(loading);
  // Told once the title stands still in view: under the opening, or while the cast and the
  // flash come in, a player would miss it.
  if (!loading && !_keptNoticeGiven && RemoteDataManager::PlayingKeptStory() && TitleInView() &&
      !EntranceRunning())
    ShowKeptNotice();
  if (!loading) UpdateKeptMark();
  if (loading && _loadingSpinner) {
    // Turn in twelve steps a second, like the dots of a watch.
    float t = static_cast<float>(GetScene()->Time());
    _loadingSpinner->SetLocalRotation(-30.f * static_cast<int>(t * 12.f));
  }
}

bool TopLayer::MayRest() const {
  GameManager* gm = GameManager::HeldInstance();
  return gm && Record<PlayGate>(*this).LoadDone;
}

bool TopLayer::TitleInView() const {
  // The opening of a launch covers the title from its first entry until it ends or is tapped.
  GameManager* gm = GameManager::HeldInstance();
  if (_isOpening == IsOpening::Startup && gm && Record<Progress>(*this).IsFirstOpen) return false;
  return OpeningNode() == nullptr;
}

void TopLayer::ShowKeptNotice() {
  _keptNoticeGiven = true;
  GetScene()->GetTrace().Event("notice", {{"text", RemoteDataManager::kKeptNotice}});
  // Where the loading indicator stood: the story is there, only not the newest one.
  Node* n = GetNode()->CreateChild("KeptNotice");
  n->SetAnchoredPosition({0, -410});
  n->SetSizeDelta({460, 56});
  auto* bg = n->AddComponent<Image>();
  bg->color = {0.f, 0.f, 0.f, 0.5f};
  bg->raycastTarget = false;  // the start button under it still takes the tap
  Node* label = n->CreateChild("label");
  label->SetAnchors({0, 0}, {1, 1});
  label->SetSizeDelta({-20, 0});
  auto* t = label->AddComponent<Text>();
  t->text = RemoteDataManager::kKeptNotice;
  t->fontSize = 26;
  t->alignment = Text::Align::MiddleCenter;
  t->color = {1, 1, 1, 1};
  t->raycastTarget = false;
  _keptNotice = n;
  // Initialize may have removed the notice before this call comes; the null test in HideKeptNotice
  // then makes it do nothing.
  NZ_INVOKE(HideKeptNotice, kKeptNoticeSeconds);
}

void TopLayer::UpdateKeptMark() {
  const bool kept = RemoteDataManager::PlayingKeptStory();
  if (!kept && _keptMark) {
    _keptMark->Destroy();
    _keptMark = nullptr;
  }
  if (!kept || _keptMark) return;
  // Top right, across from the music button; a label, not a button.
  Node* n = GetNode()->CreateChild("KeptMark");
  n->SetAnchors({1, 1}, {1, 1});
  n->SetPivot({1, 1});
  n->SetAnchoredPosition({-20, -30});
  n->SetSizeDelta({170, 40});
  auto* bg = n->AddComponent<Image>();
  bg->color = {0.f, 0.f, 0.f, 0.45f};
  bg->raycastTarget = false;
  Node* label = n->CreateChild("label");
  label->SetAnchors({0, 0}, {1, 1});
  label->SetSizeDelta({0, 0});
  auto* t = label->AddComponent<Text>();
  t->text = kKeptMark;
  t->fontSize = 22;
  t->alignment = Text::Align::MiddleCenter;
  t->color = {1, 1, 1, 0.9f};
  _keptMark = n;
  GetScene()->MarkDirty();
}

void TopLayer::HideKeptNotice() {
  if (!_keptNotice) return;
  _keptNotice->Destroy();
  _keptNotice = nullptr;
}

// The action is taken by value so that it lives in the coroutine's frame across the wait; a
// reference to the caller's temporary would dangle by then. An empty function is skipped.
Routine TopLayer::DelayMethod(float waitTime, std::function<void()> action) {
  co_await Seconds(waitTime);
  if (action) action();
}

void TopLayer::SlowMovementButton() {
  if (!_startButtonImage) return;
  // The button's slow breathing reads the same drawn in steps of a twelfth of its opacity (new
  // frames close together where it fades fastest, far apart where it lingers, eight a second
  // on average): the title at rest then costs a fraction of drawing it every frame.
  constexpr float kPulseStep = 1.f / 12.f;
  tw::Fade(_startButtonImage, 0.f, 1.5f)
      .SetEase(Ease::InCubic)
      .SetLoops(-1, LoopType::Yoyo)
      .SetVisibleStep(kPulseStep);
}

void TopLayer::OnPointerDown(PointerEvent&) { FinishEntrance(); }

void TopLayer::FinishEntrance() {
  if (!_entrance.Alive()) return;
  _entrance.Complete();
  // What the steps started (fades, slides, the flash) ends where it was going.
  Scene* scene = GetScene();
  for (Image* img : {_rightCharacterImage, _leftCharacterImage, _centerCharacterImage,
                     _backCharactersImage, _titleImage, _whiteImage}) {
    if (!img) continue;
    scene->Tweens().Kill(img, true);
    scene->Tweens().Kill(img->GetNode(), true);
  }
  if (_whiteImage) _whiteImage->GetNode()->SetActive(false);
  scene->MarkDirty();
}

void TopLayer::TitleMovement() {
  // The entrance belongs to this visit of the title: left early (the writer's desk opens the
  // story at once), its flash and the title music must not come over the next screen.
  SequenceHandle seq = Entry().Hold(tw::NewSequence(GetNode()));
  _entrance = seq;
  auto appear = [](Image* img, auto move) {
    if (!img) return;
    img->SetAlpha(0.f);
    img->GetNode()->SetActive(true);
    tw::Fade(img, 255.f, 1.f).SetEase(Ease::InExpo);
    move(img->GetNode());
  };
  seq.InsertCallback(0.1f, [this] {
    HideImages();
    auto setY = [](Image* img, float y) {
      if (!img) return;
      Vec2 p = img->GetNode()->LocalPosition();
      img->GetNode()->SetLocalPosition({p.x, y});
    };
    auto setX = [](Image* img, float x) {
      if (!img) return;
      Vec2 p = img->GetNode()->LocalPosition();
      img->GetNode()->SetLocalPosition({x, p.y});
    };
    setY(_centerCharacterImage, -75.f);
    setX(_leftCharacterImage, -200.f);
    setX(_rightCharacterImage, 140.f);
    setY(_backCharactersImage, -20.f);
    setY(_titleImage, -35.f);
  });
  seq.InsertCallback(0.2f, [this, appear] {
    appear(_rightCharacterImage, [](Node* n) { tw::LocalMoveX(n, 110.f, 0.35f); });
  });
  seq.InsertCallback(0.55f, [this, appear] {
    appear(_leftCharacterImage, [](Node* n) { tw::LocalMoveX(n, -170.f, 0.35f); });
  });
  seq.InsertCallback(0.9f, [this, appear] {
    appear(_centerCharacterImage, [](Node* n) { tw::LocalMoveY(n, -95.f, 0.35f); });
  });
  seq.InsertCallback(1.25f, [this] {
    if (_backCharactersImage) {
      _backCharactersImage->SetAlpha(0.f);
      _backCharactersImage->GetNode()->SetActive(true);
      tw::Fade(_backCharactersImage, 255.f, 1.5f).SetEase(Ease::InExpo);
      tw::LocalMoveY(_backCharactersImage->GetNode(), 0.f, 0.75f);
    }
    if (_titleImage) {
      _titleImage->SetAlpha(0.f);
      _titleImage->GetNode()->SetActive(true);
      tw::Fade(_titleImage, 255.f, 1.5f);
      tw::LocalMoveY(_titleImage->GetNode(), -55.f, 0.75f);
    }
  });
  seq.InsertCallback(2.0f, [this] {
    if (!_whiteImage) return;
    _whiteImage->SetAlpha(255.f);
    PlaySE("top_anime");
    _whiteImage->GetNode()->SetActive(true);
    tw::Fade(_whiteImage, 0.f, 0.015f).SetEase(Ease::InCubic).SetLoops(7, LoopType::Yoyo);
  });
  seq.InsertCallback(kStartShownAt, [this] {
    CheckBGMSound();
    if (_startButtonImage) _startButtonImage->GetNode()->SetActive(true);
    if (_whiteImage) _whiteImage->GetNode()->SetActive(false);
  });
}

void TopLayer::CheckBGMSound() {
  SoundManager* sm = Sound();
  // Coming back to the title while its own track is current leaves the music alone instead of
  // starting it over.
  if (!sm || sm->CurrentBGM == "top") return;
  sm->StopAllBGM();
  sm->CurrentBGM = "top";
  sm->PlayBGM("top");
}

void TopLayer::OnPointerUpBtnStart() {
  GameManager* gm = GameManager::Instance();
  if (!gm || !Record<PlayGate>(*this).LoadDone) return;  // the indicator beside the button says why
  _startPressed = true;
  PlaySE("top_start");
  FastMovemontButton();
}

void TopLayer::FastMovemontButton() {
  if (!_startButtonImage) return;
  Scene* scene = GetScene();
  scene->Tweens().Kill(_startButtonImage);
  _startButtonImage->SetColor(_tempColor);
  tw::Fade(_startButtonImage, 0.f, 0.15f).SetEase(Ease::InCubic).SetLoops(-1, LoopType::Yoyo);
  SequenceHandle seq = tw::NewSequence(GetNode());
  seq.AppendInterval(kStartBlinkTime);
  seq.AppendCallback([this] { GetScene()->Tweens().Kill(_startButtonImage); });
  seq.AppendInterval(kStartSwitchGap);
  seq.AppendCallback([this] {
    // A second press during the blink restarts the blink, but the story is entered once: by
    // the time a later sequence ends, the title has already been left.
    LayerManager* lm = LayerManager::Instance();
    if (lm && lm->CurrentScreen() == ScreenId::Top) {
      if (GameManager* g = GameManager::Instance()) g->LoadLastPlayedData();
      lm->SetLayer(ScreenId::Novel);
    }
    _startButtonImage->SetColor(_tempColor);
  });
}

void TopLayer::SetIsBGM(bool on) {
  _isBGM = on;
  SoundManager* sm = Sound();
  if (sm) {
    sm->SetMusicOn(on);
    sm->SetSoundEffectsOn(on);
  }
  if (GameManager::Instance()) Record<Progress>(*this).IsBGM = on;
  if (_musicButtonImage) _musicButtonImage->SetSprite(on ? _bgmOn : _bgmOff);
  if (!sm) return;
  if (on) {
    if (!sm->CurrentBGM.empty()) sm->PlayBGM(sm->CurrentBGM);
  } else {
    sm->StopAllBGM();
  }
}

void TopLayer::OnPointerBtnBGM() {
  GameManager* gm = GameManager::Instance();
  bool now = gm ? Record<Progress>(*this).IsBGM : _isBGM;
  SetIsBGM(!now);
}

void TopLayer::OnPointerBtnI() {
  PlaySE("kettei");
  auto settings = EditorSettingData::Load(GetScene()->GetResources());
  if (!settings || settings->PRIVACY_POLICY.empty()) {
    Log().warn("TopLayer: no privacy policy address in the settings");
    return;
  }
  if (IServices* p = GetScene()->Platform()) p->OpenURL(settings->PRIVACY_POLICY);
}

void TopLayer::OnPointerBtnReview() {
  PlaySE("kettei");
  if (!RemoteDataManager::IsDone()) {
    Log().warn("TopLayer: the content has not arrived; no review link yet");
    return;
  }
  const std::string& link = RemoteDataManager::GetStatus().ShareLink;
  if (link.empty()) {
    Log().warn("TopLayer: the content has no share_link");
    return;
  }
  if (IServices* p = GetScene()->Platform()) p->OpenURL(link);
}

void TopLayer::ShowOpening() {
  Progress& progress = Record<Progress>(*this);
  GameManager* gm = GameManager::Instance();
  if (gm && progress.IsFirstOpen) {
    progress.IsFirstOpen = false;
    gm->Save();
  }
  Log().info("IsFirstOpen : {}", gm ? progress.IsFirstOpen : false);

  // The opening is built from its own scene file, as a child of the title, so it is drawn over
  // the title and goes away with it. The file's "opening" object holds the component's settings.
  std::string file = GetScene()->GetResources().AssetsDir() + "/" + _openingTemplate;
  nlohmann::json tmpl;
  try {
    std::ifstream in(file);
    tmpl = nlohmann::json::parse(in);
  } catch (const std::exception& e) {
    Log().error("TopLayer: opening template {}: {}", file, e.what());
    return;
  }
  if (!tmpl.is_object()) {
    Log().error("TopLayer: opening template {} is not an object", file);
    return;
  }
  nlohmann::json comp = tmpl.value("opening", nlohmann::json::object());
  comp["type"] = ScreenName(ScreenId::Opening);
  comp["_isOpening"] = static_cast<int>(_isOpening);
  nlohmann::json image = {{"type", "Image"}, {"color", "#FFFFFF00"}, {"preserveAspect", true}};
  nlohmann::json node = {{"name", ScreenName(ScreenId::Opening)},
                         {"stretch", true},
                         {"components", nlohmann::json::array({image, comp})},
                         {"children", tmpl.value("nodes", nlohmann::json::array())}};
  std::string err;
  if (!GetScene()->LoadSceneJson({{"nodes", nlohmann::json::array({node})}}, file, GetNode(), &err))
    Log().error("TopLayer: opening not built: {}", err);
}

Node* TopLayer::OpeningNode() const {
  for (auto& ch : GetNode()->Children())
    if (ch->Name() == ScreenName(ScreenId::Opening) && !ch->PendingDestroy()) return ch.get();
  return nullptr;
}

}  // namespace nz
