/*
 * Builds the story screen from its layout and decides, each time it is entered, whether to resume
 * the talk on screen or load one from the saved position. Create looks up the parts by path, lets
 * two layers of JSON settings redirect some of them, hides the transient ones and wires the
 * buttons. Initialize then branches on _doNotInit: the resume path restarts a dropped hand-over or
 * finishes a cut-off line, while the fresh path settles the backlog and staging before
 * SetStageData loads the talk. The Show... methods leave for other screens through LayerManager.
 * Free helpers format backlog entries and step through UTF-8 text.
 */
#include "story/novel_layer.h"

#include <algorithm>

#include "content/remote_data_manager.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/resources.h"
#include "engine/ruby.h"
#include "engine/scene.h"
#include "engine/sound.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "state/game_manager.h"
#include "story/effects.h"
#include "story/ending_movie.h"
#include "story/mask_fade.h"
#include "story/novel_parts.h"
#include "story/section_heading.h"
#include "story/talk_kinds.h"
#include "ui/dialog.h"
#include "ui/model_manager.h"

namespace nz {
using novel_parts::FadeNow;
using novel_parts::SetActive;

NZ_REGISTER_COMPONENT(NovelLayer);

// Scene settings of the story screen kept beside its layout (the layer's own entry in the game
// scene only names the class): a node "Settings" carrying this component.
class NovelLayerSettings : public Component {
  NZ_COMPONENT(NovelLayerSettings)
 public:
  // Keeps the JSON as it is; ResolveParts finds this component on the "Settings" node and uses it
  // as the base for the layer's own settings.
  void LoadSettings(const nlohmann::json& s) override { settings = s; }
  nlohmann::json settings;
};
NZ_REGISTER_COMPONENT(NovelLayerSettings);

// ---------------------------------------------------------------- helpers

std::string LogEntryFor(const Talk& talk) {
  std::string label = talk.Speaker;
  // The backlog draws readings over their words as the story box does.
  std::string body = ruby::ToRichText(talk.Text);
  // Tested before the speaker, so a choice gets the green label even when its talk names someone
  // or has an empty Speaker.
  if (KindOf(talk).asksOverLineBefore) {
    label = "<color=#28bf2d>選択肢</color>";
  } else if (talk.Speaker.empty()) {
    // Narration has no label line, so it returns here instead of falling through to the labelled
    // form below.
    body = "<color=#9f9f9f>" + body + "</color>";
    return "\n" + body + "\n";
  } else if (talk.Speaker == staging::kProtagonist) {
    label = "<color=#FF0000>" + talk.Speaker + "</color>";
  } else {
    label = "<color=#3399FF>" + talk.Speaker + "</color>";
  }
  return "\n" + label + "\n" + body + "\n";
}

std::string LogEntryForAnswer(const std::string& choiceText) { return "\n" + choiceText + "\n"; }

// The lead byte's high bits give the length: 0xE3 shifted right by 4 is 0xE, so "あ" (E3 81 82) at
// 0 ends at 3. A stray continuation byte such as 0x82 matches no pattern and counts as 1. For a
// pos inside the text the result is always greater than pos, which is what lets loops like the one
// in Utf16Length finish.
size_t NextCharEnd(const std::string& text, size_t pos) {
  if (pos >= text.size()) return text.size();
  unsigned char c = static_cast<unsigned char>(text[pos]);
  size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  // The text ends inside the sequence; stepping one byte keeps the reads below within the string.
  if (pos + len > text.size()) return pos + 1;
  // Each following byte must have the form 10xxxxxx; otherwise only the lead byte is passed, so a
  // valid character right after it is not swallowed.
  for (size_t i = 1; i < len; ++i)
    if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) return pos + 1;
  return pos + len;
}

