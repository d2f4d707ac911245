/*
 * Drives the cards shown around a puzzle: two title cards, the start card, the question, and the
 * review, pause, next, restart, tutorial and trap dialogs. A title card closes the shared
 * isPlaying gate and hands over to the start dialog, which opens the gate when it leaves. The
 * question, restart and tutorial dialogs schedule SetIsPlaying when their close button is pressed.
 * The cards reach one another and the puzzle screen through the UI and layer managers, and test
 * for a missing manager before each use.
 */
#include "puzzle/play_dialogs.h"

#include <cstdio>

#include "content/remote_data_manager.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/platform.h"
#include "engine/scene.h"
#include "engine/sound.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "puzzle/play_layer.h"
#include "state/game_manager.h"
#include "ui/layer.h"

namespace nz {

NZ_REGISTER_COMPONENT(QuestionDialog);
NZ_REGISTER_COMPONENT(StartDialog);
NZ_REGISTER_COMPONENT(ReviewDialog);
NZ_REGISTER_COMPONENT(PauseDialog);
NZ_REGISTER_COMPONENT(NextDialog);
NZ_REGISTER_COMPONENT(RestartDialog);
NZ_REGISTER_COMPONENT(TutorialDialog);
NZ_REGISTER_COMPONENT(TrapDialog);
NZ_REGISTER_COMPONENT(PlayTitleLayer);
NZ_REGISTER_COMPONENT(FrontispieceLayer);

namespace {

void PlaySound(Component* c, const std::string& id) {
  if (Scene* s = c->GetScene())
    if (auto* sound = s->FindComponent<SoundManager>()) sound->PlaySE(id);
}

void SetPlaying(bool v) {
  if (GameManager* gm = GameManager::Instance()) Record<PlayGate>(*gm).isPlaying = v;
}

// Null when there is no layer manager or when the layer found under that name is not a PlayLayer,
// so callers must test the result.
PlayLayer* ThePlayLayer() {
  LayerManager* lm = LayerManager::Instance();
  return lm ? dynamic_cast<PlayLayer*>(lm->GetLayer("PlayLayer")) : nullptr;
}

// Pause and next: leave the puzzle for the chapter list.
void LeaveToStageSelect() {
  SetPlaying(false);
  // Only the section goes back to 0; the selected chapter and the current talk are left as they
  // are.
  if (GameManager* gm = GameManager::Instance()) Record<StoryPlace>(*gm).CurrentSection = 0;
  if (LayerManager* lm = LayerManager::Instance()) lm->SetLayer("StageSelectLayer");
}

// The title cards' first frame: play stops while they show, and the start card opens slowly.
void TitleCardShown() {
  SetPlaying(false);
  if (UIManager* ui = UIManager::Instance()) {
    // The time is kept in the UI manager, not in a single dialog: GiveWayToTheQuestion sets the
    // same field to 0.
    ui->DialogDispTime = 0.5f;
    if (ui->OverFade) ui->OverFade->SetEnabled(true);
  }
}

}  // namespace

// ---------------------------------------------------------------- QuestionDialog

void QuestionDialog::Create() {
  DialogBase::Create();
  if (Node* n = GetNode()->Find("explane/Text")) _questionText = n->GetComponent<Text>();
  if (Node* n = GetNode()->Find("explane")) _textScroll = n->GetComponent<ScrollRect>();
  if (!_questionText) Log().warn("### QuestionDialog: no \"explane/Text\"");
  SetPointerClick("btn_close", [this] { OnPointerClickBtnClose(); });
}

void QuestionDialog::Initialize() {
  StoryPlace& story = Record<StoryPlace>(*this);
  DialogBase::Initialize();
  // Stays empty without a game manager or a talk at the story place, which clears the question of
  // an earlier opening.
  std::string question;
  if (GameManager::Instance())
    if (const Talk* t = RemoteDataManager::GetTalk(story.SelectedChapter, story.CurrentSection,
                                                   story.CurrentTalk))
      question = t->Question;
  if (_questionText) {
    _questionText->SetText(question);
    if (auto* fit = _questionText->GetComponent<ContentSizeFitter>()) fit->Fit();
  }
  if (_textScroll) {
    // The text may have changed height, so the scroll view is first brought into its new range and
    // then moved to the top, which is 1.
    _textScroll->Clamp();
    _textScroll->SetVerticalNormalizedPosition(1.f);
  }
  // The close button works once per opening; this makes it live again for the next one.
  _isClicked = false;
}

void QuestionDialog::OnPointerClickBtnClose() {
  // A second press while the card is leaving would schedule SetIsPlaying again and tell the play
  // layer twice that the question closed.
  if (_isClicked) return;
  _isClicked = true;
  NZ_INVOKE(SetIsPlaying, kPlayingDelay);
  if (PlayLayer* play = ThePlayLayer()) play->DoCloseQuestion();
  Hide();
}

// ---------------------------------------------------------------- StartDialog

void StartDialog::Initialize() {
  DialogBase::Initialize();
  // The card has no button bound here; this timer is what takes it away.
  NZ_INVOKE(SetIsQuestion, kShowTime);
}

// Ends the start card: it hides, the cover begins to fade and the gate opens at once, without
// waiting for the 0.3 second fade.
void StartDialog::SetIsQuestion() {
  DialogBase::Hide();
  FadeOutCover(0.3f);
  SetPlaying(true);
}

// ---------------------------------------------------------------- ReviewDialog

void ReviewDialog::Create() {
  DialogBase::Create();
  if (Node* n = GetNode()->Find("bg/Text")) _text = n->GetComponent<Text>();
  if (!_text) Log().warn("### ReviewDialog: no \"bg/Text\"");
  SetPointerClick("btn_close", [this] { OnPointerBtnClose(); });
  SetPointerClick("btn_review", [this] { OnPointerBtnReview(); });
}

// Turns a backslash followed by the letter n, two characters in the content's text, into one real
// line break. The four characters a, backslash, n, b become three. A backslash before any other
// letter, or at the very end, is copied unchanged. There is no escape for the pair itself: after
// two backslashes an n still gives a break, with the first backslash kept.
std::string ReviewDialog::ReplaceLineBreaks(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

void ReviewDialog::SetDefaultEvent(const std::string& reviewText) {
  // The old action is removed before the new one is bound, so a press on the review button cannot
  // run the action of the other mode. The mode chosen here lasts until SetHintEvent is called.
  DeletePointerClick("btn_review");
  SetPointerClick("btn_review", [this] { OnPointerBtnReview(); });
  if (_text) _text->SetText(ReplaceLineBreaks(reviewText));
}

void ReviewDialog::SetHintEvent(const std::string& hintText) {
  DeletePointerClick("btn_review");
  // In this mode the press also counts a hint and does not lead to the question card.
  SetPointerClick("btn_review", [this] { OnPointerBtnReviewHint(); });
  if (_text) _text->SetText(ReplaceLineBreaks(hintText));
}

const std::string& ReviewDialog::ShownText() const {
  // The function returns a reference, so the empty result needs a string that lives on after the
  // call.
  static const std::string kEmpty;
  return _text ? _text->text : kEmpty;
}

// The request gives way to the question card: it leaves at once, so the card sliding in never
// passes over it.
void ReviewDialog::GiveWayToTheQuestion() {
  // The time has to be 0 before Hide is called, or the request would still be leaving while the
  // question card comes in.
  if (UIManager* ui = UIManager::Instance()) ui->DialogDispTime = 0.f;
  Hide();
  if (PlayLayer* play = ThePlayLayer()) play->ShowQuestion(false);
}

void ReviewDialog::OnPointerBtnClose() { GiveWayToTheQuestion(); }

// An empty or refused link is only logged, and without a scene or platform nothing is opened. The
// callers are not told: they go on to record the review and close the dialog in each case.
void ReviewDialog::OpenStore() {
  const std::string& link = RemoteDataManager::GetRemoteData().Status.ShareLink;
  if (IServices* p = GetScene() ? GetScene()->Platform() : nullptr) {
    if (link.empty() || !p->OpenURL(link))
      Log().warn("### ReviewDialog: cannot open \"{}\"", UrlForLog(link));
  }
}

void ReviewDialog::OnPointerBtnReview() {
  OpenStore();
  if (GameManager* gm = GameManager::Instance()) gm->SaveIsReviewDone();
  GiveWayToTheQuestion();
}

void ReviewDialog::OnPointerBtnReviewHint() {
  OpenStore();
  if (GameManager* gm = GameManager::Instance()) {
    // The counter goes up before the save call, so the save already sees the new value. Closing
    // with btn_close leaves HintCount untouched.
    ++Record<Progress>(*this).HintCount;
    gm->SaveIsReviewDone();
  }
  Hide();
}

// ---------------------------------------------------------------- pause, next, restart, tutorial,
// trap

void PauseDialog::Create() {
  DialogBase::Create();
  SetPointerClick("btn_yes", [this] { OnPointerClickBtnYes(); });
  SetPointerClick("btn_no", [this] { OnPointerClickBtnNo(); });
}

void PauseDialog::OnPointerClickBtnYes() {
  PlaySound(this, "kettei");
  Hide();
  // SetPlaying(false) is part of this call, so the gate is closed before the chapter list is
  // requested.
  LeaveToStageSelect();
}

void PauseDialog::OnPointerClickBtnNo() {
  PlaySound(this, "kettei");
  Hide();
  FadeOutCover(0.3f);
}

void NextDialog::Create() {
  DialogBase::Create();
  SetPointerClick("btn_play", [this] { OnPointerClickBtnPlay(); });
  SetPointerClick("btn_no", [this] { OnPointerClickBtnNo(); });
}

void NextDialog::OnPointerClickBtnPlay() { PlaySound(this, "kettei"); }

void NextDialog::OnPointerClickBtnNo() {
  PlaySound(this, "kettei");
  Hide();
  LeaveToStageSelect();
}

void RestartDialog::Create() {
  DialogBase::Create();
  SetPointerClick("btn_close", [this] { OnPointerClickBtnClose(); });
  SetPointerClick("btn_continue", [this] { OnPointerClickBtnContinue(); });
  SetPointerClick("btn_redo", [this] { OnPointerClickBtnRedo(); });
}

void RestartDialog::OnPointerClickBtnClose() {
  // Closing chooses neither way to play: PlayContinue and the two callbacks are left alone, and
  // the gate is due to open after kPlayingDelay.
  NZ_INVOKE(SetIsPlaying, kPlayingDelay);
  if (UIManager* ui = UIManager::Instance()) ui->HideDialog("RestartDialog");
  FadeOutCover(0.3f);
}

void RestartDialog::OnPointerClickBtnContinue() {
  Log().info("続きからボタンが押された時の処理.");
  if (UIManager* ui = UIManager::Instance()) ui->HideDialog("RestartDialog");
  // The choice is recorded before the callback runs, so the callback can already read it.
  if (GameManager::Instance()) Record<Progress>(*this).PlayContinue = true;
  // The action is supplied by whoever opens the dialog. The dialog is hidden by now, and this path
  // neither fades the cover nor schedules SetIsPlaying, so what follows is up to the callback.
  if (continueCallback)
    continueCallback();
  else
    Log().warn("### RestartDialog: opened without a continue action");
}

void RestartDialog::OnPointerClickBtnRedo() {
  Log().info("最初からボタンが押された時の処理.");
  if (UIManager* ui = UIManager::Instance()) ui->HideDialog("RestartDialog");
  // Set before restartCallback runs, as in the continue case, and it overwrites a true left by an
  // earlier choice.
  if (GameManager::Instance()) Record<Progress>(*this).PlayContinue = false;
  if (restartCallback)
    restartCallback();
  else
    Log().warn("### RestartDialog: opened without a restart action");
}

void TutorialDialog::Create() {
  DialogBase::Create();
  SetPointerClick("btn_close", [this] { OnPointerClickBtnClose(); });
}

void TutorialDialog::OnPointerClickBtnClose() {
  NZ_INVOKE(SetIsPlaying, kPlayingDelay);
  if (UIManager* ui = UIManager::Instance()) ui->HideDialog("TutorialDialog");
  // The action is handed to the fade instead of being called here, and the callback field is read
  // when the fade calls back, not at the press.
  FadeOutCover(0.3f, [this] {
    if (callback)
      callback();
    else
      Log().warn("### TutorialDialog: opened without a close action");
  });
}

void TrapDialog::Create() {
  DialogBase::Create();
  SetPointerClick("btn_close", [this] { OnPointerClickBtnClose(); });
}

void TrapDialog::OnPointerClickBtnClose() { FadeOutCover(0.3f); }

// ---------------------------------------------------------------- title cards

std::string PlayTitleLayer::StageLabel(const std::string& prefix, int stageId) {
  char digits[16];
  // Pads to at least two digits and cuts nothing off: 7 gives "07", 12 gives "12" and 123 gives
  // "123". The 16 bytes hold any 32-bit number with its sign and the final zero.
  std::snprintf(digits, sizeof digits, "%02d", stageId);
  return prefix + digits;
}

void PlayTitleLayer::LoadSettings(const nlohmann::json& s) {
  // Settings that the scene leaves out keep the values the fields already have.
  stageText = s.value("stageText", stageText);
  _isStartImage = s.value("isStartImage", _isStartImage);
  showTime = s.value("showTime", showTime);
}

void PlayTitleLayer::Start() {
  TitleCardShown();
  // With a showTime of 0 or less no timer is set, and the card stays until Close is called from
  // elsewhere.
  if (showTime > 0.f) NZ_INVOKE(Close, showTime);
}

void PlayTitleLayer::SetText(int stageId, const std::string& text) {
  if (Node* n = GetNode()->Find("StageText"))
    if (auto* t = n->GetComponent<Text>()) t->SetText(StageLabel(stageText, stageId));
  if (Node* n = GetNode()->Find("Text"))
    if (auto* t = n->GetComponent<Text>()) t->SetText(text);
}

void PlayTitleLayer::Close() {
  // The card is hidden first, so it is out of sight before the start dialog is asked for. Both
  // branches end by destroying the node; the start dialog opens only when _isStartImage is set.
  GetNode()->SetActive(false);
  if (_isStartImage)
    ShowStartDialog();
  else
    GetNode()->Destroy();
}

void PlayTitleLayer::ShowStartDialog() {
  if (UIManager* ui = UIManager::Instance()) ui->ShowDialog("StartDialog");
  GetNode()->Destroy();
}

void FrontispieceLayer::LoadSettings(const nlohmann::json& s) {
  showTime = s.value("showTime", showTime);
}

void FrontispieceLayer::Start() {
  TitleCardShown();
  // The timer goes straight to ShowStartDialog and not through Close, which removes this card
  // without opening the start dialog.
  if (showTime > 0.f) NZ_INVOKE(ShowStartDialog, showTime);
}

void FrontispieceLayer::Close() {
  GetNode()->SetActive(false);
  GetNode()->Destroy();
}

void FrontispieceLayer::ShowStartDialog() {
  if (UIManager* ui = UIManager::Instance()) ui->ShowDialog("StartDialog");
  // Destroying the node comes last because this component sits on it; nothing here touches the
  // card afterwards.
  GetNode()->Destroy();
}

}  // namespace nz
