#pragma once
// The story's dialogs: the climax choice with up to six buttons, the cushion shown on the way
// into a picture puzzle, and the backlog.
#include <string>
#include <vector>

#include "content/content.h"
#include "ui/dialog.h"

namespace nz {

class Image;
class ScrollRect;
class Text;

// The screen that asks its question once the cushion dialog closes (the puzzle screen). The
// cushion finds it as the layer named "PlayLayer".
class IQuestionScreen {
 public:
  virtual ~IQuestionScreen() = default;
  virtual void DoShowQuestion() = 0;
};

class ChoiceDialog : public DialogBase {
  NZ_COMPONENT(ChoiceDialog)
 public:
  static constexpr float FADE_TIME = 1.f;
  static constexpr int BLINKS = 5;
  static constexpr float SHOW_NOVEL_DELAY = 5.5f;

  // Scene settings: "btns": paths of the button images (default "btn_1st" ... "btn_6th").
  void LoadSettings(const nlohmann::json& s) override;
  void Create() override;
  void Initialize() override;
  void OnPointerClickBtnChoice(int num);
  void ActionEffect(int num);
  void ShowNovelLayer();
  bool IsClicked() const { return _isClicked; }

  std::vector<Image*> _btns;
  // The labels on each button (parallel to _btns): they fade with their button, or an unchosen
  // button would leave its words floating on the screen.
  std::vector<std::vector<Text*>> _labels;

 private:
  std::vector<std::string> _btnPaths;
  const Chapter* chapterData = nullptr;
  const Section* currentSectionData = nullptr;
  Talk currentTalkData;
  bool _isClicked = false;
};

class CushionDialog : public DialogBase {
  NZ_COMPONENT(CushionDialog)
 public:
  static constexpr float CLOSE_TIME = 2.f;
  static constexpr float PLAYING_DELAY = 0.5f;

  void Create() override;
  void Initialize() override;
  void OnPointerClickBtnClose();
  void SetIsPlaying();
  bool IsClicked() const { return _isClicked; }
  // Closes it without asking the puzzle for its question (the player left the story).
  void Cancel();

 private:
  const Chapter* chapterData = nullptr;
  const Section* currentSectionData = nullptr;
  Talk currentTalkData;
  bool _isClicked = false;
  int _openings = 0;  // its self-close belongs to the opening that scheduled it
};

class LogDialog : public DialogBase {
  NZ_COMPONENT(LogDialog)
 public:
  static constexpr float PLAYING_DELAY = 0.5f;

  void Create() override;
  void Initialize() override;
  void OnPointerClickBtnClose();
  void SetIsPlaying();
  bool IsClicked() const { return _isClicked; }
  const std::string& ShownText() const;

  Text* _logText = nullptr;
  ScrollRect* _textScroll = nullptr;

 private:
  bool _isClicked = false;
};

}  // namespace nz
