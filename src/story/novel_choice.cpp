// The story screen's two-choice box and its backlog entries.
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
#include "story/clue_notebook.h"
#include "story/effects.h"
#include "story/mask_fade.h"
#include "story/novel_layer.h"
#include "story/novel_parts.h"
#include "story/talk_kinds.h"
#include "ui/dialog.h"
#include "ui/model_manager.h"

namespace nz {
using novel_parts::FadeNow;
using novel_parts::SetActive;

// ---------------------------------------------------------------- the two-choice box

void NovelLayer::ShowQuestionDialog(bool isShow) {
  // Both directions start from hidden parts; when showing, the callback in
  // DoChoiceQuestionMovement turns them on again once they are parked at their starting places.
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
  // The animation needs all four parts. If one is missing the others stay hidden, since the lines
  // above have already switched them off.
  if (!_btnChoiceA || !_btnChoiceB || !_choiceBg || !_questionDialog) return;
  Node *a = _btnChoiceA, *b = _btnChoiceB, *bg = _choiceBg, *box = _questionDialog;
  SequenceHandle seq = tw::NewSequence(box);
  // The zero-length moves park the buttons at x 1000 and the backdrop at y -1000 while they are
  // still inactive, so the box does not flash up at its resting place first.
  seq.Append(tw::LocalMoveX(a, 1000, 0));
  seq.Join(tw::LocalMoveX(b, 1000, 0));
  seq.Join(tw::LocalMoveY(bg, -1000, 0));
  seq.AppendInterval(0.1f);
  seq.AppendCallback([this, a, b, bg, box] {
    // The ready time in OnPointerChoiceBtn counts from here, where the slides begin, not where
    // they end: B settles 1.1 s later (0.25 + 0.25 + 0.25 + 0.1 + 0.25).
    if (Scene* scene = GetScene()) _choiceShownAt = scene->Time();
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
  StoryPlace& story = Record<StoryPlace>(*this);
  GameManager* gm = GM();
  if (!gm) return;
  // A talk without a line (an enlargement, a pause) has nothing to read again: no empty row.
  if (currentTalkData.Text.empty() && !KindOf(currentTalkData).asksOverLineBefore) return;
  // LogData and LogTalks grow by one entry each, so the same index means the same row in both.
  story.LogData.push_back(LogEntryFor(currentTalkData));
  const CluePlace place{story.SelectedChapter, story.CurrentSection, story.CurrentTalk};
  story.LogTalks.push_back({place.chapter, place.section, place.talk});
  // A line the writers marked goes into the notebook as it is read.
  clues::Read(GetScene(), place);
}

// Returns true only when it cut the answer short, which needs a running sequence at least
// kChoiceHurryTime old. The 1e-6 lets a tap exactly on the limit pass despite rounding.
bool NovelLayer::HurryChoiceAnswer() {
  Scene* scene = GetScene();
  if (!scene || !_choiceAnswer.Alive() ||
      scene->Time() < _choiceChosenAt + staging::kChoiceHurryTime - 1e-6)
    return false;
  _choiceAnswer.Complete();
  return true;
}

void NovelLayer::OnPointerChoiceBtn(int num) {
  StoryPlace& story = Record<StoryPlace>(*this);
  // The first accepted tap sets _onClicked. Later ones cannot choose again or add a second answer
  // to the log; they can only hurry the running one.
  if (_onClicked) {
    HurryChoiceAnswer();
    return;
  }
  // A tap that comes too early is dropped before _onClicked is set, so the next one can still
  // choose.
  if (Scene* scene = GetScene();
      scene && scene->Time() < _choiceShownAt + staging::kChoiceReadyTime - 1e-6)
    return;
  if (SoundManager* s = Sound()) s->PlaySE("kettei");
  _onClicked = true;
  GameManager* gm = GM();
  if (!gm) return;
  const Talk& talk = currentTalkData;
  story.LogData.push_back(LogEntryForAnswer(num == 1 ? talk.ChoiceA : talk.ChoiceB));
  // An answer has no place in the story to point at, so an empty entry keeps LogTalks in step with
  // LogData.
  story.LogTalks.emplace_back();
  int id = num == 1 ? talk.ChoiceAId : talk.ChoiceBId;
  if (!gm->FindTalkID(id)) Log().warn("### NovelLayer: no talk with choice id {}", id);

  Node* other = num == 1 ? _btnChoiceB : _btnChoiceA;
  // num counts from 1 and the list from 0. A number outside the list gives null, and the sequence
  // then waits instead of blinking.
  Image* chosen = (num - 1 >= 0 && static_cast<size_t>(num - 1) < _choiceButtonList.size())
                      ? _choiceButtonList[num - 1]
                      : nullptr;
  Node* owner = _questionDialog ? _questionDialog : GetNode();
  SequenceHandle seq = tw::NewSequence(owner);
  _choiceAnswer = seq;
  if (Scene* scene = GetScene()) _choiceChosenAt = scene->Time();
  seq.AppendInterval(0.01f);
  // The other button leaves in a sequence of its own, so its 0.1 s wait and 0.25 s slide run
  // beside the blinking instead of delaying it.
  seq.AppendCallback([other] {
    if (!other) return;
    SequenceHandle leave = tw::NewSequence(other);
    leave.AppendInterval(0.1f);
    leave.Append(tw::LocalMoveX(other, 1000, 0.25f));
    leave.AppendInterval(0.1f);
  });
  seq.AppendInterval(0.1f);
  if (chosen) {
    seq.Append(FadeNow(chosen, 0, Ease::InExpo));
    seq.AppendInterval(0.01f);
    // Seven yoyo loops from 0 end on a rise, so the chosen button finishes fully visible.
    seq.Append(tw::Fade(chosen, 255, 0.15f).SetEase(Ease::InCubic).SetLoops(7, LoopType::Yoyo));
  } else {
    // This matches the blinking branch, 0.01 + 7 x 0.15 = 1.06 s, so the story moves on at the
    // same pace without an image.
    seq.AppendInterval(0.01f + 0.15f * 7);
  }
  seq.AppendInterval(1.5f);
  seq.AppendCallback([this] {
    ShowQuestionDialog(false);
    SetStageData();
  });
}

}  // namespace nz
