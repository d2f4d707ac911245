#include "story/novel_layer.h"

#include <algorithm>

#include "content/remote_data_manager.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/sound.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "state/game_manager.h"
#include "story/effects.h"
#include "story/mask_fade.h"
#include "ui/dialog.h"
#include "ui/model_manager.h"

namespace nz {

NZ_REGISTER_COMPONENT(NovelLayer);

// Scene settings of the story screen kept beside its layout (the layer's own entry in the game
// scene only names the class): a node "Settings" carrying this component.
class NovelLayerSettings : public Component {
  NZ_COMPONENT(NovelLayerSettings)
 public:
  void LoadSettings(const nlohmann::json& s) override { settings = s; }
  nlohmann::json settings;
};
NZ_REGISTER_COMPONENT(NovelLayerSettings);

// ---------------------------------------------------------------- helpers

std::string StripAll(std::string name, const std::string& ext) {
  if (ext.empty()) return name;
  for (size_t p = name.find(ext); p != std::string::npos; p = name.find(ext, p))
    name.erase(p, ext.size());
  return name;
}

std::string LogEntryFor(const Talk& talk) {
  std::string label = talk.Speaker;
  std::string body = talk.Text;
  if (talk.Type == "choice") {
    label = "<color=#28bf2d>選択肢</color>";
  } else if (talk.Speaker.empty()) {
    body = "<color=#9f9f9f>" + talk.Text + "</color>";
    return "\n" + body + "\n";
  } else if (talk.Speaker == staging::PROTAGONIST) {
    label = "<color=#FF0000>" + talk.Speaker + "</color>";
  } else {
    label = "<color=#3399FF>" + talk.Speaker + "</color>";
  }
  return "\n" + label + "\n" + body + "\n";
}

std::string LogEntryForAnswer(const std::string& choiceText) { return "\n" + choiceText + "\n"; }

size_t NextCharEnd(const std::string& text, size_t pos) {
  if (pos >= text.size()) return text.size();
  unsigned char c = static_cast<unsigned char>(text[pos]);
  size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  if (pos + len > text.size()) return pos + 1;
  for (size_t i = 1; i < len; ++i)
    if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) return pos + 1;
  return pos + len;
}

size_t Utf16Length(const std::string& text) {
  size_t n = 0;
  for (size_t p = 0; p < text.size();) {
    size_t e = NextCharEnd(text, p);
    n += (e - p == 4) ? 2 : 1;
    p = e;
  }
  return n;
}

namespace {

Tween& FadeNow(Graphic* g, float alpha, Ease ease) { return tw::Fade(g, alpha, 0.f).SetEase(ease); }

void SetActive(Node* n, bool on) {
  if (n) n->SetActive(on);
}

}  // namespace

GameManager* NovelLayer::GM() const { return GameManager::Instance(); }

SoundManager* NovelLayer::Sound() const {
  Scene* s = GetScene();
  return s ? s->FindComponent<SoundManager>() : nullptr;
}

const std::vector<Chapter>& NovelLayer::Chapters() const { return RemoteDataManager::GetData(); }

// ---------------------------------------------------------------- creation

void NovelLayer::LoadSettings(const nlohmann::json& s) { _settings = s; }

void NovelLayer::ApplySettings(const nlohmann::json& s) {
  Node* root = GetNode();
  auto node = [&](const char* key, const char* fallback) -> Node* {
    std::string path = s.value(key, std::string(fallback));
    Node* n = root->Find(path);
    if (!n) Log().warn("### NovelLayer: \"{}\" not found ({})", path, key);
    return n;
  };
  _questionDialog = node("questionDialog", "DialogBox/QuestionDialog");
  _choiceButtonList.clear();
  std::vector<std::string> buttons = {"DialogBox/QuestionDialog/btn_choice_A",
                                      "DialogBox/QuestionDialog/btn_choice_B"};
  if (s.contains("choiceButtonList") && s["choiceButtonList"].is_array())
    buttons = s["choiceButtonList"].get<std::vector<std::string>>();
  for (auto& b : buttons) {
    Node* n = root->Find(b);
    _choiceButtonList.push_back(n ? n->GetComponent<Image>() : nullptr);
  }
  std::vector<std::string> plates = {"ui/namebox_hero", "ui/namebox_other"};
  if (s.contains("nameBoxImages") && s["nameBoxImages"].is_array())
    plates = s["nameBoxImages"].get<std::vector<std::string>>();
  _nameBoxImages.clear();
  for (auto& p : plates) _nameBoxImages.push_back(GetScene()->GetResources().LoadSprite(p));
  _actionKakudaiImage = node("actionKakudaiImage", "KakudaiImage");
  _actionKakudaiImageWithEpiloge = node("actionKakudaiImageWithEpiloge", "KakudaiImageEpilogue");
  _trapBg = node("trapBg", "Trap");
  _videoPlayer = node("videoPlayer", "EndingMovie");
  auto fadeAt = [&](const char* key, const char* fallback) -> MaskFade* {
    Node* n = node(key, fallback);
    return n ? n->GetComponent<MaskFade>() : nullptr;
  };
  auto groupAt = [&](const char* key, const char* fallback) -> CanvasGroup* {
    Node* n = node(key, fallback);
    return n ? n->GetComponent<CanvasGroup>() : nullptr;
  };
  fade = fadeAt("fade", "FadeMask");
  group = groupAt("group", "FadeMask");
  fadeEyes = fadeAt("fadeEyes", "EyesMask");
  groupEyes = groupAt("groupEyes", "EyesMask");
  fade2nd = fadeAt("fade2nd", "FadeMask2nd");
  if (Node* n = node("image", "FadeMask/FadeImage")) image = n->GetComponent<Graphic>();
  if (s.contains("color1st")) ParseColor(s["color1st"], color1st);
  if (s.contains("color2nd")) ParseColor(s["color2nd"], color2nd);
  _selectDialog = s.value("selectDialog", _selectDialog);
}