size_t Utf16Length(const std::string& text) {
  size_t n = 0;
  for (size_t p = 0; p < text.size();) {
    size_t e = NextCharEnd(text, p);
    // Only four-byte sequences lie above U+FFFF and need a surrogate pair in UTF-16. "aあ😀" takes
    // steps of 1, 3 and 4 bytes and gives 1 + 1 + 2 = 4.
    n += (e - p == 4) ? 2 : 1;
    p = e;
  }
  return n;
}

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
  // A path from the settings replaces the fallback. A node that is not found is logged and
  // returned as null, so what is built on it has to check.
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
  // An array in the settings replaces the default list as a whole; the two are not merged.
  if (s.contains("choiceButtonList") && s["choiceButtonList"].is_array())
    buttons = s["choiceButtonList"].get<std::vector<std::string>>();
  for (auto& b : buttons) {
    Node* n = root->Find(b);
    // A missing button still takes a slot as null, so the later entries keep their index.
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
  if (auto* film = _videoPlayer ? _videoPlayer->GetComponent<EndingMoviePlayer>() : nullptr)
    film->onEnd = [this] {
      // The end-card call set up by SetStageData may still be pending when the film ends; dropped
      // here, it cannot fire after the title is up.
      _endingCall.Cancel();
      ShowTopLayer();
    };
  auto fadeAt = [&](const char* key, const char* fallback) -> MaskFade* {
    Node* n = node(key, fallback);
    return n ? n->GetComponent<MaskFade>() : nullptr;
  };
  auto groupAt = [&](const char* key, const char* fallback) -> CanvasGroup* {
    Node* n = node(key, fallback);
    return n ? n->GetComponent<CanvasGroup>() : nullptr;
  };
  // By default fade and group are two components of the same "FadeMask" node, as fadeEyes and
  // groupEyes are of "EyesMask"; the settings can point each elsewhere.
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
  // The resting place from the layout. StartNextIndicator falls back to it when the text cannot be
  // measured and works out the mark's drop relative to it.
  if (_nextImage) _nextImageHome = _nextImage->LocalPosition();
  _nextButton = find("NextButton");
  // Looked up directly rather than through find, so a layout without these two toggles gives no
  // warning.
  _btnAuto = root->Find("btn_auto");
  _btnSkip = root->Find("btn_skip");
  _choiceBg = find("DialogBox/QuestionDialog/bg");
  _btnChoiceA = find("DialogBox/QuestionDialog/btn_choice_A");
  _btnChoiceB = find("DialogBox/QuestionDialog/btn_choice_B");
  if (Node* n = find("DialogBox/QuestionDialog/btn_choice_A/choice_a"))
    _choiceAText = n->GetComponent<Text>();
  if (Node* n = find("DialogBox/QuestionDialog/btn_choice_B/choice_b"))
    _choiceBText = n->GetComponent<Text>();

  // The "Settings" node supplies the base and the layer's own settings are laid over it, top-level
  // key by key. If both name "fade", the layer's value wins; a key only one of them has is kept.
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
  // This has to follow ResolveParts, which fills these pointers. SetActive ignores null, so a part
  // that was not found is passed over.
  SetActive(_fadeImageNode, false);
  SetActive(_characterNode, false);
  SetActive(_whiteNode, false);
  SetActive(_characterNameNode, false);
  SetActive(_characterTextNode, false);
  SetActive(_questionDialog, false);
  SetActive(_videoPlayer, false);
  // A second Create looks the parts up again but does not register the click handlers twice.
  if (!_created) {
    SetPointerClick("DialogBox/QuestionDialog/btn_choice_A", [this] { OnPointerChoiceBtn(1); });
    SetPointerClick("DialogBox/QuestionDialog/btn_choice_B", [this] { OnPointerChoiceBtn(2); });
    SetPointerClick("NextButton", [this] { OnPointerNextBtn(); });
    SetPointerClick("btn_back", [this] { OnPointerClickBtnBack(); });
    SetPointerClick("btn_log", [this] { OnPointerClickBtnLog(); });
    SetPointerClick("btn_clue", [this] { OnPointerClickBtnClue(); });
    SetPointerClick("btn_setting", [this] { OnPointerBtnConfig(); });
    SetPointerClick("Trap/btn_close", [this] { OnPointerBtnTrapClose(); });
    SetPointerClick("btn_auto", [this] { SetAuto(!_auto); });
    SetPointerClick("btn_skip", [this] { SetSkip(!_skip); });
  }
  _created = true;
}

// Makes the next Initialize take the fresh path and load the talk from the saved position instead
// of resuming.
void NovelLayer::PreInitialize() { _doNotInit = false; }

// ---------------------------------------------------------------- entry

