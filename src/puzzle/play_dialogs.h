#pragma once
// The small dialogs and title cards around the puzzle screen: the question, the start card, the
// store-review request, the stage title overlays, and the pause, next, restart, tutorial and trap
// dialogs of the same family.
#include <functional>
#include <string>

#include "engine/component.h"
#include "ui/dialog.h"

namespace nz {

class ScrollRect;
class Text;

class QuestionDialog : public ClosableDialog {
  NZ_COMPONENT(QuestionDialog)
 public:
  void Create() override;
  void Initialize() override;
  void OnPointerClickBtnClose() override;

  Text* _questionText = nullptr;
  ScrollRect* _textScroll = nullptr;

 private:
  bool _isClicked = false;
};

class StartDialog : public DialogBase {
  NZ_COMPONENT(StartDialog)
 public:
  static constexpr float kShowTime = 1.5f;
  void Initialize() override;
  void SetIsQuestion();
};

// Asks for a store review before a puzzle's question; the question follows either button.
class ReviewDialog : public DialogBase {
  NZ_COMPONENT(ReviewDialog)
 public:
  void Create() override;
  // The review button opens the store and records the review; "\n" in the text (a backslash
  // and an n, as settings hold it) becomes a line break.
  void SetDefaultEvent(const std::string& reviewText);
  // The review as the price of a hint: the button opens the store and counts the review; the
  // hint itself stays covered until the player taps it again.
  void SetHintEvent(const std::string& hintText);
  void OnPointerBtnClose();
  void OnPointerBtnReview();
  void OnPointerBtnReviewHint();
  const std::string& ShownText() const;
  static std::string ReplaceLineBreaks(const std::string& text);

  Text* _text = nullptr;

 private:
  void OpenStore();
  void GiveWayToTheQuestion();
};

class PauseDialog : public DialogBase {
  NZ_COMPONENT(PauseDialog)
 public:
  void Create() override;
  void OnPointerClickBtnYes();
  void OnPointerClickBtnNo();
};

class NextDialog : public DialogBase {
  NZ_COMPONENT(NextDialog)
 public:
  void Create() override;
  void OnPointerClickBtnPlay();
  void OnPointerClickBtnNo();
};

class RestartDialog : public ClosableDialog {
  NZ_COMPONENT(RestartDialog)
 public:
  void Create() override;
  void OnPointerClickBtnClose() override;
  void OnPointerClickBtnContinue();
  void OnPointerClickBtnRedo();
  std::function<void()> restartCallback;
  std::function<void()> continueCallback;
};

class TutorialDialog : public ClosableDialog {
  NZ_COMPONENT(TutorialDialog)
 public:
  void Create() override;
  void OnPointerClickBtnClose() override;
  std::function<void()> callback;
};

class TrapDialog : public DialogBase {
  NZ_COMPONENT(TrapDialog)
 public:
  void Create() override;
  void OnPointerClickBtnClose();
};

// A stage title card over the puzzle: stops play while it shows, then closes itself (or hands
// over to the start card) after "showTime" seconds, as its animation would.
class PlayTitleLayer : public Component {
  NZ_COMPONENT(PlayTitleLayer)
 public:
  // Scene settings: "stageText" (prefix of the stage label), "isStartImage", "showTime"
  // (seconds; 0 leaves the closing to whoever calls Close).
  void LoadSettings(const nlohmann::json& s) override;
  void Start() override;
  void SetText(int stageId, const std::string& text);
  void Close();
  void ShowStartDialog();
  static std::string StageLabel(const std::string& prefix, int stageId);

  std::string stageText = "STAGE ";
  bool _isStartImage = false;
  float showTime = 2.f;
};

class FrontispieceLayer : public Component {
  NZ_COMPONENT(FrontispieceLayer)
 public:
  // Scene setting "showTime" as for PlayTitleLayer (then it hands over to the start card).
  void LoadSettings(const nlohmann::json& s) override;
  void Start() override;
  void Close();
  void ShowStartDialog();
  float showTime = 2.f;
};

}  // namespace nz