void NovelLayer::ResolveParts() {
  Node* root = GetNode();
  auto find = [&](const char* path) {
    Node* n = root->Find(path);
    if (!n) Log().warn("### NovelLayer: \"{}\" not found", path);
    return n;
  };
  _btnBack = find("btn_back");
  _stageImageNode = find("StageImage");
  _stageImage = _stageImageNode ? _stageImageNode->GetComponent<Image>() : nullptr;
  _fadeImageNode = find("FadeMask/FadeImage");
  _characterNode = find("CharacterImage");
  _characterImage = _characterNode ? _characterNode->GetComponent<Image>() : nullptr;
  _whiteNode = find("white");
  _white = _whiteNode ? _whiteNode->GetComponent<Image>() : nullptr;
  _chatBox = find("ChatBox");
  _nameBox = find("ChatBox/NameBoX");
  _nameBoxImage = _nameBox ? _nameBox->GetComponent<Image>() : nullptr;
  _characterNameNode = find("ChatBox/NameBoX/CharacterName");
  _characterName = _characterNameNode ? _characterNameNode->GetComponent<Text>() : nullptr;
  _characterTextNode = find("ChatBox/CharacterText");
  _characterText = _characterTextNode ? _characterTextNode->GetComponent<Text>() : nullptr;
  _nextImage = find("ChatBox/NextImage");
  if (_nextImage) _nextImageHome = _nextImage->LocalPosition();
  _nextButton = find("NextButton");
  _choiceBg = find("DialogBox/QuestionDialog/bg");
  _btnChoiceA = find("DialogBox/QuestionDialog/btn_choice_A");
  _btnChoiceB = find("DialogBox/QuestionDialog/btn_choice_B");
  if (Node* n = find("DialogBox/QuestionDialog/btn_choice_A/choice_a"))
    _choiceAText = n->GetComponent<Text>();
  if (Node* n = find("DialogBox/QuestionDialog/btn_choice_B/choice_b"))
    _choiceBText = n->GetComponent<Text>();

  nlohmann::json merged = nlohmann::json::object();
  if (Node* st = root->Find("Settings"))
    if (auto* c = st->GetComponent<NovelLayerSettings>())
      if (c->settings.is_object()) merged = c->settings;
  if (_settings.is_object())
    for (auto& [k, v] : _settings.items()) merged[k] = v;
  ApplySettings(merged);
}

void NovelLayer::Create() {
  LayerBase::Create();
  ResolveParts();
  SetActive(_fadeImageNode, false);
  SetActive(_characterNode, false);
  SetActive(_whiteNode, false);
  SetActive(_characterNameNode, false);
  SetActive(_characterTextNode, false);
  SetActive(_questionDialog, false);
  SetActive(_videoPlayer, false);
  if (!_created) {
    SetPointerClick("DialogBox/QuestionDialog/btn_choice_A", [this] { OnPointerChoiceBtn(1); });
    SetPointerClick("DialogBox/QuestionDialog/btn_choice_B", [this] { OnPointerChoiceBtn(2); });
    SetPointerClick("NextButton", [this] { OnPointerNextBtn(); });
    SetPointerClick("btn_back", [this] { OnPointerClickBtnBack(); });
    SetPointerClick("btn_log", [this] { OnPointerClickBtnLog(); });
    SetPointerClick("btn_setting", [this] { OnPointerBtnConfig(); });
    SetPointerClick("Trap/btn_close", [this] { OnPointerBtnTrapClose(); });
  }
  _created = true;
}

void NovelLayer::PreInitialize() { _doNotInit = false; }

// ---------------------------------------------------------------- entry

