// The story screen's input: the tap that advances, the buttons and the page flicks.
#include <algorithm>
#include <cmath>

#include "content/remote_data_manager.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/prefs.h"
#include "engine/resources.h"
#include "engine/ruby.h"
#include "engine/scene.h"
#include "engine/sound.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "state/game_manager.h"
#include "state/reading_settings.h"
#include "story/effects.h"
#include "story/ending_movie.h"
#include "story/mask_fade.h"
#include "story/novel_layer.h"
#include "story/novel_parts.h"
#include "story/story_dialogs.h"
#include "story/section_heading.h"
#include "story/talk_kinds.h"
#include "ui/dialog.h"
#include "ui/model_manager.h"

namespace nz {
using novel_parts::FadeNow;
using novel_parts::SetActive;

// ---------------------------------------------------------------- the advancing tap

void NovelLayer::OnPointerNextBtn() {
  if (_isAction) return;
  if (_onClicked && !(_nextImage && _nextImage->ActiveSelf())) return;
  if (!_isTyping) Advance();
  _onClicked = true;
}

void NovelLayer::Advance() {
  if (_onYoru) DoneActionYoru();
  // A flash still to come belongs to the line being passed over: it must not whiten the lines
  // the skip shows after it.
  if (Skipping() && _whiteNode) {
    if (Scene* scene = GetScene()) scene->Tweens().Kill(_whiteNode);
    SetActive(_whiteNode, false);
  }
  GoToNextTalk();
}

// ---------------------------------------------------------------- reading comforts

namespace {
constexpr int kSkipFrames = 3;  // a read line passed over stays this many frames on screen
}

Prefs* NovelLayer::PrefStore() const { return GetScene() ? GetScene()->GetPrefs() : nullptr; }

void NovelLayer::SetAuto(bool on) {
  _auto = on;
  _autoFrames = 0;
  reading::SetAuto(PrefStore(), on);
  UpdateToggles();
}

void NovelLayer::SetSkip(bool on) {
  _skip = on;
  UpdateToggles();
}

bool NovelLayer::Skipping() const {
  if (_skip) return true;
  Scene* s = GetScene();
  return s && s->GetInput().KeyHeld(Key::Ctrl);
}

bool NovelLayer::CanSkipCurrent() const {
  const Talk& t = currentTalkData;
  // Choices, puzzles and endings wait for the player, read or not.
  if (!t.Status.empty() && (t.Status == "clear" || t.Status == "badend" || t.Status == "end"))
    return false;
  if (!KindOf(t).maySkip) return false;
  return reading::IsRead(PrefStore(), _loadedPos.chapter, _loadedPos.section, _loadedPos.talk);
}

void NovelLayer::UpdateToggles() {
  // An "on" toggle is lit; an "off" one is dimmed.
  auto light = [](Node* btn, bool on) {
    if (!btn) return;
    if (auto* img = btn->GetComponent<Image>())
      img->SetColor(on ? Color{1.f, 0.78f, 0.3f, 1.f} : Color{0.15f, 0.15f, 0.2f, 0.75f});
  };
  light(_btnAuto, _auto);
  light(_btnSkip, _skip);
}

void NovelLayer::ApplyReadingSettings() {
  Prefs* prefs = PrefStore();
  _auto = reading::GetAuto(prefs);
  _largeText = reading::GetLargeText(prefs);
  const float k = _largeText ? reading::kLargeTextScale : 1.f;
  if (_characterText) {
    if (_baseFontSize == 0) _baseFontSize = _characterText->fontSize;
    _characterText->fontSize = static_cast<int>(std::lround(_baseFontSize * k));
  }
  if (UIManager* ui = UIManager::Instance())
    if (auto* log = dynamic_cast<LogDialog*>(ui->GetDialog("LogDialog")); log && log->_logText) {
      if (_logBaseFontSize == 0) _logBaseFontSize = log->_logText->fontSize;
      log->_logText->fontSize = static_cast<int>(std::lround(_logBaseFontSize * k));
    }
  UpdateToggles();
}

bool NovelLayer::MayRest() const { return !_auto && !Skipping(); }

void NovelLayer::Update() {
  LayerManager* lm = LayerManager::Instance();
  if (!lm || lm->LayerNanme() != "NovelLayer") return;
  Scene* scene = GetScene();
  UIManager* ui = UIManager::Instance();
  GameManager* gm = GM();
  // The settings dialog may have changed them over the story.
  if (Prefs* prefs = PrefStore();
      reading::GetAuto(prefs) != _auto || reading::GetLargeText(prefs) != _largeText)
    ApplyReadingSettings();
  const bool dialogUp = ui && ui->OpenDialogCount() > 0;
  const bool playing = gm && Record<PlayGate>(*this).isPlaying && !dialogUp;
  ++_talkFrames;

  // The closing film covers the story: its keys are the film's, as its taps are.
  if (scene && _videoPlayer && _videoPlayer->ActiveInHierarchy()) {
    Input& in = scene->GetInput();
    if (in.TakeKeyPressed(Key::Space) || in.TakeKeyPressed(Key::Enter))
      if (auto* film = _videoPlayer->GetComponent<EndingMoviePlayer>()) film->OnTap();
    return;
  }
  // A section's heading card takes Space and Enter as it takes a tap.
  if (SectionHeading* heading = SectionHeading::Of(GetNode());
      scene && playing && heading && heading->Shown()) {
    Input& in = scene->GetInput();
    if (in.TakeKeyPressed(Key::Space) || in.TakeKeyPressed(Key::Enter)) heading->OnTap();
  }
  // Desktop keys, only while nothing covers the story.
  if (scene && playing) {
    const Input& in = scene->GetInput();
    if (in.KeyPressed(Key::A)) SetAuto(!_auto);
    if (in.ScrollDelta().y > 0) {
      OnPointerClickBtnLog();
      return;
    }
    // On a two-choice answer the keys are a tap on it: they cut its blinking short.
    if ((in.KeyPressed(Key::Space) || in.KeyPressed(Key::Enter)) && _onClicked &&
        _choiceAnswer.Alive()) {
      HurryChoiceAnswer();
      return;
    }
    if ((in.KeyPressed(Key::Space) || in.KeyPressed(Key::Enter)) && _nextButton &&
        _nextButton->ActiveSelf()) {
      OnPointerNextBtn();
      return;
    }
  }
  if (!playing || _isAction) {
    _autoFrames = 0;
    return;
  }

  if (Skipping()) {
    if (!CanSkipCurrent()) {
      // The first unread line (or a choice, a puzzle, an ending): the player reads from here.
      if (_skip) SetSkip(false);
    } else if (_talkFrames >= kSkipFrames) {
      Advance();
      return;
    }
  }

  // Auto-advance: once the line is typed out, a wait that grows with its length. Choices,
  // puzzles and endings are left to the player; a close-up is released as a tap releases it.
  const Talk& t = currentTalkData;
  const bool waitsForPlayer = KindOf(t).waitsForPlayer || !t.Status.empty();
  const bool typedOut = !_isTyping && _nextImage && _nextImage->ActiveSelf();
  if (!_auto || waitsForPlayer || !typedOut) {
    _autoFrames = 0;
    return;
  }
  if (++_autoFrames >= reading::AutoWaitFrames(ruby::BaseLength(t.Text))) {
    _autoFrames = 0;
    Advance();
  }
}

// ---------------------------------------------------------------- buttons

void NovelLayer::OnPointerClickBtnBack() {
  StopSE();
  // Leaving during a hand-over must not pull the player into a puzzle or an ending from the
  // chapter list: it waits for their return.
  SuspendHandOver();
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
    ui->DialogDispTime = staging::kDialogTime;
    ui->ShowDialog("LogDialog");
  }
}

void NovelLayer::OnPointerClickBtnClue() {
  if (SoundManager* s = Sound()) s->PlaySE("kettei");
  if (UIManager* ui = UIManager::Instance()) {
    ui->DialogDispTime = staging::kDialogTime;
    ui->ShowDialog("ClueDialog");
  }
}

void NovelLayer::OnPointerBtnConfig() {
  PlayGate& gate = Record<PlayGate>(*this);
  if (SoundManager* s = Sound()) s->PlaySE("kettei");
  GameManager* gm = GM();
  if (!gm || !gate.isPlaying) return;
  gate.isPlaying = false;
  if (UIManager* ui = UIManager::Instance()) {
    ui->DialogDispTime = staging::kDialogTime;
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

}  // namespace nz
