// The story screen's staging: pictures, speaker, music, the effect dispatch by a talk's
// move, the effects themselves, sound effects, and the hand-over transitions.
#include <algorithm>

#include "content/content_check.h"
#include "content/remote_data_manager.h"
#include "content/speaker_name.h"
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
#include "story/novel_layer.h"
#include "story/novel_parts.h"
#include "story/story_dialogs.h"
#include "story/talk_kinds.h"
#include "ui/dialog.h"
#include "ui/model_manager.h"

namespace nz {
using novel_parts::FadeNow;
using novel_parts::SetActive;

// ---------------------------------------------------------------- hand-over transitions

void NovelLayer::ColorStep() {
  // The flag picks the colour shown now and is then flipped for the next step. A transition that
  // runs to its end steps twice, which leaves the flag as it found it.
  if (image) image->SetColor(isMainColor ? color1st : color2nd);
  isMainColor = !isMainColor;
}

void NovelLayer::SetGroupHits(CanvasGroup* g, bool on) {
  if (g) g->blocksRaycasts = on;
}

// Hands the story over to a puzzle ("play") or an ending ("good", "bad"): the cover closes, the
// change is started under it, and it opens again. _isAction holds back the advancing tap
// meanwhile.
void NovelLayer::FadeActionWithClear(const std::string& type) {
  _isAction = true;
  SetGroupHits(groupEyes, false);
  if (!fade2nd) {
    Log().error("### NovelLayer: no transition cover (fade2nd)");
    return;
  }
  // Each step belongs to this hand-over: the back button drops it, and a later one starts anew.
  _handOverSteps.Open();
  // SuspendHandOver needs both values: which hand-over is in flight, and the colour flag as it was
  // before the first ColorStep.
  _handOver = type;
  _handOverColor = isMainColor;
  // FadeIn rises from wherever the range stands, so it is set to clear first.
  fade2nd->SetRange(0);
  fade2nd->FadeIn(staging::kFadeClearTime, _handOverSteps.Bind([this, type] {
    ColorStep();
    if (type == "play") {
      if (UIManager* ui = UIManager::Instance()) {
        ui->DialogDispTime = staging::kCushionDialogTime;
        if (SoundManager* s = Sound()) s->PlaySE("etoki_question");
        ui->ShowDialog("CushionDialog");
      }
    } else {
      if (_stageImage) tw::Fade(_stageImage, 0, staging::kResultFade).SetEase(Ease::InExpo);
      if (_characterImage) tw::Fade(_characterImage, 0, staging::kResultFade).SetEase(Ease::InExpo);
      SetActive(_chatBox, false);
      // This delay counts from the moment the cover is full and runs beside the fade-out below,
      // not after it.
      _handOverSteps.Invoke(type == "good" ? "ShowGoodClearLayer" : "ShowBadEndLayer",
                            staging::kShowResultDelay, [this, type] {
                              // Cleared before the layer is shown: from here on there is nothing
                              // left for SuspendHandOver to take back.
                              _handOver.clear();
                              if (type == "good") ShowGoodClearLayer();
                              if (type == "bad") ShowBadEndLayer();
                            });
    }
    fade2nd->FadeOut(staging::kFadeClearTime, _handOverSteps.Bind([this, type] {
      SetGroupHits(groupEyes, true);
      ColorStep();
      SetActive(_fadeImageNode, false);
      _isAction = false;
      if (type != "play") return;
      // Unlike the endings, the puzzle's delay starts only after the cover has opened completely.
      _handOverSteps.Invoke("ShowPlayLayer", staging::kShowPlayDelay, [this] {
        _handOver.clear();
        ShowPlayLayer();
      });
    }));
  }));
}

// Takes back a hand-over in flight and puts the story screen as it was, keeping the type in
// _suspendedHandOver. Without one in flight it changes nothing, so the back button can call it
// every time.
void NovelLayer::SuspendHandOver() {
  if (_handOver.empty()) return;
  _suspendedHandOver = _handOver;
  _handOver.clear();
  _handOverSteps.Close();
  if (fade2nd) {
    // Stop drops the completions but leaves the range where it is, so the cover has to be cleared
    // separately or it would stay half drawn over the story.
    fade2nd->Stop();
    fade2nd->SetRange(0);
  }
  SetGroupHits(groupEyes, true);
  isMainColor = _handOverColor;
  // The colours are swapped compared with ColorStep because the flag names the next colour, not
  // the one on screen. If it was true before the hand-over, the last step had shown color2nd.
  if (image) image->SetColor(isMainColor ? color2nd : color1st);
  SetActive(_fadeImageNode, false);
  if (UIManager* ui = UIManager::Instance(); ui && ui->IsDialogOpen("CushionDialog"))
    if (auto* cushion = dynamic_cast<CushionDialog*>(ui->GetDialog("CushionDialog")))
      cushion->Cancel();
  // An ending hand-over may already have faded the pictures and closed the window.
  if (_stageImage) FadeNow(_stageImage, 255, Ease::InCubic);
  if (_characterImage) FadeNow(_characterImage, 255, Ease::InCubic);
  // The window returns only for a talk that has a line and whose kind does not hide it.
  if (!currentTalkData.Text.empty() && !KindOf(currentTalkData).hidesChatBox)
    SetActive(_chatBox, true);
  _isAction = false;
}

void NovelLayer::DoActionFadeOut(const std::string& type) { FadeActionWithClear(type); }

// ---------------------------------------------------------------- staging

void NovelLayer::SetBackgroundImage() {
  // An empty path leaves the picture of the talk before in place.
  std::string path = BackImagePath(currentTalkData);
  if (!path.empty() && GetScene()) {
    Sprite* sprite = GetScene()->GetResources().LoadSprite(path);
    if (_stageImage) _stageImage->SetSprite(sprite);
    // The enlargement gets the same sprite now, so that a "kakudai" move has it ready. This is why
    // CheckActionEffect comes last.
    if (_actionKakudaiImage)
      if (auto* img = _actionKakudaiImage->GetComponent<Image>()) img->SetSprite(sprite);
  }
  CheckActionEffect();
}

void NovelLayer::SetCharacterImage() {
  std::string path = CharacterPath(currentTalkData);
  if (!path.empty()) {
    if (_characterImage) _characterImage->SetSpritePath(path);
    SetActive(_characterNode, true);
  } else {
    SetActive(_characterNode, false);
  }
  if (currentTalkData.Move == "fadein" && _characterImage) {
    // The picture is made transparent before the fade starts; otherwise it would already stand at
    // full strength and have nothing to fade in from.
    FadeNow(_characterImage, 0, Ease::InExpo);
    tw::Fade(_characterImage, 255, staging::kFadeInTime).SetEase(Ease::InExpo);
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
  // Entry 0 is the protagonist's plate and entry 1 serves all other speakers. With a shorter list
  // the plate keeps its present sprite.
  size_t entry = talk.Speaker == staging::kProtagonist ? 0 : 1;
  if (_nameBoxImage && entry < _nameBoxImages.size())
    _nameBoxImage->SetSprite(_nameBoxImages[entry]);
  SetActive(_characterNameNode, true);
  if (!_characterName) return;
  // A long name is drawn smaller, then cut with an ellipsis: it never spills out of the plate.
  if (_nameFontSize == 0) _nameFontSize = _characterName->fontSize;
  // With no plate to measure, the width is 0 and the name is set whole at its original size. That
  // size was stored once above, so one shrunken name does not become the base for the next.
  const float width = _nameBox ? _nameBox->Size().x - kNamePlateMargin : 0.f;
  const NameFit fit = width > 0 ? FitName(talk.Speaker, _nameFontSize, width)
                                : NameFit{talk.Speaker, _nameFontSize};
  _characterName->fontSize = fit.fontSize;
  _characterName->SetText(fit.text);
}

// Brings the music in line with the current talk. MusicAfter repeats these rules without playing
// anything, so a change here has to be made there too.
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
  // An empty entry means silence on the first talk of a section; on a later talk, other than one
  // with id 1, it does not stop the music.
  if (firstOfSection && bgm.empty()) return stop();
  if ((talk.TalkId == 1 && (bgm.empty() || bgm == "stop")) || (talk.TalkId != 1 && bgm == "stop"))
    return stop();
  std::string name = ResourceName(ContentResource::Bgm, bgm);
  // A piece that is already current is not started over, so it plays on across talks that name it
  // again.
  if (!name.empty() && name != sound->CurrentBGM) {
    sound->StopAllBGM();
    sound->CurrentBGM = name;
    sound->PlayBGM(name);
  } else if (!name.empty() && sound->MusicPaused()) {
    // The chapter list paused this very piece: a section that opens with it plays it again.
    sound->UnPause(name);
  }
}

// Works out what CheckBGMSound would have left playing after the first talks of a section: a
// piece's name, "stop", or empty when nothing decided it. If the first entry is empty and the
// second names a known piece, one talk gives "stop" and two give that piece.
std::string MusicAfter(const Section& section, int talks) {
  std::string current;
  const int n = std::min(talks, static_cast<int>(section.Talks.size()));
  for (int i = 0; i < n; ++i) {
    const Talk& t = section.Talks[static_cast<size_t>(i)];
    if ((i == 0 && t.BGM.empty()) || (t.TalkId == 1 && (t.BGM.empty() || t.BGM == "stop")) ||
        (t.TalkId != 1 && t.BGM == "stop")) {
      current = "stop";
      continue;
    }
    std::string name = ResourceName(ContentResource::Bgm, t.BGM);
    if (!name.empty()) current = name;
  }
  return current;
}

// Rebuilds background and music for entering a section in the middle. Only the talks before index
// talk count; that talk's own staging is not applied here.
void NovelLayer::RestoreStagingBefore(const Section& section, int talk) {
  const int n = std::min(talk, static_cast<int>(section.Talks.size()));
  // An empty background keeps the one before: the nearest one named earlier in the section.
  for (int i = n - 1; i >= 0; --i) {
    std::string path = BackImagePath(section.Talks[static_cast<size_t>(i)]);
    if (path.empty() || !GetScene()) continue;
    Sprite* sprite = GetScene()->GetResources().LoadSprite(path);
    if (_stageImage) _stageImage->SetSprite(sprite);
    if (_actionKakudaiImage)
      if (auto* img = _actionKakudaiImage->GetComponent<Image>()) img->SetSprite(sprite);
    break;
  }
  SoundManager* sound = Sound();
  std::string music = MusicAfter(section, n);
  // Empty means no earlier talk decided the music, as with talk 0, so whatever plays now is left
  // alone.
  if (!sound || music.empty()) return;
  if (music == "stop") {
    sound->StopAllBGM();
    sound->CurrentBGM = "stop";
  } else if (music != sound->CurrentBGM) {
    sound->StopAllBGM();
    sound->CurrentBGM = music;
    sound->PlayBGM(music);
  } else if (sound->MusicPaused()) {
    sound->UnPause(music);
  }
}

void NovelLayer::CheckActionEffect() {
  const std::string& move = currentTalkData.Move;
  GameManager* gm = GM();
  if (move == "kakudai") {
    DoActionKakudai(gm && Record<StoryPlace>(*this).SelectedChapter == staging::kEpilogueChapter);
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
    // This move only waits: the story goes on by itself after kNoimageTime.
    InvokeForThisTalk("GoToNextTalk", staging::kNoimageTime, &NovelLayer::GoToNextTalk);
  } else if (move == "eyeopen") {
    FadeEyesAction();
  }
  SetActive(_stageImageNode, true);
}

// Shows the enlarged picture for kKakudaiTime and then moves on by itself. The epilogue has its
// own node, place and drift; DoneActionKakudai hides both nodes, whichever was used.
void NovelLayer::DoActionKakudai(bool epilogue) {
  _isAction = true;
  GameManager* gm = GM();
  if (!epilogue) {
    if (_actionKakudaiImage) {
      _actionKakudaiImage->SetLocalPosition(staging::kKakudaiPos);
      if (auto* drift = _actionKakudaiImage->GetComponent<BackgroundAnimation>(); drift && gm) {
        for (auto& sp : staging::kKakudaiSpeeds) {
          // A chapter that is not in the table keeps the drift the node already has.
          if (sp.chapter != Record<StoryPlace>(*this).SelectedChapter) continue;
          drift->xVal = sp.x;
          drift->yVal = sp.y;
        }
      }
      _actionKakudaiImage->SetActive(true);
    }
  } else if (_actionKakudaiImageWithEpiloge) {
    _actionKakudaiImageWithEpiloge->SetLocalPosition(staging::kKakudaiEpiloguePos);
    auto* dst = _actionKakudaiImageWithEpiloge->GetComponent<Image>();
    auto* src = _actionKakudaiImage ? _actionKakudaiImage->GetComponent<Image>() : nullptr;
    // The epilogue node borrows the sprite that SetBackgroundImage put on the ordinary
    // enlargement.
    if (dst && src) dst->SetSprite(src->sprite);
    if (auto* drift = _actionKakudaiImageWithEpiloge->GetComponent<BackgroundAnimation>()) {
      drift->xVal = 0;
      drift->yVal = -5;
    }
    _actionKakudaiImageWithEpiloge->SetActive(true);
  }
  InvokeForThisTalk("DoneActionKakudai", staging::kKakudaiTime, &NovelLayer::DoneActionKakudai);
}

void NovelLayer::DoneActionKakudai() {
  SetActive(_actionKakudaiImage, false);
  SetActive(_actionKakudaiImageWithEpiloge, false);
  GoToNextTalk();
}

void NovelLayer::DoActionYoru() {
  _isAction = true;
  // Stays set after the zoom is over, so that Advance knows it has to call DoneActionYoru when the
  // player leaves the close-up.
  _onYoru = true;
  Node* stage = _stageImageNode;
  if (!stage) return;
  SequenceHandle seq = tw::NewSequence(stage);
  seq.AppendInterval(0.01f);
  seq.AppendCallback([stage] { stage->SetActive(true); });
  seq.Append(tw::Scale(stage, Vec2{staging::kYoruScaleA, staging::kYoruScaleA}, 0.1f));
  seq.Join(tw::LocalMove(stage, staging::kYoruPos, 0.1f));
  // Five more pulses, one every 0.1 s after the zoom began.
  const float pulses[] = {staging::kYoruScaleB, staging::kYoruScaleA, staging::kYoruScaleB,
                          staging::kYoruScaleA, staging::kYoruScaleB};
  // The pulses start where the first zoom ends, 0.01 + 0.1 s, and follow at 0.21, 0.31, 0.41 and
  // 0.51. The loop leaves at on 0.61, one step past the last start, which is why 0.1 is taken off
  // below.
  float at = 0.11f;
  for (float s : pulses) {
    seq.Insert(at, tw::Scale(stage, Vec2{s, s}, 0.1f));
    at += 0.1f;
  }
  // 0.25 s after the last pulse began: 0.76 s after the start.
  seq.InsertCallback(at - 0.1f + 0.25f, [this] { _isAction = false; });
}

// Brings the stage back to its resting size and place. Advance calls GoToNextTalk right after
// this, so the return runs beside the change of talk; both flags drop after 0.1 + 0.05 + 0.15 =
// 0.3 s.
void NovelLayer::DoneActionYoru() {
  _isAction = true;
  Node* stage = _stageImageNode;
  if (!stage) return;
  SequenceHandle seq = tw::NewSequence(stage);
  seq.AppendInterval(0.1f);
  seq.Append(tw::Scale(stage, Vec2{staging::kRestScale, staging::kRestScale}, 0.05f));
  seq.Join(tw::LocalMove(stage, staging::kRestPos, 0.05f));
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
  SequenceHandle seq = tw::NewSequence(stage);
  // The fade runs beside the bounces, and each bounce beside the pause after it: the pauses set
  // the pace, a bounce every 0.05 s, and the next talk comes 0.52 s after this one.
  float t = 0.01f;
  // Transparency and the 1.5 scale are placed ahead of the activation at the same time, so the
  // picture does not appear at its old size and strength.
  seq.Insert(t, FadeNow(img, 0, Ease::InCubic));
  seq.Insert(t, tw::Scale(stage, 1.5f, 0.f));
  seq.InsertCallback(t, [stage] { stage->SetActive(true); });
  t += 0.01f;
  // At 1.5 s this fade is longer than the whole effect, so it is still under way when the next
  // talk is called.
  seq.Insert(t, tw::Fade(img, 255, 1.5f).SetEase(Ease::InCubic));
  for (float s : {1.f, 1.3f, 1.f, 1.3f, 1.f}) {
    seq.Insert(t, tw::Scale(stage, s, 0.05f));
    t += 0.05f;  // pause
  }
  seq.Insert(t, tw::Scale(stage, staging::kRestScale, 0.1f));
  // The bounces took t from 0.02 to 0.27; this brings it to 0.52, which leaves the 0.1 s return to
  // resting size time to finish.
  t += 0.25f;
  seq.InsertCallback(t, _talkSteps.Bind([this] { GoToNextTalk(); }));
}

void NovelLayer::DoActionShake() {
  if (_stageImageNode) tw::ShakePosition(_stageImageNode, 0.15f, 100.f, 10, 0.f, false, true);
  if (_white && _whiteNode) {
    Node* white = _whiteNode;
    Image* img = _white;
    SequenceHandle seq = tw::NewSequence(white);
    // The white is made opaque while its node is normally still hidden, then switched on after
    // 0.275 s. Five yoyo loops from opaque end on a fall, so it is transparent again before it is
    // hidden.
    seq.Append(FadeNow(img, 255, Ease::InExpo));
    seq.AppendInterval(0.275f);
    seq.AppendCallback([white] { white->SetActive(true); });
    seq.Append(tw::Fade(img, 0, 0.015f).SetEase(Ease::InCubic).SetLoops(5, LoopType::Yoyo));
    seq.AppendInterval(0.1f);
    seq.AppendCallback([white] { white->SetActive(false); });
  }
  // The sound is scheduled even when there is no white image to flash. The shake does not set
  // _isAction, so it does not hold back taps.
  ScheduleSE();
}

void NovelLayer::DoActionFlash() {
  if (!_white || !_whiteNode) return;
  Node* white = _whiteNode;
  Image* img = _white;
  // The white node owns the sequence, and that is how Advance can kill a flash still to come when
  // lines are skipped.
  SequenceHandle seq = tw::NewSequence(white);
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
  // The first colour step happens under the full cover, the second once it is clear. Range is 1
  // when the fade-out starts, so both halves last kChequerTime.
  fade->FadeIn(staging::kChequerTime, [this] {
    ColorStep();
    fade->FadeOut(staging::kChequerTime, [this] {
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
  // The eyelids start shut, so there is no fade-in: the first FadeOut opens them over the full
  // kEyesTime.
  fadeEyes->SetRange(1);
  fadeEyes->FadeOut(staging::kEyesTime, [this] {
    ColorStep();
    // The range is already 0 here, so this fade calls its completion at once. Both colour steps
    // thus fall together at the end, and the tint keeps the second colour.
    fadeEyes->FadeOut(staging::kEyesTime, [this] {
      SetGroupHits(groupEyes, true);
      ColorStep();
      SetActive(_fadeImageNode, false);
      _isAction = false;
    });
  });
}

void NovelLayer::ScheduleSE() { _seCalls.push_back(NZ_INVOKE_HELD(SetSE, staging::kSeDelay)); }

// Timed steps that advance the story go through _talkSteps, which ties them to the talk that
// started them; a plain timer could move on a later talk.
void NovelLayer::InvokeForThisTalk(const char* name, float delay, void (NovelLayer::*step)()) {
  _talkSteps.Invoke(name, delay, [this, step] { (this->*step)(); });
}

void NovelLayer::SetSE() {
  // The talk is read when the delay has run out, not when ScheduleSE was called, so the sound is
  // that of the talk current by then.
  std::string name = ResourceName(ContentResource::Se, currentTalkData.SoundEffect);
  if (name.empty()) return;
  if (SoundManager* s = Sound()) s->PlaySE(name);
}

// Finds the sound through the current talk, so it has to be called before currentTalkData changes,
// or it would stop the wrong one.
void NovelLayer::StopSE() {
  std::string name = ResourceName(ContentResource::Se, currentTalkData.SoundEffect);
  if (name.empty()) return;
  if (SoundManager* s = Sound()) s->StopSE(name);
}

}  // namespace nz
