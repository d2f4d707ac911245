#pragma once
// The story's dialogs: the climax choice with up to six buttons, the cushion shown on the way
// into a picture puzzle, and the backlog.
#include <optional>
#include <string>
#include <vector>

#include "content/content.h"
#include "story/clue_notebook.h"
#include "ui/dialog.h"

namespace nz {

class Image;
class Node;
class ScrollRect;
class Text;

// The screen that asks its question once the cushion dialog closes (the puzzle screen). The
// cushion finds it as the screen of the talk's kind (story/talk_kinds.h).
class IQuestionScreen {
 public:
  virtual ~IQuestionScreen() = default;
  virtual void DoShowQuestion() = 0;
};

class ChoiceDialog : public DialogBase {
  NZ_COMPONENT(ChoiceDialog)
 public:
  static constexpr float kFadeTime = 1.f;
  static constexpr int kBlinks = 5;
  static constexpr float kShowNovelDelay = 5.5f;

  // Scene settings: "btns": paths of the button images (default "btn_1st" ... "btn_6th").
  void LoadSettings(const nlohmann::json& s) override;
  void Create() override;
  void Initialize() override;
  void OnPointerClickBtnChoice(int num);
  void ActionEffect(int num);
  void ShowNovelLayer();
  bool IsClicked() const { return _isClicked; }
  // Space or Enter: on the chosen answer, it moves on as a tap on it does; before a choice,
  // nothing (no answer is the main one).
  bool PressMain() override;
  // The backlog and notebook buttons in the story's header places: each opens over the choice,
  // which waits under it untouched.
  void OnPointerClickBtnLog();
  void OnPointerClickBtnClue();

  std::vector<Image*> _btns;
  // The labels on each button (parallel to _btns): they fade with their button, or an unchosen
  // button would leave its words floating on the screen.
  std::vector<std::vector<Text*>> _labels;

 private:
  std::vector<std::string> _btnPaths;
  const Chapter* chapterData = nullptr;
  const Section* currentSectionData = nullptr;
  Talk currentTalkData;
  // The chosen answer is still blinking and may be cut short now: then it moves on.
  bool Hurry();
  bool _isClicked = false;
  double _shownAt = -1e9;  // game time it opened: a choice takes no tap at once
  double _chosenAt = -1e9;
  TimedCall _toStory;
};

class CushionDialog : public ClosableDialog {
  NZ_COMPONENT(CushionDialog)
 public:
  static constexpr float kCloseTime = 2.f;

  void Create() override;
  void Initialize() override;
  void OnPointerClickBtnClose() override;
  // Closes it without asking the puzzle for its question (the player left the story).
  void Cancel();

 private:
  const Chapter* chapterData = nullptr;
  const Section* currentSectionData = nullptr;
  Talk currentTalkData;
  bool _isClicked = false;
};

class LogDialog : public ClosableDialog {
  NZ_COMPONENT(LogDialog)
 public:
  void Create() override;
  void Initialize() override;
  void OnPointerClickBtnClose() override;
  const std::string& ShownText() const;

  // ---- the notebook's marks (clue_backlog.cpp)
  // The next opening shows this line: scrolled to and lit when it is in the backlog, or recalled
  // alone when it was read before this visit to the story.
  void FocusOn(CluePlace place);
  // The mark of row i: the line goes into the notebook, or comes out.
  void OnPointerClickMark(size_t row);
  size_t RowCount() const { return _rowPlaces.size(); }
  // The line behind row i (talk -1: a choice's answer, which has no mark).
  CluePlace RowPlace(size_t row) const;
  Node* RowMark(size_t row) const;
  bool RowMarked(size_t row) const;
  // The row lit by the last FocusOn (-1: none).
  int FocusedRow() const { return _focusedRow; }

  Text* _logText = nullptr;
  ScrollRect* _textScroll = nullptr;

 private:
  void BuildRows();
  Node* RowNode(size_t i);
  void ShowMark(size_t row);
  std::string _shown;
  std::vector<Node*> _rows;
  std::vector<CluePlace> _rowPlaces;
  std::vector<char> _rowMarked;
  std::optional<CluePlace> _focus;
  int _focusedRow = -1;
  bool _fromNotebook = false;  // opened at a clue: closing goes back to the notebook
};

}  // namespace nz