void NovelLayer::Initialize() {
  LayerBase::Initialize();
  GameManager* gm = GM();
  if (gm) gm->CheckNetwork();
  if (_doNotInit) {
    if (SoundManager* s = Sound()) s->UnPause(s->CurrentBGM);
    // Leaving the screen stops its routines; a line cut off while typing is shown whole, so
    // the next tap is not swallowed by a typing routine that no longer runs.
    if (_isTyping && !IsRoutineRunning(_novelRoutine)) {
      if (_characterText) _characterText->SetText(currentTalkData.Text);
      _isTyping = false;
      StartNextIndicator();
    }
  } else if (gm) {
    chapterData = ChapterAt(Chapters(), gm->SelectedChapter);
    gm->LogData.clear();
    SetActive(_videoPlayer, false);
    SetStageData();
  }
  _doNotInit = false;
  if (UIManager* ui = UIManager::Instance()) {
    // The story has its own back, backlog and settings buttons; the shared header, still shown
    // when the chapter list's back button returns here, would cover them.
    if (ui->IsHeaderShown()) ui->SetIsHeader(false);
    ui->SetCallbackBtnBack([this] { OnPointerClickBtnBack(); });
  }
  if (ModelManager* mm = ModelManager::Instance()) {
    mm->AddGestureCallback(FlickDirection::Right, [this] { FlickRightCallback(); });
    mm->AddGestureCallback(FlickDirection::Left, [this] { FlickLeftCallback(); });
  }
  if (gm) gm->isPlaying = true;
}

// ---------------------------------------------------------------- loading a talk

void NovelLayer::SetStageData() {
  GameManager* gm = GM();
  if (!gm) return;
  const auto& chapters = Chapters();
  int sections = SectionCount(chapters, gm->SelectedChapter);
  if (gm->CurrentSection == sections) gm->CurrentSection = sections - 1;
  // Hand-written content may hold empty sections or a saved position past its end: pull the
  // position onto a talk that exists instead of reading outside the lists.
  StoryPosition pos{gm->SelectedChapter, gm->CurrentSection, gm->CurrentTalk};
  if (!ClampPosition(chapters, pos)) {
    Log().error("### NovelLayer: the story has no talk to play");
    return;
  }
  if (pos.chapter != gm->SelectedChapter || pos.section != gm->CurrentSection ||
      pos.talk != gm->CurrentTalk)
    Log().warn("### NovelLayer: position {}/{}/{} moved to {}/{}/{}", gm->SelectedChapter,
               gm->CurrentSection, gm->CurrentTalk, pos.chapter, pos.section, pos.talk);
  gm->SelectedChapter = pos.chapter;
  gm->CurrentSection = pos.section;
  gm->CurrentTalk = pos.talk;
  chapterData = ChapterAt(chapters, pos.chapter);
  currentSectionData = SectionAt(chapters, pos.chapter, pos.section);
  currentTalkData = *TalkAt(chapters, pos.chapter, pos.section, pos.talk);

  if (_stageImage) FadeNow(_stageImage, 255, Ease::InCubic);
  if (_characterImage) FadeNow(_characterImage, 255, Ease::InCubic);

  // Sound and typing calls still pending belong to talks already left: they must not play or
  // type this one early.
  _staleSECalls = _pendingSECalls;
  _staleNovelCalls = _pendingNovelCalls;

  const Talk& talk = currentTalkData;
  if (talk.Status == "clear") {
    FadeActionWithClear("good");
  } else if (talk.Status == "badend") {
    FadeActionWithClear("bad");
  } else if (talk.Status == "end") {
    gm->SetAllClearedGame();
    if (SoundManager* s = Sound()) s->Pause(s->CurrentBGM);
    SetActive(_videoPlayer, true);
    gm->SelectedChapter = 0;
    gm->LastPlayedChapter = 0;
    gm->CurrentSection = 0;
    gm->LastPlayedSection = 0;
    gm->CurrentTalk = 0;
    gm->SaveLastChapterAndSection();
    NZ_INVOKE(ShowTopLayer, staging::ENDING_TIME);
  } else if (talk.Type == "etoki") {
    FadeActionWithClear("play");
    return;
  } else if (talk.Type == "choice") {
    ShowQuestionDialog(true);
  } else if (talk.Type == "choice_climax") {
    if (UIManager* ui = UIManager::Instance()) {
      ui->DialogDispTime = staging::DIALOG_TIME;
      ui->ShowDialog("ChoiceDialog");
    }
  }

  SetBackgroundImage();
  SetCharacterImage();
  ShowMessageWindow();
  SetChoiceData();
  SetLogData();
  CheckBGMSound(talk.BGM);
  if (talk.Move != "shake") ScheduleSE();
  ++_pendingNovelCalls;
  NZ_INVOKE(StartNovel, staging::NOVEL_DELAY);
}

void NovelLayer::ShowMessageWindow() {
  const Talk& talk = currentTalkData;
  if (_characterText) _characterText->SetText("");
  if (_characterName) _characterName->SetText("");
  SetActive(_nextImage, false);
  if (talk.Text.empty())
    SetActive(_chatBox, false);
  else
    SetSpeaker(talk);
  if (talk.Type == "choice") {
    SetActive(_nextButton, false);
    SetActive(_nextImage, false);
    GameManager* gm = GM();
    const Talk* prev =
        gm ? TalkAt(Chapters(), gm->SelectedChapter, gm->CurrentSection, gm->CurrentTalk - 1)
           : nullptr;
    if (prev) {
      if (_characterText) _characterText->SetText(prev->Text);
      SetSpeaker(*prev);
    } else {
      // A choice as the first talk of its section has no line to ask its question with.
      Log().warn("### NovelLayer: choice talk {} has no talk before it", talk.TalkId);
    }
  }
}