void NovelLayer::Initialize() {
  LayerBase::Initialize();
  GameManager* gm = GM();
  if (gm) gm->CheckNetwork();
  if (_doNotInit) {
    if (SoundManager* s = Sound()) s->UnPause(s->CurrentBGM);
    if (!_suspendedHandOver.empty()) {
      std::string type;
      // The swap empties the member before the hand-over starts, so a later return does not start
      // the same one again.
      std::swap(type, _suspendedHandOver);
      FadeActionWithClear(type);
    }
    // Leaving the screen stops its routines; a line cut off while typing is shown whole, so
    // the next tap is not swallowed by a typing routine that no longer runs.
    if (_isTyping && !IsRoutineRunning(_novelRoutine)) {
      if (_characterText) _characterText->SetText(ruby::ToRichText(currentTalkData.Text));
      _isTyping = false;
      StartNextIndicator();
    }
  } else if (gm) {
    _suspendedHandOver.clear();
    chapterData = ChapterAt(Chapters(), Record<StoryPlace>(*this).SelectedChapter);
    // The backlog holds the chapter as read so far: coming back from a puzzle (or on to a later
    // section of the same chapter) keeps it; anywhere else starts it afresh.
    StoryPlace& place = Record<StoryPlace>(*this);
    bool continues = false;
    for (auto it = place.LogTalks.rbegin(); it != place.LogTalks.rend(); ++it) {
      if (it->chapter < 0) continue;  // a choice's answer
      // Compares the newest logged talk with the position. With section 1, talk 5 logged last,
      // entering the same chapter at section 1, talk 6 or at section 2, talk 0 keeps the backlog.
      // Entering at section 1, talk 5 or earlier clears it, as the same lines would be read again.
      // A backlog without any talk also counts as not continuing.
      continues = it->chapter == place.SelectedChapter &&
                  (place.CurrentSection > it->section ||
                   (place.CurrentSection == it->section && place.CurrentTalk > it->talk));
      break;
    }
    if (!continues) {
      place.LogData.clear();
      place.LogTalks.clear();
    }
    SetActive(_videoPlayer, false);
    if (Record<StoryPlace>(*this).CurrentTalk > 0) {
      StoryPosition pos{Record<StoryPlace>(*this).SelectedChapter,
                        Record<StoryPlace>(*this).CurrentSection,
                        Record<StoryPlace>(*this).CurrentTalk};
      // Clamps a local copy only; SetStageData clamps again and writes the corrected position back
      // to the record.
      if (ClampPosition(Chapters(), pos))
        if (const Section* sec = SectionAt(Chapters(), pos.chapter, pos.section))
          RestoreStagingBefore(*sec, pos.talk);
    }
    // A fresh entry at a section's start is a start, whatever was loaded last.
    if (SectionHeading* heading = SectionHeading::Of(GetNode())) heading->NewEntry();
    // Comes last on this path: it reports the loaded talk to the heading, which must have had
    // NewEntry by then, and calls SetLogData, which must find the backlog already kept or cleared.
    SetStageData();
  }
  // The flag covers a single entry, so it is reset whichever path was taken.
  _doNotInit = false;
  ApplyReadingSettings();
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
  if (gm) Record<PlayGate>(*this).isPlaying = true;
}

// ---------------------------------------------------------------- switching screens

void NovelLayer::ShowPlayLayer() {
  if (LayerManager* lm = LayerManager::Instance()) {
    // The target screen comes from the kind of the loaded talk, so currentTalkData must still be
    // the talk that asked for the hand-over.
    const ScreenId screen = KindOf(currentTalkData).screen;
    lm->PreInitialize(screen);
    lm->SetLayer(screen);
  }
}

void NovelLayer::ShowGoodClearLayer() {
  if (LayerManager* lm = LayerManager::Instance()) lm->SetLayer(ScreenId::GoodClear);
}

void NovelLayer::ShowBadEndLayer() {
  if (LayerManager* lm = LayerManager::Instance()) lm->SetLayer(ScreenId::BadEnd);
}

void NovelLayer::ShowStageSelectLayer() {
  if (LayerManager* lm = LayerManager::Instance()) lm->SetLayer("StageSelectLayer");
}

void NovelLayer::ShowTopLayer() {
  // Counterpart of the Pause in SetStageData, which silences the music while the ending movie
  // plays.
  if (SoundManager* s = Sound()) s->UnPause(s->CurrentBGM);
  if (LayerManager* lm = LayerManager::Instance()) lm->SetLayer("TopLayer");
}

// The result is not read: a win and a loss both re-enter the story through Initialize, and
// _doNotInit decides what that does.
void NovelLayer::DoResultProcess(bool) {
  Initialize();
  _onClicked = false;
}

// Sets the same flag as the end of Initialize, without re-entering the screen.
void NovelLayer::SetIsPlaying() {
  if (GM()) Record<PlayGate>(*this).isPlaying = true;
}

}  // namespace nz
