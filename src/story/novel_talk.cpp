// The story screen's talk steps: loading the talk at the position, its message window,
// typing, and moving on to the next talk.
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
#include "state/reading_settings.h"
#include "story/effects.h"
#include "story/ending_movie.h"
#include "story/mask_fade.h"
#include "story/novel_layer.h"
#include "story/novel_parts.h"
#include "story/section_heading.h"
#include "story/talk_kinds.h"
#include "ui/dialog.h"
#include "ui/model_manager.h"

namespace nz {
using novel_parts::FadeNow;
using novel_parts::SetActive;

// ---------------------------------------------------------------- loading a talk

void NovelLayer::SetStageData() {
  GameManager* gm = GM();
  if (!gm) return;
  const auto& chapters = Chapters();
  int sections = SectionCount(chapters, Record<StoryPlace>(*this).SelectedChapter);
  if (Record<StoryPlace>(*this).CurrentSection == sections)
    Record<StoryPlace>(*this).CurrentSection = sections - 1;
  // Hand-written content may hold empty sections or a saved position past its end: pull the
  // position onto a talk that exists instead of reading outside the lists.
  StoryPosition pos{Record<StoryPlace>(*this).SelectedChapter,
                    Record<StoryPlace>(*this).CurrentSection,
                    Record<StoryPlace>(*this).CurrentTalk};
  if (!ClampPosition(chapters, pos)) {
    Log().error("### NovelLayer: the story has no talk to play");
    return;
  }
  if (pos.chapter != Record<StoryPlace>(*this).SelectedChapter ||
      pos.section != Record<StoryPlace>(*this).CurrentSection ||
      pos.talk != Record<StoryPlace>(*this).CurrentTalk)
    Log().warn("### NovelLayer: position {}/{}/{} moved to {}/{}/{}",
               Record<StoryPlace>(*this).SelectedChapter, Record<StoryPlace>(*this).CurrentSection,
               Record<StoryPlace>(*this).CurrentTalk, pos.chapter, pos.section, pos.talk);
  Record<StoryPlace>(*this).SelectedChapter = pos.chapter;
  Record<StoryPlace>(*this).CurrentSection = pos.section;
  Record<StoryPlace>(*this).CurrentTalk = pos.talk;
  chapterData = ChapterAt(chapters, pos.chapter);
  currentSectionData = SectionAt(chapters, pos.chapter, pos.section);
  currentTalkData = *TalkAt(chapters, pos.chapter, pos.section, pos.talk);
  _talkSteps.Open();
  ++_talksLoaded;
  _loadedPos = pos;
  if (SectionHeading* heading = SectionHeading::Of(GetNode()))
    heading->OnTalkLoaded(pos, currentTalkData, Skipping());
  _autoFrames = 0;
  _talkFrames = 0;
  // A resume point the content no longer reaches is brought back to where play is.
  gm->ClampLastPlayed(chapters);
  // An enlargement of a talk left early must not stay over this one.
  SetActive(_actionKakudaiImage, false);
  SetActive(_actionKakudaiImageWithEpiloge, false);

  if (_stageImage) FadeNow(_stageImage, 255, Ease::InCubic);
  if (_characterImage) FadeNow(_characterImage, 255, Ease::InCubic);

  // Sound and typing calls still pending belong to talks already left: they must not play or
  // type this one early.
  _seCalls.clear();
  _novelCalls.clear();

  const Talk& talk = currentTalkData;
  if (talk.Status == "clear") {
    FadeActionWithClear("good");
  } else if (talk.Status == "badend") {
    FadeActionWithClear("bad");
  } else if (talk.Status == "end") {
    gm->SetAllClearedGame();
    if (SoundManager* s = Sound()) s->Pause(s->CurrentBGM);
    SetActive(_videoPlayer, true);
    Record<StoryPlace>(*this).SelectedChapter = 0;
    Record<StoryPlace>(*this).LastPlayedChapter = 0;
    Record<StoryPlace>(*this).CurrentSection = 0;
    Record<StoryPlace>(*this).LastPlayedSection = 0;
    Record<StoryPlace>(*this).CurrentTalk = 0;
    Record<StoryPlace>(*this).LastPlayedTalk = 0;
    gm->SaveLastChapterAndSection();
    gm->SaveLastTalk();
    _endingCall = InvokeHeld("ShowEndCard", staging::kEndingTime, [this] {
      // Watched to the end: from the next ending on, a tap may cut it short. The end card then
      // waits for the player's tap before the title.
      auto* film = _videoPlayer ? _videoPlayer->GetComponent<EndingMoviePlayer>() : nullptr;
      if (!film) return ShowTopLayer();
      film->MarkSeen();
      film->ShowEndCard();
    });
  } else if (KindOf(talk).start == TalkKind::Start::HandOver) {
    FadeActionWithClear("play");
    return;
  } else if (KindOf(talk).start == TalkKind::Start::QuestionDialog) {
    ShowQuestionDialog(true);
  } else if (KindOf(talk).start == TalkKind::Start::ClimaxDialog) {
    if (UIManager* ui = UIManager::Instance()) {
      ui->DialogDispTime = staging::kDialogTime;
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
  _novelCalls.push_back(NZ_INVOKE_HELD(StartNovel, staging::kNovelDelay));
  // Passing over read text: the line shows whole for the moment it is on screen.
  if (Skipping() && CanSkipCurrent() && _characterText) {
    SetActive(_characterTextNode, true);
    _characterText->SetText(ruby::ToRichText(talk.Text));
  }
}

void NovelLayer::ShowMessageWindow() {
  StoryPlace& story = Record<StoryPlace>(*this);
  const Talk& talk = currentTalkData;
  if (_characterText) {
    _characterText->typedWhole.clear();
    _characterText->SetText("");
  }
  if (_characterName) _characterName->SetText("");
  SetActive(_nextImage, false);
  if (talk.Text.empty())
    SetActive(_chatBox, false);
  else
    SetSpeaker(talk);
  if (KindOf(talk).asksOverLineBefore) {
    SetActive(_nextButton, false);
    SetActive(_nextImage, false);
    GameManager* gm = GM();
    const Talk* prev =
        gm ? TalkAt(Chapters(), story.SelectedChapter, story.CurrentSection, story.CurrentTalk - 1)
           : nullptr;
    if (prev) {
      if (_characterText) _characterText->SetText(ruby::ToRichText(prev->Text));
      SetSpeaker(*prev);
    } else {
      // A choice as the first talk of its section has no line to ask its question with.
      Log().warn("### NovelLayer: choice talk {} has no talk before it", talk.TalkId);
    }
  }
}

// ---------------------------------------------------------------- typing

void NovelLayer::StartNovel() {
  _onClicked = false;
  // One routine types at a time: a talk left early must not keep typing into the next one.
  if (_novelRoutine) StopRoutine(_novelRoutine);
  _novelRoutine = StartRoutine(Novel());
}

Routine NovelLayer::Novel() {
  _isTyping = true;
  SetActive(_characterTextNode, true);
  if (KindOf(currentTalkData).asksOverLineBefore) {
    _isTyping = false;
    co_return;
  }
  SetActive(_nextButton, true);
  // Whole characters, and a word with its reading as one step: nothing is ever shown split.
  const std::vector<std::string> steps = ruby::TypingSteps(currentTalkData.Text);
  const reading::TypingPace pace = reading::PaceOf(reading::GetTextSpeed(PrefStore()));
  const std::vector<size_t> pages = PageEnds(steps);
  size_t pageStart = 0;
  for (size_t page = 0; page < pages.size(); ++page) {
    const size_t end = pages[page];
    const size_t before = pageStart == 0 ? 0 : steps[pageStart - 1].size();
    auto upTo = [&](size_t step) { return steps[step].substr(before); };
    if (_characterText) {
      _characterText->typedWhole = end > pageStart ? upTo(end - 1) : std::string();
      _characterText->SetText("");
    }
    size_t shown = pageStart;
    while (shown < end) {
      if (_isTyping && _onClicked) {
        if (_characterText) _characterText->SetText(upTo(end - 1));
        break;
      }
      shown = std::min(end, shown + static_cast<size_t>(pace.charsPerStep));
      if (_characterText) _characterText->SetText(upTo(shown - 1));
      for (int f = 0; f < pace.framesPerStep; ++f) co_await EndOfFrame();
    }
    pageStart = end;
    if (page + 1 == pages.size()) break;
    // More of the line to come: the mark, then the next tap (or auto's wait) turns the page.
    _onClicked = false;
    StartNextIndicator();
    const int wait = reading::AutoWaitFrames(static_cast<int>(end - (page == 0 ? 0 : pages[page - 1])));
    for (int frames = 0; !_onClicked; ++frames) {
      if (_auto && frames >= wait) break;
      co_await EndOfFrame();
    }
    _onClicked = false;
    _sequence.Kill();
    SetActive(_nextImage, false);
  }
  StartNextIndicator();
  _isTyping = false;
}

std::vector<size_t> NovelLayer::PageEnds(const std::vector<std::string>& steps) const {
  Scene* scene = GetScene();
  ITextLayout* layout = scene ? scene->TextLayout() : nullptr;
  Node* box = _characterText ? _characterText->GetNode() : nullptr;
  if (!layout || !box || steps.empty()) return {steps.size()};
  const Vec2 size = box->Size();
  Text probe;
  probe.fontSize = _characterText->fontSize;
  probe.lineSpacing = _characterText->lineSpacing;
  probe.richText = _characterText->richText;
  probe.bold = _characterText->bold;
  probe.wrap = _characterText->wrap;
  // A page may end after a clause (。、！？…」 or a space) in its second half, so it reads whole.
  auto endsClause = [](const std::string& s) {
    for (const char* mark : {"。", "、", "！", "？", "…", "」", "』", "　", " "})
      if (s.ends_with(mark)) return true;
    return false;
  };
  std::vector<size_t> ends;
  for (size_t from = 0; from < steps.size();) {
    const size_t before = from == 0 ? 0 : steps[from - 1].size();
    size_t last = from;  // a page holds at least one step
    for (size_t k = from + 1; k < steps.size(); ++k) {
      probe.text = steps[k].substr(before);
      if (layout->Height(probe, size.x) > size.y + 0.5f) break;
      last = k;
    }
    size_t end = last + 1;
    if (end < steps.size())
      for (size_t k = last; k > from + (last - from) / 2; --k)
        if (endsClause(steps[k])) {
          end = k + 1;
          break;
        }
    ends.push_back(end);
    from = end;
  }
  return ends;
}

void NovelLayer::StartNextIndicator() {
  Scene* scene = GetScene();
  if (!scene || !_nextImage) return;
  _sequence.Kill();
  // The mark stands just after the last character shown, on its line, wherever the line ends
  // (at the window's corner when the text cannot be measured).
  Vec2 home = _nextImageHome;
  Node* textNode = _characterText ? _characterText->GetNode() : nullptr;
  if (ITextLayout* layout = scene->TextLayout();
      layout && textNode && textNode->Parent() == _nextImage->Parent() &&
      !_characterText->text.empty()) {
    const Vec2 size = textNode->Size(), at = textNode->LocalPosition();
    const Vec2 end = layout->EndOfText(*_characterText, size.x);
    const float half = _nextImage->Size().x / 2;
    home.x = std::min(at.x - size.x / 2 + end.x + half + 6, _nextImageHome.x + half / 2);
    home.y = at.y + size.y / 2 - end.y;
  }
  _nextImage->SetLocalPosition(home);
  _nextImage->SetActive(true);
  SequenceHandle seq = scene->Tweens().NewSequence();
  seq.AppendInterval(staging::kIndicatorPause)
      .Append(tw::LocalMoveY(_nextImage, home.y + staging::kIndicatorY - _nextImageHome.y,
                             staging::kIndicatorMove));
  seq.SetLoops(-1, LoopType::Restart);
  _sequence = seq;
}

// ---------------------------------------------------------------- advancing

void NovelLayer::GoToNextTalk() {
  StoryPlace& story = Record<StoryPlace>(*this);
  GameManager* gm = GM();
  if (!gm) return;
  _isAction = false;
  StopSE();
  reading::MarkRead(PrefStore(), _loadedPos.chapter, _loadedPos.section, _loadedPos.talk);
  const auto& chapters = Chapters();
  if (currentTalkData.Jump > 0) {
    if (!gm->FindTalkID(currentTalkData.Jump))
      Log().warn("### NovelLayer: no talk with id {} to jump to", currentTalkData.Jump);
  } else {
    story.CurrentTalk += 1;
  }
  // The end of the section the position is now in (after a jump, that section's own end).
  switch (gm->PassSectionEnd(chapters)) {
    case GameManager::SectionEnd::Inside:
    case GameManager::SectionEnd::NextSection:
      break;
    case GameManager::SectionEnd::StoryOver:
      if (LayerManager* lm = LayerManager::Instance()) lm->SetLayer("StageSelectLayer");
      [[fallthrough]];
    case GameManager::SectionEnd::NextChapter:
      chapterData = ChapterAt(chapters, story.SelectedChapter);
      break;
  }
  gm->SaveLastPlayedData();
  SetStageData();
}

void NovelLayer::DoGoToNextTalk() {
  if (GM()) Record<StoryPlace>(*this).CurrentTalk -= 1;
  GoToNextTalk();
}

}  // namespace nz
