#pragma once
// The puzzle's hint under a cover. The first three hints of the player's whole history open for
// free; after that a hint costs a store review, a rewarded video or a short questionnaire,
// depending on the hint counter and the content's switches. A hint once opened for a talk stays
// open for that talk.
#include <string>

#include "engine/component.h"
#include "engine/scheduler.h"
#include "ui/dialog.h"

namespace nz {

class Image;
class Node;
class Text;

class HintDialog : public ClosableDialog {
  NZ_COMPONENT(HintDialog)
 public:
  static constexpr float kVideoDelay = 0.5f;
  static constexpr float kOpenDelay = 0.5f;
  static constexpr float kCloseFade = 0.3f;
  static constexpr int kFreeHints = 3;
  static constexpr const char* kVideoTitle = "動画を視聴して\nヒントを見ますか?";
  static constexpr const char* kQuestionnaireTitle = "簡単なアンケートに答えて\nヒントを見ますか?";
  static constexpr const char* kReviewModeTitle = "ヒントを見ますか?";
  static constexpr const char* kQuestionnaireAsk =
      "簡単なアンケートに答えるとヒントを見ることができます。ヒントを見ますか？";

  // Scene setting "isReviewDialog": ask for the review through the review dialog instead of
  // going to the store at once.
  void LoadSettings(const nlohmann::json& s) override;
  void Create() override;
  void Initialize() override;

  void OnPointerClickBtnClose() override;
  void OnPointerClickHintButton();
  // Marks this talk's hint open and takes the cover away.
  void OpenHint();

  bool CoverShown() const;
  const std::string& TitleText() const;
  const std::string& HintText() const;

  // The cover's title for a hint counter.
  static std::string CoverTitle(int hintCount, int64_t hintReview, int64_t questionNum,
                                int64_t isReview, const std::string& reviewHintText);

  Image* _coverHint = nullptr;
  Text* _hintText = nullptr;
  Text* _hintTitleText = nullptr;
  bool _isReviewDialog = false;

 private:
  void UnlockByVideo();
  void AskQuestionnaire();
  void ShowRewardedAd();
  void Close();
  // A video asked for and not yet shown (it still comes when the dialog closes meanwhile), and
  // a hint about to open behind the questionnaire.
  TimedCall _videoCall, _openCall;
};

}  // namespace nz