// ---------------------------------------------------------------- typing

void NovelLayer::StartNovel() {
  // Same delay for every call: the stale ones come due first.
  if (_pendingNovelCalls > 0) --_pendingNovelCalls;
  if (_staleNovelCalls > 0) {
    --_staleNovelCalls;
    return;
  }
  _onClicked = false;
  // One routine types at a time: a talk left early must not keep typing into the next one.
  if (_novelRoutine) StopRoutine(_novelRoutine);
  _novelRoutine = StartRoutine(Novel());
}

Routine NovelLayer::Novel() {
  _isTyping = true;
  SetActive(_characterTextNode, true);
  if (currentTalkData.Type == "choice") {
    _isTyping = false;
    co_return;
  }
  SetActive(_nextButton, true);
  const std::string text = currentTalkData.Text;
  if (_characterText) _characterText->SetText("");
  std::string shown;
  size_t pos = 0;
  while (pos < text.size()) {
    if (_isTyping && _onClicked) {
      if (_characterText) _characterText->SetText(text);
      _isTyping = false;
      break;
    }
    // Whole characters: a character outside the 16-bit range is never split in two.
    size_t end = NextCharEnd(text, pos);
    shown.append(text, pos, end - pos);
    pos = end;
    if (_characterText) _characterText->SetText(shown);
    co_await EndOfFrame();
  }
  StartNextIndicator();
  _isTyping = false;
}

void NovelLayer::StartNextIndicator() {
  Scene* scene = GetScene();
  if (!scene || !_nextImage) return;
  scene->Tweens().Kill(&_sequence);
  _nextImage->SetLocalPosition(_nextImageHome);
  _nextImage->SetActive(true);
  Sequence& seq = scene->Tweens().NewSequence();
  seq.AppendInterval(staging::INDICATOR_PAUSE)
      .Append(tw::LocalMoveY(_nextImage, staging::INDICATOR_Y, staging::INDICATOR_MOVE));
  seq.SetLoops(-1, LoopType::Restart).SetTarget(&_sequence);
  _sequence = &seq;
}

// ---------------------------------------------------------------- advancing

void NovelLayer::GoToNextTalk() {
  GameManager* gm = GM();
  if (!gm) return;
  _isAction = false;
  StopSE();
  const auto& chapters = Chapters();
  if (currentTalkData.Jump > 0) {
    if (!gm->FindTalkID(currentTalkData.Jump))
      Log().warn("### NovelLayer: no talk with id {} to jump to", currentTalkData.Jump);
  } else {
    gm->CurrentTalk += 1;
  }
  // The end of the section the position is now in (after a jump, that section's own end).
  if (gm->CurrentTalk >= TalkCount(chapters, gm->SelectedChapter, gm->CurrentSection)) {
    gm->CurrentTalk = 0;
    if (gm->CurrentSection + 1 >= SectionCount(chapters, gm->SelectedChapter)) {
      gm->CurrentSection = 0;
      if (gm->SelectedChapter + 1 >= ChapterCount(chapters)) {
        gm->SelectedChapter = 0;
        if (LayerManager* lm = LayerManager::Instance()) lm->SetLayer("StageSelectLayer");
      } else {
        gm->SelectedChapter += 1;
      }
      chapterData = ChapterAt(chapters, gm->SelectedChapter);
    } else {
      gm->CurrentSection += 1;
    }
  }
  gm->SaveLastPlayedData();
  SetStageData();
}

void NovelLayer::DoGoToNextTalk() {
  if (GameManager* gm = GM()) gm->CurrentTalk -= 1;
  GoToNextTalk();
}

void NovelLayer::OnPointerNextBtn() {
  if (_isAction) return;
  if (_onClicked && !(_nextImage && _nextImage->ActiveSelf())) return;
  if (!_isTyping) {
    if (_onYoru) DoneActionYoru();
    GoToNextTalk();
  }
  _onClicked = true;
}

// ---------------------------------------------------------------- hand-over transitions

void NovelLayer::ColorStep() {
  if (image) image->SetColor(isMainColor ? color1st : color2nd);
  isMainColor = !isMainColor;
}

void NovelLayer::SetGroupHits(CanvasGroup* g, bool on) {
  if (g) g->blocksRaycasts = on;
}

