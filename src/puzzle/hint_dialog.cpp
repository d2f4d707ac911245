/*
 * Shows the hint of the current talk under a cover and decides what lifting the cover takes.
 * Initialize, through CoverTitle, and OnPointerClickHintButton climb the same steps over the hint
 * count: review mode, free hints, a store review or video at exactly kFreeHints, then a video or
 * the questionnaire. One names the step and the other carries it out, so a change to the order
 * belongs in both. OpenHint records the talk as open and lifts the cover, while the count is
 * raised separately.
 */
#include "puzzle/hint_dialog.h"

#include "content/remote_data_manager.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/platform.h"
#include "engine/scene.h"
#include "engine/sound.h"
#include "engine/ui.h"
#include "puzzle/play_ads.h"
#include "puzzle/play_dialogs.h"
#include "state/game_manager.h"
#include "ui/settings_data.h"

namespace nz {

NZ_REGISTER_COMPONENT(HintDialog);

namespace {

void PlaySE(Component* c, const std::string& id) {
  if (Scene* s = c->GetScene())
    if (auto* sound = s->FindComponent<SoundManager>()) sound->PlaySE(id);
}

// TitleText and HintText return this by reference when their text is missing, so it has to outlive
// the call; a local string would leave the caller a dangling reference.
const std::string kEmpty;

}  // namespace

void HintDialog::LoadSettings(const nlohmann::json& s) {
  _isReviewDialog = s.value("isReviewDialog", _isReviewDialog);
}

void HintDialog::Create() {
  DialogBase::Create();
  if (Node* n = GetNode()->Find("cover")) _coverHint = n->GetComponent<Image>();
  if (Node* n = GetNode()->Find("explane/Text")) _hintText = n->GetComponent<Text>();
  if (Node* n = GetNode()->Find("cover/Text")) _hintTitleText = n->GetComponent<Text>();
  if (!_coverHint) Log().warn("### HintDialog: no \"cover\"");
  if (!_hintText) Log().warn("### HintDialog: no \"explane/Text\"");
  SetPointerClick("btn_close", [this] { OnPointerClickBtnClose(); });
  SetPointerClick("cover/hint", [this] { OnPointerClickHintButton(); });
}

// An empty result means the hint is free, and Initialize then shows the mark instead. At n ==
// kFreeHints, a hintReview of 1 gives the review text and other values the video title. One step
// further, a questionNum of 3 gives the questionnaire title and 0 the video title, since there is
// nothing to ask.
std::string HintDialog::CoverTitle(int n, int64_t hintReview, int64_t questionNum,
                                   int64_t isReview, const std::string& reviewHintText) {
  if (isReview == 1) return kReviewModeTitle;
  if (n < kFreeHints) return "";
  if (n == kFreeHints) return hintReview == 1 ? reviewHintText : kVideoTitle;
  return questionNum <= 0 ? kVideoTitle : kQuestionnaireTitle;
}

void HintDialog::Initialize() {
  StoryPlace& story = Record<StoryPlace>(*this);
  DialogBase::Initialize();
  GameManager* gm = GameManager::Instance();
  if (!gm) return;
  const Talk* talk =
      RemoteDataManager::GetTalk(story.SelectedChapter, story.CurrentSection, story.CurrentTalk);
  bool open = gm->GetHintData(story.SelectedChapter, story.CurrentSection, story.CurrentTalk);
  if (_coverHint) _coverHint->GetNode()->SetActive(!open);
  // The text is filled in even while the cover is up, so OpenHint has only to hide the cover. A
  // talk that was not found gives an empty hint.
  if (_hintText) _hintText->SetText(talk ? talk->Hint : "");
  std::string reviewText;
  if (auto settings = EditorSettingData::Load(GetScene()->GetResources()))
    reviewText = settings->REVIEW_HINT_TEXT;
  const Status& st = RemoteDataManager::GetStatus();
  std::string title = CoverTitle(gm->GetHintCount(), RemoteDataManager::GetRemoteData().Status.HintReview,
                                 st.QuestionNum, st.IsReview, reviewText);
  if (_hintTitleText) _hintTitleText->SetText(title);
  // The question mark stands where a title would: it shows only on a cover without one.
  if (Node* mark = GetNode()->Find("cover/mark")) mark->SetActive(title.empty());
}

bool HintDialog::CoverShown() const { return _coverHint && _coverHint->GetNode()->ActiveSelf(); }
const std::string& HintDialog::TitleText() const { return _hintTitleText ? _hintTitleText->text : kEmpty; }
const std::string& HintDialog::HintText() const { return _hintText ? _hintText->text : kEmpty; }

void HintDialog::OpenHint() {
  StoryPlace& story = Record<StoryPlace>(*this);
  if (GameManager* gm = GameManager::Instance())
    gm->SetHintData(story.SelectedChapter, story.CurrentSection, story.CurrentTalk);
  if (_coverHint) _coverHint->GetNode()->SetActive(false);
}

void HintDialog::OnPointerClickHintButton() {
  PlaySE(this, "kettei");
  GameManager* gm = GameManager::Instance();
  if (!gm) return;
  int n = gm->GetHintCount();
  const Status& st = RemoteDataManager::GetStatus();
  // Review mode comes before the count is looked at and does not raise it, so hints opened this
  // way use up no free ones.
  if (st.IsReview == 1) {
    Log().info("ん？HintCount = {}", n);
    OpenHint();
    return;
  }
  if (n < kFreeHints) {
    Log().info("HintCount = {}", n);
    gm->AddHintCount();
    OpenHint();
    return;
  }
  const RemoteData& remote = RemoteDataManager::GetRemoteData();
  if (n == kFreeHints && remote.Status.HintReview == 1) {
    std::string reviewText;
    if (auto settings = EditorSettingData::Load(GetScene()->GetResources()))
      reviewText = settings->REVIEW_HINT_TEXT;
    if (_isReviewDialog) {
      UIManager* ui = UIManager::Instance();
      auto* review = ui ? dynamic_cast<ReviewDialog*>(ui->GetDialog("ReviewDialog")) : nullptr;
      if (!review) return;
      // On this path nothing is counted or opened here; the press only passes the text on and
      // shows the other dialog.
      review->SetHintEvent(reviewText);
      ui->ShowDialog("ReviewDialog");
      return;
    }
    IServices* p = GetScene()->Platform();
    if (remote.Status.ShareLink.empty() || !p || !p->OpenURL(remote.Status.ShareLink))
      Log().warn("### HintDialog: cannot open the store \"{}\"",
                 UrlForLog(remote.Status.ShareLink));
    // Reached whether or not the store opened: a failed link is logged, and the player still gets
    // the hint.
    gm->AddHintCount();
    OpenHint();
    return;
  }
  // Two cases share the video: the step at kFreeHints when no review is asked for, and later steps
  // when there are no questions to ask.
  if (n == kFreeHints || st.QuestionNum <= 0) {
    UnlockByVideo();
    return;
  }
  AskQuestionnaire();
}

void HintDialog::UnlockByVideo() { _videoCall = NZ_INVOKE_HELD(ShowRewardedAd, kVideoDelay); }

void HintDialog::ShowRewardedAd() {
  // The count and the cover change only inside the callback, so asking for a video does not by
  // itself open the hint.
  PlayAds().ShowRewardedAd(*this, [this] {
    if (GameManager* gm = GameManager::Instance()) gm->AddHintCount();
    OpenHint();
  });
}

void HintDialog::AskQuestionnaire() {
  IServices* p = GetScene()->Platform();
  if (!p) return;
  DialogRequest req;
  req.message = kQuestionnaireAsk;
  req.yes = "はい";
  req.no = "いいえ";
  p->ShowDialog(req, [this](DialogAnswer answer) {
    // No and Close are treated alike: the dialog goes away, the hint stays covered and the count
    // is unchanged.
    if (answer != DialogAnswer::Yes) {
      Close();
      return;
    }
    if (UIManager* ui = UIManager::Instance()) ui->ShowDialog("QandADialog");
    PlayAds().HideBanner();
    if (GameManager* gm = GameManager::Instance()) gm->AddHintCount();
    // The hint opens behind the questionnaire, answered or not: the player has agreed to it.
    _openCall = NZ_INVOKE_HELD(OpenHint, kOpenDelay);
  });
}

void HintDialog::OnPointerClickBtnClose() {
  PlaySE(this, "modoru");
  Close();
}

// Shared by the close button and a declined questionnaire. The hiding and the cover's fade start
// at once, while SetIsPlaying follows after kPlayingDelay.
void HintDialog::Close() {
  // A video asked for still comes: the player asked for it, and its reward opens the hint of
  // this talk for the next time the dialog is opened.
  NZ_INVOKE(SetIsPlaying, kPlayingDelay);
  Hide();
  FadeOutCover(kCloseFade);
}

}  // namespace nz
