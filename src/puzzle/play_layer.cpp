#include "puzzle/play_layer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "content/content_check.h"
#include "content/remote_data_manager.h"
#include "content/touch_target.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/platform.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/sound.h"
#include "engine/ui.h"
#include "puzzle/pinch_scaling_manager.h"
#include "puzzle/play_dialogs.h"
#include "state/game_manager.h"
#include "ui/dialog.h"
#include "ui/model_manager.h"
#include "ui/settings_data.h"

namespace nz {

NZ_REGISTER_COMPONENT(PlayLayer);
NZ_REGISTER_COMPONENT(PuzzleTapTarget);

namespace {

// The size the answer values are authored for, used when a talk's picture cannot be loaded.
constexpr float kNominalWidth = 750.f;
constexpr float kNominalHeight = 935.f;

template <class T>
T* ComponentAt(Node* root, const std::string& path) {
  Node* n = root ? root->Find(path) : nullptr;
  return n ? n->GetComponent<T>() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- settings and creation

void PlayLayer::LoadSettings(const nlohmann::json& s) {
  if (auto it = s.find("answerPattern"); it != s.end()) {
    if (it->is_number_integer())
      _answerPattern =
          it->get<int>() == 1 ? AnswerPattern::TapAnswerButton : AnswerPattern::TapImage;
    else if (it->is_string())
      _answerPattern = it->get<std::string>() == "TapAnswerButton" ? AnswerPattern::TapAnswerButton
                                                                   : AnswerPattern::TapImage;
  }
  _isShake = s.value("isShake", _isShake);
  _isFadeStageImage = s.value("isFadeStageImage", _isFadeStageImage);
  _isTitle = s.value("isTitle", _isTitle);
  _selectDialog = s.value("selectDialog", _selectDialog);
  _sokodaPath = s.value("sokoda", _sokodaPath);
  _scrollPath = s.value("scrollView", _scrollPath);
  _answerIconPath = s.value("answerIcon", _answerIconPath);
  _tutorialPath = s.value("tutorialDialog", _tutorialPath);
  _confirmPath = s.value("confirmDialog", _confirmPath);
  _touchBlockPath = s.value("touchBlock", _touchBlockPath);
}

void PlayLayer::Create() {
  LayerBase::Create();
  _created = true;
  _isTitleProp = _isTitle;
  _isFadeStageImageProp = _isFadeStageImage;
  if (GameManager::Instance()) {
    Record<Progress>(*this).IsRetry = false;
  }
  _touchManager = TouchManager(false, Vec2{0, 0}, TouchManager::kBegan);
  Node* root = GetNode();
  _sokoda = root->Find(_sokodaPath);
  if (Node* sv = root->Find(_scrollPath))
    _pinchScalingManager = sv->GetComponent<PinchScalingManager>();
  _tutorialDialog = root->Find(_tutorialPath);
  _confirmDialog = root->Find(_confirmPath);
  _answerIcon = root->Find(_answerIconPath);
  _touchBlock = root->Find(_touchBlockPath);
  _cover = ComponentAt<Image>(root, "Cover");
  _stageImageObj = root->Find(_stageImagePath);
  _stageImage = ComponentAt<Image>(root, _stageImagePath);
  _answerLayer = ComponentAt<Image>(root, _answerLayerPath);
  _titlePlate = ComponentAt<Image>(root, "Title");
  _titleText = ComponentAt<Text>(root, "Title/txt_title");
  _stageText = ComponentAt<Text>(root, "StageText");
  _answerButton = root->Find("AnswerButton");
  _missingText = root->Find(_stageImagePath + "/MissingText");
  if (_answerIcon) _answerIcon->SetActive(false);
  if (_touchBlock) _touchBlock->SetActive(false);
  if (_sokoda) {
    _sokodaRestPos = _sokoda->LocalPosition();
    _sokoda->SetActive(false);
  }
  if (!_stageImage || !_answerLayer)
    Log().error("### PlayLayer: no stage image or answer region at \"{}\"", _stageImagePath);
  if (!_pinchScalingManager)
    Log().warn("### PlayLayer: no PinchScalingManager on \"{}\"", _scrollPath);
  if (_stageImageObj) _stageImageObj->SetLocalScale({1, 1});

  SetPointerClick("btn_back", [this] { OnPointerClickBtnBack(); });
  SetPointerClick("btn_hint", [this] { OnPointerClickHint(); });
  SetPointerClick("btn_question", [this] { OnPointerClickQuestion(); });
  SetPointerClick("btn_log", [this] { OnPointerClickLog(); });
  SetPointerClick("btn_clue", [this] { OnPointerClickClue(); });
  SetPointerClick("btn_setting", [this] { OnPointerBtnConfig(); });
  SetPointerClick(_tutorialPath + "/btn_close", [this] { OnPointerBtnTutorialClose(); });
  if (_confirmDialog) {
    SetPointerClick(_confirmPath + "/btn_yes", [this] { OnPointerBtnYes(); });
    SetPointerClick(_confirmPath + "/btn_no", [this] { OnPointerBtnNo(); });
  }
  if (_answerLayer) _answerLayer->GetNode()->SetActive(true);
  if (_answerPattern == AnswerPattern::TapAnswerButton) {
    SetPointerClick("AnswerButton", [this] { CheckAnswerConfirmation(); });
    if (_answerButton) _answerButton->SetActive(false);
    // In this mode only the button judges: the region itself takes no taps, so every tap on
    // the picture just marks a spot.
    if (_answerLayer) _answerLayer->raycastTarget = false;
  }
}

void PlayLayer::PreInitialize() {
  _doNotInit = false;
  if (_stageImageObj) _stageImageObj->SetLocalScale({1, 1});
}

void PlayLayer::Initialize() {
  if (!_created) Create();
  LayerBase::Initialize();
  GameManager* gm = GameManager::Instance();
  if (gm) {
    gm->CheckNetwork();
    // No rectangle of a result screen stays over the picture.
    gm->HideRectangle();
    gm->HideTrapRectangle();
  }
  UIManager* ui = UIManager::Instance();
  // The puzzle carries its own bar; the shared header would cover it.
  if (ui && ui->IsHeaderShown()) ui->SetIsHeader(false);

  if (_doNotInit) {
    SetPlaying(true);
    // The chapter list paused the music on its way in; coming back to the puzzle resumes it,
    // or it would stay silent into the story (the same piece is not started again there).
    if (auto* sound = GetScene() ? GetScene()->FindComponent<SoundManager>() : nullptr;
        sound && sound->MusicPaused())
      sound->UnPause(sound->CurrentBGM);
    _cutIn.Play();
    if (!_pendingOutcome.empty()) {
      std::string layer = _pendingOutcome;
      _pendingOutcome.clear();
      if (layer == "ClearLayer")
        NZ_INVOKE(ShowClearLayer, kOutcomeDelay);
      else
        NZ_INVOKE(ShowMissLayer, kOutcomeDelay);
    }
  } else {
    // A puzzle left half way (back button during the cut-in, then another section) is dropped.
    _cutIn.Kill();
    _cutIn.Reset();
    _pendingOutcome.clear();
    if (_tapTaken) {
      if (_answerIcon) _answerIcon->SetActive(false);
      if (_sokoda) _sokoda->SetActive(false);
    }
    _tapTaken = false;

    const Section* section =
        RemoteDataManager::GetSection(gm ? Record<StoryPlace>(*this).SelectedChapter : 0,
                                      gm ? Record<StoryPlace>(*this).CurrentSection : 0);
    const Talk* talk =
        RemoteDataManager::GetTalk(gm ? Record<StoryPlace>(*this).SelectedChapter : 0,
                                   gm ? Record<StoryPlace>(*this).CurrentSection : 0,
                                   gm ? Record<StoryPlace>(*this).CurrentTalk : 0);
    if (section)
      currentSectionData = *section;
    else
      currentSectionData.reset();
    if (talk)
      currentTalkData = *talk;
    else
      Log().error("### PlayLayer: no talk at the current position");
    SetStageImage();
    ShowPlace(gm ? Record<StoryPlace>(*this).SelectedChapter : 0);
    if (_pinchScalingManager) {
      _pinchScalingManager->scale = 1.f;
      _pinchScalingManager->UpdateScaling();
    }
    if (_cover) {
      _cover->GetNode()->SetActive(true);
      _cover->SetColor({0, 0, 0, 0});
      _cover->SetEnabled(false);
    }
    if (_titlePlate) _titlePlate->GetNode()->SetActive(false);
    if (_titleText) _titleText->GetNode()->SetActive(false);
    if (_stageText) _stageText->GetNode()->SetActive(false);
    if (_stageImage) {
      _stageImage->SetEnabled(false);
      _stageImage->SetEnabled(true);
    }
    if (_stageImageObj) _stageImageObj->SetActive(true);
    if (ui) ui->SetCallbackBtnBack([this] { OnPointerClickBtnBack(); });
    if (ModelManager* mm = ModelManager::Instance()) {
      mm->AddGestureCallback(FlickDirection::Right, [this] { FlickRightCallback(); });
      mm->AddGestureCallback(FlickDirection::Left, [this] { FlickLeftCallback(); });
    }
    // A retry asks its question here (no cushion comes before it). The wish is spent on this
    // entry: left standing, the next puzzle would ask twice, the cushion's way and this one.
    if (gm && std::exchange(Record<Progress>(*this).IsRetry, false) && !_shownQuestion)
      ShowQuestion();
  }
  _doNotInit = false;
  _answerCheck = false;
  if (_answerPattern == AnswerPattern::TapAnswerButton && _answerButton)
    _answerButton->SetActive(false);
  if (Node* n = GetNode()->Find("IamgeBackGround")) n->SetActive(false);
}

void PlayLayer::Update() {
  if (Playing()) _touchManager.update(GetScene()->GetInput());
  // The marker sits on the picture but keeps its size on screen whatever the zoom.
  if (_answerIcon && _pinchScalingManager && _pinchScalingManager->scale > 0.f) {
    float k = 1.f / _pinchScalingManager->scale;
    _answerIcon->SetLocalScale({k, k});
  }
}

// ---------------------------------------------------------------- illustration

void PlayLayer::SetStageImage() {
  if (!_stageImage || !_stageImageObj) return;
  if (currentTalkData.Illust) {
    std::string path = ResourcePath(ContentResource::Stage, *currentTalkData.Illust);
    Sprite* sprite = GetScene()->GetResources().LoadSprite(path);
    if (sprite->Empty()) {
      // No picture to play on: a plain board that says so, with the answer region still in
      // place so the puzzle can be finished.
      Log().error("### PlayLayer: the illustration \"{}\" is missing", path);
      _stageImage->SetSprite(nullptr);
      _stageImage->SetColor(Color::FromRGBA8(42, 36, 48));
    } else {
      _stageImage->SetSprite(sprite);
      _stageImage->SetColor({1, 1, 1, 1});
    }
  }
  const Sprite* shown = _stageImage->sprite;
  bool missing = !shown || shown->Empty();
  if (_missingText) _missingText->SetActive(missing);
  _originalTextureSize =
      missing ? Vec2{kNominalWidth, kNominalHeight}
              : Vec2{static_cast<float>(shown->width), static_cast<float>(shown->height)};
  _stageImageSize = _stageImageObj->sizeDelta();
  _spriteMagnification = _stageImageSize.x / _originalTextureSize.x;
  SetDebugMode();
}

// A product of the magnification and an answer value, cut toward zero. Content may hold any
// 32-bit value, so the sum is made in double (exact for these) and the result held inside int's
// range: a region far off the picture stays far off instead of wrapping round onto it.
static int FitAnswerValue(double m, int64_t value) {
  double v = std::trunc(m * static_cast<double>(value));
  if (!(v == v)) return 0;  // NaN from an unusable magnification
  constexpr double kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
  return static_cast<int>(std::clamp(v, kMin, kMax));
}

AnswerRegionFit FitAnswerRegion(float m, const Talk& t) {
  AnswerRegionFit f;
  f.w = FitAnswerValue(m, t.AnswerW);
  f.h = FitAnswerValue(m, t.AnswerH);
  f.x = FitAnswerValue(m, t.AnswerX);
  f.y = FitAnswerValue(m, int64_t{PlayLayer::kAnswerBaseHeight} - t.AnswerY);
  return f;
}

bool AnswerRegionHolds(const Talk& t, float x, float y) {
  const int64_t a = t.AnswerW / 2, b = t.AnswerH / 2;
  const double x0 = static_cast<double>(t.AnswerX - a), x1 = static_cast<double>(t.AnswerX + a);
  const double y0 = static_cast<double>(t.AnswerY - b), y1 = static_cast<double>(t.AnswerY + b);
  return x0 <= x && x <= x1 && y0 <= y && y <= y1;
}

void PlayLayer::SetDebugMode() {
  if (!_answerLayer) return;
  const AnswerRegionFit f = FitAnswerRegion(_spriteMagnification, currentTalkData);
  const float w = static_cast<float>(f.w), h = static_cast<float>(f.h);
  Node* region = _answerLayer->GetNode();
  region->SetSizeDelta({w, h});
  _answerColliderSize = {w, h};
  _answerColliderOffset = {static_cast<float>(f.w / 2), static_cast<float>(f.h / 2)};
  region->SetAnchoredPosition({static_cast<float>(f.x), static_cast<float>(f.y)});
}

Vec2 PlayLayer::TapToIllustrationPixels(Vec2 screen) const {
  if (!_stageImageObj || _spriteMagnification == 0.f) return {};
  // Through the picture's own transform, so a zoomed and panned picture maps right too.
  Vec2 local = _stageImageObj->CanvasToLocal(Input::ScreenToCanvas(screen));
  Rect r = _stageImageObj->LocalRect();
  Vec2 p = (local - Vec2{r.x, r.y}) / _spriteMagnification;
  return {p.x, _originalTextureSize.y - p.y};
}

Vec2 PlayLayer::IllustrationPixelsToScreen(Vec2 pixels) const {
  if (!_stageImageObj) return {};
  Rect r = _stageImageObj->LocalRect();
  Vec2 local{r.x + pixels.x * _spriteMagnification,
             r.y + (_originalTextureSize.y - pixels.y) * _spriteMagnification};
  return Input::CanvasToScreen(_stageImageObj->LocalToCanvas().Apply(local));
}

namespace {

// Canvas units per local unit of a node, along its own x and y.
Vec2 UnitsOnCanvas(const Affine& m) { return {std::hypot(m.a, m.b), std::hypot(m.c, m.d)}; }

Rect Bounds(const Affine& m, const Rect& r) {
  Vec2 p = m.Apply({r.x, r.y}), q = m.Apply({r.XMax(), r.YMax()});
  return {std::min(p.x, q.x), std::min(p.y, q.y), std::abs(q.x - p.x), std::abs(q.y - p.y)};
}

}  // namespace

Rect PlayLayer::AnswerTouchTarget() const {
  if (!_stageImageObj || !_answerLayer) return {};
  // Worked out on the picture's own plane, where the region and the picture's edges are level,
  // and then put on the canvas.
  const Affine toCanvas = _stageImageObj->LocalToCanvas();
  const Affine toPicture = toCanvas.Inverse() * _answerLayer->GetNode()->LocalToCanvas();
  const Rect region = Bounds(toPicture, _answerLayer->GetNode()->LocalRect());
  const Rect target = TouchTarget(region, _stageImageObj->LocalRect(), UnitsOnCanvas(toCanvas));
  return Bounds(toCanvas, target);
}

bool PlayLayer::InAnswerTouchTarget(Vec2 screen) const {
  if (!_answerLayer || !_answerLayer->GetNode()->ActiveInHierarchy()) return false;
  return AnswerTouchTarget().Contains(Input::ScreenToCanvas(screen));
}

void PlayLayer::ShowPlace(int chapter) {
  // Where in the story this puzzle stands, on the layer's own bar.
  if (auto* t = ComponentAt<Text>(GetNode(), "Bar/SectionName"))
    t->SetText(currentSectionData ? currentSectionData->SectionName : std::string());
  if (auto* t = ComponentAt<Text>(GetNode(), "Bar/ChapterName")) {
    const Chapter* c = RemoteDataManager::GetChapter(chapter);
    t->SetText(c ? c->ChapterName : std::string());
  }
}

void PlayLayer::FadeStageImage() {
  GameManager* gm = GameManager::Instance();
  if (!_isFadeStageImage || !gm || Record<StoryPlace>(*this).CurrentSection == 0 || !_stageImage)
    return;
  tw::Fade(_stageImage, 1.f, kFadeStageImageTime);
}

void PlayLayer::SetHeader(bool show) {
  for (const char* name : {"btn_back", "btn_hint", "btn_question", "btn_setting"})
    if (Node* n = GetNode()->Find(name)) n->SetActive(show);
}

// ---------------------------------------------------------------- taps

bool PlayLayer::Playing() const {
  GameManager* gm = GameManager::Instance();
  return gm && Record<PlayGate>(*this).isPlaying;
}

void PlayLayer::SetPlaying(bool v) {
  if (GameManager::Instance()) Record<PlayGate>(*this).isPlaying = v;
}

bool PlayLayer::MarkerVisible() const { return _answerIcon && _answerIcon->ActiveSelf(); }

bool PlayLayer::CutInRunning() const { return _cutIn.Alive(); }

bool PlayLayer::TouchInProgress(bool fromPointer) const {
  // A tap delivered as a pointer event is a touch, even when it went down and up within one
  // frame (a quick tap, or an input script) so the per-frame tracker never saw it.
  return fromPointer || _touchManager.getTouch()._touch_flag;
}

void PlayLayer::GiveFeedback() {
  ModelManager* mm = ModelManager::Instance();
  if (mm && mm->IsVivration)
    if (IServices* p = GetScene()->Platform()) p->Haptic();
}

void PlayLayer::OnClickStageImage() { TapStage(GetScene()->GetInput().MousePosition(), false); }

void PlayLayer::OnClickAnswer() { TapAnswer(GetScene()->GetInput().MousePosition(), false); }

void PlayLayer::OnClickStageImage(const PointerEvent& e) { TapStage(e.position, true); }

void PlayLayer::OnClickAnswer(const PointerEvent& e) { TapAnswer(e.position, true); }

void PlayLayer::TapStage(Vec2 screen, bool fromPointer) {
  if (_answerCheck) return;
  const bool tapImage = _answerPattern == AnswerPattern::TapImage;
  // A finger that lands on a small answer's fingertip margin found it. (With the answer button
  // the marker shows first and the player can still move it, so the drawn region judges there.)
  if (tapImage && InAnswerTouchTarget(screen)) return TapAnswer(screen, fromPointer);
  // One answer per puzzle: once the cut-in has started the picture takes no more taps, and a tap
  // it does not take makes no sound, so the player does not think it counted.
  if (tapImage && (MarkerVisible() || _tapTaken)) return;
  PlaySE("etoki_tap");
  GiveFeedback();
  if (_isShake && _stageImageObj) {
    // A shake still running is finished first, so shakes never drift the picture.
    GetScene()->Tweens().Kill(_stageImageObj, true);
    tw::ShakePosition(_stageImageObj, kShakeTime, kShakeStrength, 10, 90, false, true);
  }
  if (!Playing()) return;
  if (TouchInProgress(fromPointer)) {
    MoveMarker(screen);
    if (tapImage)
      SokodaMovement(false);
    else if (_answerIcon)
      _answerIcon->SetActive(true);
  }
  _touchPosition = TapToIllustrationPixels(screen);
  if (!tapImage && _answerButton) _answerButton->SetActive(true);
}

void PlayLayer::TapAnswer(Vec2 screen, bool fromPointer) {
  if (MarkerVisible() || _tapTaken || _answerCheck) return;
  PlaySE("etoki_tap");
  GiveFeedback();
  if (!Playing()) return;
  if (TouchInProgress(fromPointer)) {
    MoveMarker(screen);
    if (_answerIcon) _answerIcon->SetActive(true);
  }
  SokodaMovement(true);
}

void PlayLayer::MoveMarker(Vec2 screen) {
  if (!_answerIcon || !_answerIcon->Parent()) return;
  Vec2 local = _answerIcon->Parent()->CanvasToLocal(Input::ScreenToCanvas(screen));
  _answerIcon->SetLocalPosition(local);
}

void PlayLayer::CheckAnswerConfirmation() {
  if (_answerCheck) return;
  _answerCheck = true;
  const Talk& t = currentTalkData;
  const bool clear = AnswerRegionHolds(t, _touchPosition.x, _touchPosition.y);
  _tapTaken = true;
  if (clear)
    NZ_INVOKE(ShowClearLayer, kOutcomeDelay);
  else
    NZ_INVOKE(ShowMissLayer, kOutcomeDelay);
}

void PlayLayer::SokodaMovement(bool isClear) {
  _tapTaken = true;
  if (!_sokoda) {
    // No cut-in in this layout: the outcome still comes at its time.
    if (isClear)
      NZ_INVOKE(ShowClearLayer, kOutcomeTime);
    else
      NZ_INVOKE(ShowMissLayer, kOutcomeTime);
    Invoke("ShowMarker", kMarkerTime, [this] {
      if (_answerIcon) _answerIcon->SetActive(true);
    });
    return;
  }
  Node* sokoda = _sokoda;
  sokoda->SetActive(false);
  sokoda->SetLocalPosition({kSokodaStartX, _sokodaRestPos.y});
  // Made in the tap's frame, the timeline takes its first step in the next, so its steps fall
  // due counted from the tap itself.
  StartCutIn(isClear);
}

void PlayLayer::StartCutIn(bool isClear) {
  Node* sokoda = _sokoda;
  if (!sokoda) return;
  SequenceHandle seq = tw::NewSequence(sokoda);
  seq.AppendInterval(kSokodaDelay);
  seq.AppendCallback([sokoda] { sokoda->SetActive(true); });
  seq.Append(tw::LocalMoveX(sokoda, 0.f, kSokodaMoveTime).SetEase(Ease::OutBack, 1.2f));
  seq.AppendInterval(kSokodaStayTime - kSokodaMoveTime);
  seq.AppendCallback([this] {
    if (_answerIcon) _answerIcon->SetActive(true);
  });
  seq.Append(tw::LocalMoveX(sokoda, kSokodaEndX, kSokodaMoveTime).SetEase(Ease::InCubic));
  seq.AppendCallback([this, sokoda, isClear] {
    sokoda->SetActive(false);
    if (isClear)
      NZ_INVOKE(ShowClearLayer, kOutcomeDelay);
    else
      NZ_INVOKE(ShowMissLayer, kOutcomeDelay);
  });
  _cutIn = seq;
}

// ---------------------------------------------------------------- outcome and question

void PlayLayer::ShowClearLayer() { Outcome("ClearLayer"); }

void PlayLayer::ShowMissLayer() { Outcome("MissLayer"); }

void PlayLayer::Outcome(const std::string& layer) {
  if (_doNotInit) {
    // The player is on the chapter list: the outcome waits for the puzzle to come back.
    _pendingOutcome = layer;
    return;
  }
  if (LayerManager* lm = LayerManager::Instance()) lm->SetLayer(layer);
  if (_answerIcon) _answerIcon->SetActive(false);
  if (_sokoda) _sokoda->SetActive(false);
  _tapTaken = false;
  _cutIn.Reset();
  if (_pinchScalingManager) {
    _pinchScalingManager->scale = 1.f;
    _pinchScalingManager->UpdateScaling();
  }
}

void PlayLayer::ShowQuestion(bool mayAskReview) {
  Progress& progress = Record<Progress>(*this);
  if (_shownQuestion) return;
  GameManager* gm = GameManager::Instance();
  UIManager* ui = UIManager::Instance();
  if (!gm || !ui) return;
  // The question button may already have it up (the review request's buttons ask again).
  if (ui->IsDialogOpen("QuestionDialog")) return;
  // The review request comes in place of the card, alone: the card waits for its answer.
  if (ui->IsDialogOpen("ReviewDialog")) return;
  progress.ReviewCount += 1;
  const int64_t threshold = RemoteDataManager::GetRemoteData().Status.ReviewCount;
  if (!mayAskReview || threshold >= progress.ReviewCount || gm->CheckIsReviewDone()) {
    _shownQuestion = true;
    Record<PlayGate>(*this).isPlaying = false;
    ui->DialogDispTime = 0.5f;
    if (ui->OverFade) ui->OverFade->SetEnabled(true);
    ui->ShowDialog("QuestionDialog");
  } else {
    std::string text;
    if (auto settings = EditorSettingData::Load(GetScene()->GetResources()))
      text = settings->REVIEW_DEFAULT_TEXT;
    if (auto* review = dynamic_cast<ReviewDialog*>(ui->GetDialog("ReviewDialog")))
      review->SetDefaultEvent(text);
    ui->ShowDialog("ReviewDialog");
    progress.ReviewCount = 0;
  }
  if (_touchBlock) _touchBlock->SetActive(false);
}

// ---------------------------------------------------------------- buttons

void PlayLayer::PlaySE(const std::string& id) {
  if (Scene* s = GetScene())
    if (auto* sound = s->FindComponent<SoundManager>()) sound->PlaySE(id);
}

void PlayLayer::OnPointerClickBtnBack() {
  PlaySE("modoru");
  SetPlaying(false);
  if (LayerManager* lm = LayerManager::Instance()) lm->ChangeLayer("StageSelectLayer", true);
  _doNotInit = true;
  // The cut-in stands still while the player is away, and goes on when the puzzle resumes.
  _cutIn.Pause();
}

void PlayLayer::OnPointerClickHint() {
  PlaySE("kettei");
  if (!Playing()) return;
  SetPlaying(false);
  if (UIManager* ui = UIManager::Instance()) {
    ui->DialogDispTime = 0.f;
    ui->ShowDialog("HintDialog");
  }
}

void PlayLayer::OnPointerClickQuestion() {
  PlaySE("kettei");
  if (!Playing()) return;
  UIManager* ui = UIManager::Instance();
  // A dialog closed a moment before gives play back on its own delay, even with the question
  // opened meanwhile: the button must not open it a second time over itself.
  if (ui && ui->IsDialogOpen("QuestionDialog")) return;
  SetPlaying(false);
  if (ui) {
    ui->DialogDispTime = 0.5f;
    ui->ShowDialog("QuestionDialog");
  }
}

void PlayLayer::OnPointerClickLog() {
  PlaySE("kettei");
  if (!Playing()) return;
  SetPlaying(false);
  if (UIManager* ui = UIManager::Instance()) {
    ui->DialogDispTime = 0.5f;
    ui->ShowDialog("LogDialog");
  }
}

// The clue notebook opens over the puzzle and holds only the input gate, as the backlog does:
// zoom, marker, hints and the question stay as they are.
void PlayLayer::OnPointerClickClue() {
  PlaySE("kettei");
  if (!Playing()) return;
  SetPlaying(false);
  if (UIManager* ui = UIManager::Instance()) {
    ui->DialogDispTime = 0.5f;
    ui->ShowDialog("ClueDialog");
  }
}

void PlayLayer::OnPointerBtnConfig() {
  PlaySE("kettei");
  if (!Playing()) return;
  SetPlaying(false);
  if (UIManager* ui = UIManager::Instance()) {
    ui->DialogDispTime = 0.5f;
    ui->ShowDialog("ConfigDialog");
  }
}

void PlayLayer::OnPointerBtnTutorialClose() {
  if (_tutorialDialog) _tutorialDialog->SetActive(false);
  if (GameManager::Instance()) Record<Progress>(*this).IsTutorialPlayed = true;
}

void PlayLayer::OnPointerBtnYes() {
  if (_confirmDialog) _confirmDialog->SetActive(false);
}

void PlayLayer::OnPointerBtnNo() {
  if (_confirmDialog) _confirmDialog->SetActive(false);
}

void PlayLayer::FlickRightCallback() {
  UIManager* ui = UIManager::Instance();
  if (!ui || ui->NowPage == 1) return;
  ui->FlickDialog(_selectDialog, static_cast<int>(FlickDirection::Right), ui->NowPage - 1);
  ui->NowPage -= 1;
}

void PlayLayer::FlickLeftCallback() {
  UIManager* ui = UIManager::Instance();
  if (!ui || ui->NowPage == ui->MaxPage) return;
  ui->FlickDialog(_selectDialog, static_cast<int>(FlickDirection::Left), ui->NowPage + 1);
  ui->NowPage += 1;
}

// ---------------------------------------------------------------- PuzzleTapTarget

void PuzzleTapTarget::LoadSettings(const nlohmann::json& s) {
  answer = s.value("target", std::string("stage")) == "answer";
}

void PuzzleTapTarget::OnPointerClick(PointerEvent& e) {
  auto* layer = GetNode() ? GetNode()->GetComponentInParent<PlayLayer>() : nullptr;
  if (!layer) return;
  // Lifting a finger of a pinch is no answer.
  if (auto* pinch = layer->_pinchScalingManager;
      pinch && (pinch->IsPinch() || pinch->TookPartInPinch(e.pointerId)))
    return;
  if (answer)
    layer->OnClickAnswer(e);
  else
    layer->OnClickStageImage(e);
}

}  // namespace nz