void NovelLayer::FadeActionWithClear(const std::string& type) {
  _isAction = true;
  SetGroupHits(groupEyes, false);
  if (!fade2nd) {
    Log().error("### NovelLayer: no transition cover (fade2nd)");
    return;
  }
  fade2nd->SetRange(0);
  fade2nd->FadeIn(staging::FADE_CLEAR_TIME, [this, type] {
    ColorStep();
    if (type == "play") {
      if (UIManager* ui = UIManager::Instance()) {
        ui->DialogDispTime = staging::CUSHION_DIALOG_TIME;
        if (SoundManager* s = Sound()) s->PlaySE("etoki_question");
        ui->ShowDialog("CushionDialog");
      }
    } else {
      if (_stageImage) tw::Fade(_stageImage, 0, staging::RESULT_FADE).SetEase(Ease::InExpo);
      if (_characterImage) tw::Fade(_characterImage, 0, staging::RESULT_FADE).SetEase(Ease::InExpo);
      SetActive(_chatBox, false);
      if (type == "good") NZ_INVOKE(ShowGoodClearLayer, staging::SHOW_RESULT_DELAY);
      if (type == "bad") NZ_INVOKE(ShowBadEndLayer, staging::SHOW_RESULT_DELAY);
    }
    fade2nd->FadeOut(staging::FADE_CLEAR_TIME, [this, type] {
      SetGroupHits(groupEyes, true);
      ColorStep();
      SetActive(_fadeImageNode, false);
      _isAction = false;
      if (type == "play") NZ_INVOKE(ShowPlayLayer, staging::SHOW_PLAY_DELAY);
    });
  });
}

void NovelLayer::DoActionFadeOut(const std::string& type) { FadeActionWithClear(type); }

void NovelLayer::ShowPlayLayer() {
  if (LayerManager* lm = LayerManager::Instance()) {
    lm->PreInitialize("PlayLayer");
    lm->SetLayer("PlayLayer");
  }
}

void NovelLayer::ShowGoodClearLayer() {
  if (LayerManager* lm = LayerManager::Instance()) lm->SetLayer("GoodClearLayer");
}

void NovelLayer::ShowBadEndLayer() {
  if (LayerManager* lm = LayerManager::Instance()) lm->SetLayer("BadEndLayer");
}

void NovelLayer::ShowStageSelectLayer() {
  if (LayerManager* lm = LayerManager::Instance()) lm->SetLayer("StageSelectLayer");
}

void NovelLayer::ShowTopLayer() {
  if (SoundManager* s = Sound()) s->UnPause(s->CurrentBGM);
  if (LayerManager* lm = LayerManager::Instance()) lm->SetLayer("TopLayer");
}

void NovelLayer::DoResultProcess(bool) {
  Initialize();
  _onClicked = false;
}

void NovelLayer::SetIsPlaying() {
  if (GameManager* gm = GM()) gm->isPlaying = true;
}

// ---------------------------------------------------------------- buttons

void NovelLayer::OnPointerClickBtnBack() {
  StopSE();
  if (SoundManager* s = Sound()) s->PlaySE("modoru");
  if (LayerManager* lm = LayerManager::Instance()) {
    if (lm->_fade)
      lm->_fade->CrossFade("StageSelectLayer", true);
    else
      lm->ChangeLayer("StageSelectLayer", true);
  }
  _doNotInit = true;
}

void NovelLayer::OnPointerClickBtnLog() {
  if (SoundManager* s = Sound()) s->PlaySE("kettei");
  if (UIManager* ui = UIManager::Instance()) {
    ui->DialogDispTime = staging::DIALOG_TIME;
    ui->ShowDialog("LogDialog");
  }
}

void NovelLayer::OnPointerBtnConfig() {
  if (SoundManager* s = Sound()) s->PlaySE("kettei");
  GameManager* gm = GM();
  if (!gm || !gm->isPlaying) return;
  gm->isPlaying = false;
  if (UIManager* ui = UIManager::Instance()) {
    ui->DialogDispTime = staging::DIALOG_TIME;
    ui->ShowDialog("ConfigDialog");
  }
}

void NovelLayer::OnPointerBtnTrapClose() {
  SetActive(_trapBg, false);
  // The trap rectangle and the banner belong to the ad side, which places nothing in this
  // build; closing the overlay is all there is to do here.
  Log().info("### NovelLayer: trap overlay closed");
}

void NovelLayer::FlickRightCallback() {
  UIManager* ui = UIManager::Instance();
  if (!ui || ui->NowPage == 1) return;
  ui->FlickDialog(_selectDialog, static_cast<int>(FlickDirection::Right), ui->NowPage - 1);
  ui->NowPage -= 1;
}

void NovelLayer::FlickLeftCallback() {
  UIManager* ui = UIManager::Instance();
  if (!ui || ui->NowPage == ui->MaxPage) return;
  ui->FlickDialog(_selectDialog, static_cast<int>(FlickDirection::Left), ui->NowPage + 1);
  ui->NowPage += 1;
}

// ---------------------------------------------------------------- staging

void NovelLayer::SetBackgroundImage() {
  std::string name = StripAll(currentTalkData.BackImage, ".png");
  if (!name.empty() && GetScene()) {
    Sprite* sprite = GetScene()->GetResources().LoadSprite(staging::STAGE_PATH + name);
    if (_stageImage) _stageImage->SetSprite(sprite);
    if (_actionKakudaiImage)
      if (auto* img = _actionKakudaiImage->GetComponent<Image>()) img->SetSprite(sprite);
  }
  CheckActionEffect();
}

