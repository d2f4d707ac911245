/*
 * Runs three dialogs laid over the story: the answer buttons of a choice, the cushion shown before
 * a question, and the backlog. Create binds nodes and clicks, while Initialize prepares one
 * opening and clears _isClicked. That flag is the shared latch: the first answer or close sets it,
 * and later presses and timers check it so that nothing runs twice. The choice and the cushion
 * also read the current talk on opening, then hand control on, the choice to the story screen's
 * next talk and the cushion to the question screen of that talk's kind.
 */
#include "story/story_dialogs.h"

#include <utility>

#include "content/remote_data_manager.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/sound.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "state/game_manager.h"
#include "story/clue_dialog.h"
#include "story/novel_layer.h"
#include "story/talk_kinds.h"
#include "ui/layer.h"

namespace nz {

NZ_REGISTER_COMPONENT(ChoiceDialog);
NZ_REGISTER_COMPONENT(CushionDialog);
NZ_REGISTER_COMPONENT(LogDialog);

namespace {

SoundManager* Sound(const Component* c) {
  Scene* s = c->GetScene();
  return s ? s->FindComponent<SoundManager>() : nullptr;
}

// The chapter, section and talk at the current story position (nullptr outside the lists).
void ReadPosition(const Component& c, const Chapter*& chapter, const Section*& section,
                  Talk& talk) {
  // The outputs are reset first, so an early return leaves null pointers and an empty talk, not
  // values from an earlier opening. The talk is copied, while chapter and section are only pointed
  // to.
  chapter = nullptr;
  section = nullptr;
  talk = Talk{};
  GameManager* gm = GameManager::Instance();
  if (!gm) return;
  const auto& chapters = RemoteDataManager::GetData();
  const StoryPlace& at = Record<StoryPlace>(c);
  chapter = ChapterAt(chapters, at.SelectedChapter);
  section = SectionAt(chapters, at.SelectedChapter, at.CurrentSection);
  if (const Talk* t = TalkAt(chapters, at.SelectedChapter, at.CurrentSection, at.CurrentTalk))
    talk = *t;
}

}  // namespace

// ---------------------------------------------------------------- ChoiceDialog

void ChoiceDialog::LoadSettings(const nlohmann::json& s) {
  if (s.contains("btns") && s["btns"].is_array())
    _btnPaths = s["btns"].get<std::vector<std::string>>();
}

void ChoiceDialog::Create() {
  DialogBase::Create();
  static const char* kNames[] = {"btn_1st", "btn_2nd", "btn_3rd", "btn_4th", "btn_5th", "btn_6th"};
  if (_btnPaths.empty()) _btnPaths.assign(std::begin(kNames), std::end(kNames));
  // Both lists are emptied and then filled in pairs, so _labels[i] belongs to _btns[i];
  // ActionEffect relies on that. A path without an Image adds to neither.
  _btns.clear();
  _labels.clear();
  for (auto& p : _btnPaths) {
    Node* n = GetNode()->Find(p);
    if (Image* img = n ? n->GetComponent<Image>() : nullptr) {
      _btns.push_back(img);
      _labels.push_back(n->GetComponentsInChildren<Text>(true));
    }
  }
  for (int i = 0; i < 6; ++i)
    SetPointerClick(kNames[i], [this, i] { OnPointerClickBtnChoice(i + 1); });
  SetPointerClick("btn_log", [this] { OnPointerClickBtnLog(); });
  SetPointerClick("btn_clue", [this] { OnPointerClickBtnClue(); });
}

void ChoiceDialog::Initialize() {
  DialogBase::Initialize();
  ReadPosition(*this, chapterData, currentSectionData, currentTalkData);
  // ActionEffect leaves buttons and labels faded out, so a dialog that opens again needs these
  // zero-length fades to make them visible.
  for (Image* img : _btns) tw::Fade(img, 255, 0).SetEase(Ease::InCubic);
  for (auto& texts : _labels)
    for (Text* label : texts) tw::Fade(label, 255, 0).SetEase(Ease::InCubic);
  _isClicked = false;
  if (Scene* scene = GetScene()) _shownAt = scene->Time();
}

// Cuts short the wait between an answer and the return to the story. It refuses when no return is
// pending or when kChoiceHurryTime has not yet passed since the answer; the 1e-6 lets a press
// right at the limit count despite rounding.
bool ChoiceDialog::Hurry() {
  Scene* scene = GetScene();
  if (!scene || !_toStory.Pending() ||
      scene->Time() < _chosenAt + staging::kChoiceHurryTime - 1e-6)
    return false;
  // The pending call must go first, or the timer would run ShowNovelLayer a second time and move
  // the story on twice.
  _toStory.Cancel();
  ShowNovelLayer();
  return true;
}

// Returns whether the key is used up: before an answer it is not, and the dialog does nothing with
// it.
bool ChoiceDialog::PressMain() {
  if (!_isClicked) return false;
  Hurry();
  return true;  // a key too soon after the answer is no key for the screen behind either
}

void ChoiceDialog::OnPointerClickBtnLog() {
  // Once answered, the choice is on its way back to the story: the backlog would open over it.
  if (_isClicked) return;
  LayerManager* lm = LayerManager::Instance();
  if (auto* novel = lm ? dynamic_cast<NovelLayer*>(lm->GetLayer("NovelLayer")) : nullptr)
    novel->OnPointerClickBtnLog();
}

void ChoiceDialog::OnPointerClickBtnClue() {
  if (_isClicked) return;
  LayerManager* lm = LayerManager::Instance();
  if (auto* novel = lm ? dynamic_cast<NovelLayer*>(lm->GetLayer("NovelLayer")) : nullptr)
    novel->OnPointerClickBtnClue();
}

void ChoiceDialog::OnPointerClickBtnChoice(int num) {
  if (_isClicked) {
    Hurry();
    return;
  }
  // A press too soon after opening is dropped before the latch is set, so a later press can still
  // answer.
  if (Scene* scene = GetScene();
      scene && scene->Time() < _shownAt + staging::kChoiceReadyTime - 1e-6)
    return;
  if (SoundManager* s = Sound(this)) s->PlaySE("kettei");
  _isClicked = true;
  if (Scene* scene = GetScene()) _chosenAt = scene->Time();
  const Talk& t = currentTalkData;
  // Buttons count from 1 and this array from 0, so button 3 looks up ids[2], which is ChoiceCId. A
  // failed lookup is only logged; the fade and the return to the story go ahead.
  const int ids[] = {t.ChoiceAId, t.ChoiceBId, t.ChoiceCId, t.ChoiceDId, t.ChoiceEId, t.ChoiceFId};
  if (num >= 1 && num <= 6) {
    if (GameManager* gm = GameManager::Instance())
      if (!gm->FindTalkID(ids[num - 1]))
        Log().warn("### ChoiceDialog: no talk with choice id {}", ids[num - 1]);
    ActionEffect(num);
  } else {
    ActionEffect(0);
  }
}

// Fades all buttons out and makes the chosen one blink along with its labels. With num 0 no index
// equals -1, so they all fade alike.
void ChoiceDialog::ActionEffect(int num) {
  for (size_t i = 0; i < _btns.size(); ++i) {
    const bool chosen = static_cast<int>(i) == num - 1;
    TweenHandle t = tw::Fade(_btns[i], 0, kFadeTime).SetEase(Ease::InCubic);
    if (chosen) t.SetLoops(kBlinks, LoopType::Yoyo);
    for (Text* label : _labels[i]) {
      TweenHandle l = tw::Fade(label, 0, kFadeTime).SetEase(Ease::InCubic);
      if (chosen) l.SetLoops(kBlinks, LoopType::Yoyo);
    }
  }
  // The handle is kept so that Hurry can tell whether the return is still pending and cancel it.
  _toStory = NZ_INVOKE_HELD(ShowNovelLayer, kShowNovelDelay);
}

// Reached from the timer or from Hurry. The dialog hides even when no story screen is found, so
// the player is not left on faded buttons.
void ChoiceDialog::ShowNovelLayer() {
  LayerManager* lm = LayerManager::Instance();
  auto* novel = lm ? dynamic_cast<NovelLayer*>(lm->GetLayer("NovelLayer")) : nullptr;
  if (novel)
    novel->DoGoToNextTalk();
  else
    Log().error("### ChoiceDialog: no story screen to go back to");
  Hide();
}

// ---------------------------------------------------------------- CushionDialog

void CushionDialog::Create() { DialogBase::Create(); }

void CushionDialog::Initialize() {
  DialogBase::Initialize();
  ReadPosition(*this, chapterData, currentSectionData, currentTalkData);
  _isClicked = false;
  // The self-close belongs to this opening: a cancelled or reopened cushion starts its own.
  Entry().Invoke("OnPointerClickBtnClose", kCloseTime, [this] { OnPointerClickBtnClose(); });
}

// Closes without showing the question. Setting the latch also disarms the self-close timer, whose
// call then returns at its first check.
void CushionDialog::Cancel() {
  if (_isClicked) return;
  _isClicked = true;
  Hide();
}

void CushionDialog::OnPointerClickBtnClose() {
  if (_isClicked) return;
  _isClicked = true;
  LayerManager* lm = LayerManager::Instance();
  // The talk read on opening decides which layer is asked. If that layer is absent or is no
  // IQuestionScreen, the cushion logs it and still closes.
  const ScreenId screen = KindOf(currentTalkData).screen;
  auto* play = lm ? dynamic_cast<IQuestionScreen*>(lm->GetLayer(screen)) : nullptr;
  if (play)
    play->DoShowQuestion();
  else
    Log().warn("### CushionDialog: \"{}\" cannot show its question", ScreenName(screen));
  NZ_INVOKE(SetIsPlaying, kPlayingDelay);
  Hide();
}

// ---------------------------------------------------------------- LogDialog

void LogDialog::Create() {
  DialogBase::Create();
  // Text and scroll area are looked up separately, and either may stay unset; only a missing text
  // is logged.
  if (Node* n = GetNode()->Find("explane/Text")) _logText = n->GetComponent<Text>();
  if (Node* n = GetNode()->Find("explane")) _textScroll = n->GetComponent<ScrollRect>();
  if (!_logText) Log().warn("### LogDialog: no \"explane/Text\"");
  SetPointerClick("btn_close", [this] { OnPointerClickBtnClose(); });
}

void LogDialog::Initialize() {
  DialogBase::Initialize();
  // One row a line, each with its notebook mark; scrolled to the newest, or to the line asked for.
  BuildRows();
  _isClicked = false;
}

const std::string& LogDialog::ShownText() const { return _shown; }

void LogDialog::OnPointerClickBtnClose() {
  if (_isClicked) return;
  _isClicked = true;
  UIManager* ui = UIManager::Instance();
  // The exchange reads the notebook flag and clears it in one step, and it runs before the other
  // tests. The flag is therefore used up even when no ClueDialog exists, and the next close takes
  // the ordinary way.
  if (std::exchange(_fromNotebook, false) && ui && ui->GetDialog("ClueDialog")) {
    // A line looked up from the notebook: the player goes back to the list, which opens before
    // the backlog goes so the screen behind stays dimmed; its own close gives the input back.
    ui->DialogDispTime = ClueDialog::kBacklogTime;
    ui->ShowDialog("ClueDialog");
    Hide();
    return;
  }
  // Reached only when the backlog does not return to the notebook; that branch leaves early and
  // schedules no SetIsPlaying here.
  NZ_INVOKE(SetIsPlaying, kPlayingDelay);
  Hide();
}

}  // namespace nz