void NovelLayer::SetCharacterImage() {
  std::string name = StripAll(currentTalkData.Character, ".png");
  if (!name.empty()) {
    if (_characterImage) _characterImage->SetSpritePath(staging::CHARACTER_PATH + name);
    SetActive(_characterNode, true);
  } else {
    SetActive(_characterNode, false);
  }
  if (currentTalkData.Move == "fadein" && _characterImage) {
    FadeNow(_characterImage, 0, Ease::InExpo);
    tw::Fade(_characterImage, 255, staging::FADE_IN_TIME).SetEase(Ease::InExpo);
  }
}

void NovelLayer::SetSpeaker(const Talk& talk) {
  SetActive(_chatBox, true);
  if (talk.Speaker.empty()) {
    SetActive(_nameBox, false);
    SetActive(_characterNameNode, false);
    return;
  }
  SetActive(_nameBox, true);
  size_t entry = talk.Speaker == staging::PROTAGONIST ? 0 : 1;
  if (_nameBoxImage && entry < _nameBoxImages.size())
    _nameBoxImage->SetSprite(_nameBoxImages[entry]);
  SetActive(_characterNameNode, true);
  if (_characterName) _characterName->SetText(talk.Speaker);
}

void NovelLayer::CheckBGMSound(const std::string& bgm) {
  SoundManager* sound = Sound();
  if (!sound) return;
  const Talk& talk = currentTalkData;
  bool firstOfSection = currentSectionData && !currentSectionData->Talks.empty() &&
                        talk.TalkId == currentSectionData->Talks.front().TalkId;
  auto stop = [&] {
    sound->StopAllBGM();
    sound->CurrentBGM = "stop";
  };
  if (firstOfSection && bgm.empty()) return stop();
  if ((talk.TalkId == 1 && (bgm.empty() || bgm == "stop")) || (talk.TalkId != 1 && bgm == "stop"))
    return stop();
  std::string name = StripAll(bgm, ".mp3");
  if (!name.empty() && name != sound->CurrentBGM) {
    sound->StopAllBGM();
    sound->CurrentBGM = name;
    sound->PlayBGM(name);
  }
}

void NovelLayer::CheckActionEffect() {
  const std::string& move = currentTalkData.Move;
  GameManager* gm = GM();
  if (move == "kakudai") {
    DoActionKakudai(gm && gm->SelectedChapter == staging::EPILOGUE_CHAPTER);
  } else if (move == "yoru") {
    DoActionYoru();
  } else if (move == "kyotyo") {
    DoActionKyotyo();
  } else if (move == "shake") {
    DoActionShake();
  } else if (move == "flash") {
    DoActionFlash();
  } else if (move == "chequersboard") {
    SetActive(_fadeImageNode, true);
    FadeAction();
  } else if (move == "noimage") {
    NZ_INVOKE(GoToNextTalk, staging::NOIMAGE_TIME);
  } else if (move == "eyeopen") {
    FadeEyesAction();
  }
  SetActive(_stageImageNode, true);
}

void NovelLayer::DoActionKakudai(bool epilogue) {
  _isAction = true;
  GameManager* gm = GM();
  if (!epilogue) {
    if (_actionKakudaiImage) {
      _actionKakudaiImage->SetLocalPosition(staging::KAKUDAI_POS);
      if (auto* drift = _actionKakudaiImage->GetComponent<BackgroundAnimation>(); drift && gm) {
        for (auto& sp : staging::KAKUDAI_SPEEDS) {
          if (sp.chapter != gm->SelectedChapter) continue;
          drift->xVal = sp.x;
          drift->yVal = sp.y;
        }
      }
      _actionKakudaiImage->SetActive(true);
    }
  } else if (_actionKakudaiImageWithEpiloge) {
    _actionKakudaiImageWithEpiloge->SetLocalPosition(staging::KAKUDAI_EPILOGUE_POS);
    auto* dst = _actionKakudaiImageWithEpiloge->GetComponent<Image>();
    auto* src = _actionKakudaiImage ? _actionKakudaiImage->GetComponent<Image>() : nullptr;
    if (dst && src) dst->SetSprite(src->sprite);
    if (auto* drift = _actionKakudaiImageWithEpiloge->GetComponent<BackgroundAnimation>()) {
      drift->xVal = 0;
      drift->yVal = -5;
    }
    _actionKakudaiImageWithEpiloge->SetActive(true);
  }
  NZ_INVOKE(DoneActionKakudai, staging::KAKUDAI_TIME);
}

void NovelLayer::DoneActionKakudai() {
  SetActive(_actionKakudaiImage, false);
  SetActive(_actionKakudaiImageWithEpiloge, false);
  GoToNextTalk();
}

void NovelLayer::DoActionYoru() {
  _isAction = true;
  _onYoru = true;
  Node* stage = _stageImageNode;
  if (!stage) return;
  Sequence& seq = tw::NewSequence(stage);
  seq.AppendInterval(0.01f);
  seq.AppendCallback([stage] { stage->SetActive(true); });
  seq.Append(tw::Scale(stage, Vec2{staging::YORU_SCALE_A, staging::YORU_SCALE_A}, 0.1f));
  seq.Join(tw::LocalMove(stage, staging::YORU_POS, 0.1f));
  // Five more pulses, one every 0.1 s after the zoom began.
  const float pulses[] = {staging::YORU_SCALE_B, staging::YORU_SCALE_A, staging::YORU_SCALE_B,
                          staging::YORU_SCALE_A, staging::YORU_SCALE_B};
  float at = 0.11f;
  for (float s : pulses) {
    seq.Insert(at, tw::Scale(stage, Vec2{s, s}, 0.1f));
    at += 0.1f;
  }
  // 0.25 s after the last pulse began: 0.76 s after the start.
  seq.InsertCallback(at - 0.1f + 0.25f, [this] { _isAction = false; });
}

void NovelLayer::DoneActionYoru() {
  _isAction = true;
  Node* stage = _stageImageNode;
  if (!stage) return;
  Sequence& seq = tw::NewSequence(stage);
  seq.AppendInterval(0.1f);
  seq.Append(tw::Scale(stage, Vec2{staging::REST_SCALE, staging::REST_SCALE}, 0.05f));
  seq.Join(tw::LocalMove(stage, staging::REST_POS, 0.05f));
  seq.AppendInterval(0.15f);
  seq.AppendCallback([this] {
    _isAction = false;
    _onYoru = false;
  });
}

void NovelLayer::DoActionKyotyo() {
  _isAction = true;
  Node* stage = _stageImageNode;
  if (!stage || !_stageImage) return;
  Image* img = _stageImage;
  Sequence& seq = tw::NewSequence(stage);
  // The fade runs beside the bounces; the bounces set the pace.
  float t = 0.01f;
  seq.Insert(t, FadeNow(img, 0, Ease::InCubic));
  seq.Insert(t, tw::Scale(stage, 1.5f, 0.f));
  seq.InsertCallback(t, [stage] { stage->SetActive(true); });
  t += 0.01f;
  seq.Insert(t, tw::Fade(img, 255, 1.5f).SetEase(Ease::InCubic));
  seq.Insert(t, tw::Scale(stage, 1.f, 0.05f));
  t += 0.05f;
  for (float s : {1.3f, 1.f, 1.3f, 1.f}) {
    t += 0.05f;  // pause
    seq.Insert(t, tw::Scale(stage, s, 0.05f));
    t += 0.05f;
  }
  t += 0.05f;
  seq.Insert(t, tw::Scale(stage, staging::REST_SCALE, 0.1f));
  t += 0.1f + 0.25f;
  seq.InsertCallback(t, [this] { GoToNextTalk(); });
}

void NovelLayer::DoActionShake() {
  if (_stageImageNode) tw::ShakePosition(_stageImageNode, 0.15f, 100.f, 10, 0.f, false, true);
  if (_white && _whiteNode) {
    Node* white = _whiteNode;
    Image* img = _white;
    Sequence& seq = tw::NewSequence(white);
    seq.Append(FadeNow(img, 255, Ease::InExpo));
    seq.AppendInterval(0.275f);
    seq.AppendCallback([white] { white->SetActive(true); });
    seq.Append(tw::Fade(img, 0, 0.015f).SetEase(Ease::InCubic).SetLoops(5, LoopType::Yoyo));
    seq.AppendInterval(0.1f);
    seq.AppendCallback([white] { white->SetActive(false); });
  }
  ScheduleSE();
}

void NovelLayer::DoActionFlash() {
  if (!_white || !_whiteNode) return;
  Node* white = _whiteNode;
  Image* img = _white;
  Sequence& seq = tw::NewSequence(white);
  seq.Append(FadeNow(img, 255, Ease::InExpo));
  seq.AppendInterval(0.5f);
  seq.AppendCallback([white] { white->SetActive(true); });
  seq.Append(tw::Fade(img, 0, 0.015f).SetEase(Ease::InCubic).SetLoops(5, LoopType::Yoyo));
  seq.AppendInterval(0.1f);
  seq.AppendCallback([white] { white->SetActive(false); });
}

void NovelLayer::DoActionChequersboard() {
  SetActive(_fadeImageNode, true);
  FadeAction();
}

void NovelLayer::DoActionEyeopen() { FadeEyesAction(); }

void NovelLayer::FadeAction() {
  _isAction = true;
  SetGroupHits(group, false);
  if (!fade) {
    _isAction = false;
    return;
  }
  fade->FadeIn(staging::CHEQUER_TIME, [this] {
    ColorStep();
    fade->FadeOut(staging::CHEQUER_TIME, [this] {
      SetGroupHits(group, true);
      ColorStep();
      SetActive(_fadeImageNode, false);
      _isAction = false;
    });
  });
}

void NovelLayer::FadeEyesAction() {
  _isAction = true;
  SetGroupHits(groupEyes, false);
  if (!fadeEyes) {
    _isAction = false;
    return;
  }
  fadeEyes->SetRange(1);
  fadeEyes->FadeOut(staging::EYES_TIME, [this] {
    ColorStep();
    fadeEyes->FadeOut(staging::EYES_TIME, [this] {
      SetGroupHits(groupEyes, true);
      ColorStep();
      SetActive(_fadeImageNode, false);
      _isAction = false;
    });
  });
}

void NovelLayer::ScheduleSE() {
  ++_pendingSECalls;
  NZ_INVOKE(SetSE, staging::SE_DELAY);
}

void NovelLayer::SetSE() {
  // Every call waits the same delay, so they come due in the order they were scheduled: the
  // stale ones (of talks left within the delay) first.
  if (_pendingSECalls > 0) --_pendingSECalls;
  if (_staleSECalls > 0) {
    --_staleSECalls;
    return;
  }
  std::string name = StripAll(currentTalkData.SoundEffect, ".mp3");
  if (name.empty()) return;
  if (SoundManager* s = Sound()) s->PlaySE(name);
}

void NovelLayer::StopSE() {
  std::string name = StripAll(currentTalkData.SoundEffect, ".mp3");
  if (name.empty()) return;
  if (SoundManager* s = Sound()) s->StopSE(name);
}

// ---------------------------------------------------------------- the two-choice box

void NovelLayer::ShowQuestionDialog(bool isShow) {
  SetActive(_btnChoiceA, false);
  SetActive(_btnChoiceB, false);
  SetActive(_choiceBg, false);
  if (isShow)
    DoChoiceQuestionMovement();
  else
    SetActive(_questionDialog, false);
}

void NovelLayer::DoChoiceQuestionMovement() {
  SetActive(_questionDialog, false);
  SetActive(_btnChoiceA, false);
  SetActive(_btnChoiceB, false);
  SetActive(_choiceBg, false);
  if (!_btnChoiceA || !_btnChoiceB || !_choiceBg || !_questionDialog) return;
  Node *a = _btnChoiceA, *b = _btnChoiceB, *bg = _choiceBg, *box = _questionDialog;
  Sequence& seq = tw::NewSequence(box);
  seq.Append(tw::LocalMoveX(a, 1000, 0));
  seq.Join(tw::LocalMoveX(b, 1000, 0));
  seq.Join(tw::LocalMoveY(bg, -1000, 0));
  seq.AppendInterval(0.1f);
  seq.AppendCallback([a, b, bg, box] {
    a->SetActive(true);
    b->SetActive(true);
    bg->SetActive(true);
    box->SetActive(true);
  });
  seq.Append(tw::LocalMoveY(bg, 0, 0.25f));
  seq.AppendInterval(0.25f);
  seq.Append(tw::LocalMoveX(a, 0, 0.25f));
  seq.AppendInterval(0.1f);
  seq.Append(tw::LocalMoveX(b, 0, 0.25f));
  seq.AppendInterval(0.5f);
}

void NovelLayer::SetChoiceData() {
  if (_choiceAText) _choiceAText->SetText(currentTalkData.ChoiceA);
  if (_choiceBText) _choiceBText->SetText(currentTalkData.ChoiceB);
}

void NovelLayer::SetLogData() {
  if (GameManager* gm = GM()) gm->LogData.push_back(LogEntryFor(currentTalkData));
}

void NovelLayer::OnPointerChoiceBtn(int num) {
  if (_onClicked) return;
  if (SoundManager* s = Sound()) s->PlaySE("kettei");
  _onClicked = true;
  GameManager* gm = GM();
  if (!gm) return;
  const Talk& talk = currentTalkData;
  gm->LogData.push_back(LogEntryForAnswer(num == 1 ? talk.ChoiceA : talk.ChoiceB));
  int id = num == 1 ? talk.ChoiceAId : talk.ChoiceBId;
  if (!gm->FindTalkID(id)) Log().warn("### NovelLayer: no talk with choice id {}", id);

  Node* other = num == 1 ? _btnChoiceB : _btnChoiceA;
  Image* chosen = (num - 1 >= 0 && static_cast<size_t>(num - 1) < _choiceButtonList.size())
                      ? _choiceButtonList[num - 1]
                      : nullptr;
  Node* owner = _questionDialog ? _questionDialog : GetNode();
  Sequence& seq = tw::NewSequence(owner);
  seq.AppendInterval(0.01f);
  seq.AppendCallback([other] {
    if (!other) return;
    Sequence& leave = tw::NewSequence(other);
    leave.AppendInterval(0.1f);
    leave.Append(tw::LocalMoveX(other, 1000, 0.25f));
    leave.AppendInterval(0.1f);
  });
  seq.AppendInterval(0.1f);
  if (chosen) {
    seq.Append(FadeNow(chosen, 0, Ease::InExpo));
    seq.AppendInterval(0.01f);
    seq.Append(tw::Fade(chosen, 255, 0.15f).SetEase(Ease::InCubic).SetLoops(7, LoopType::Yoyo));
  } else {
    seq.AppendInterval(0.01f + 0.15f * 7);
  }
  seq.AppendInterval(1.5f);
  seq.AppendCallback([this] {
    ShowQuestionDialog(false);
    SetStageData();
  });
}

}  // namespace nz
