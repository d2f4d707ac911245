#pragma once
// The short questionnaire a player may answer for a hint: a set number of yes/no questions drawn
// from the questionnaire data, a rectangle ad under each and, every so many answers, a trap ad
// over the dialog. Closing it leaves the hint dialog underneath, which gives play back itself.
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/scheduler.h"
#include "ui/dialog.h"

namespace nz {

class Node;
class Text;

struct QandAJson {
  std::string mes;  // the question
  std::string yes;  // first answer: its button, and the result shown when chosen
  std::string no;   // second answer
};

struct InputJson {
  std::vector<QandAJson> data;
  // The items of {"data": [{"mes", "yes", "no"}, ...]}; items missing a string are left out,
  // each named in dropped when given ("item 3: no \"yes\" string"). False (with the reason)
  // when the text is no such object.
  static bool Parse(const std::string& text, InputJson& out, std::string* why = nullptr,
                    std::vector<std::string>* dropped = nullptr);
};

class QandADialog : public DialogBase {
  NZ_COMPONENT(QandADialog)
 public:
  static constexpr float kTrapReadyDelay = 0.5f;
  static constexpr float kCloseFade = 0.1f;
  static constexpr int kQandaPosition = 2;  // the questionnaire's rectangle view
  static constexpr const char* kNoQuestions = "ただいまお答えいただけるアンケートはありません。";

  void Create() override;
  void Initialize() override;

  void OnPointerClickBtnYes();
  void OnPointerClickBtnNo();
  void OnPointerClickBtnNext();
  void OnPointerBtnTrapClose();
  void OnPointerBtnClose();
  void ShowTrap();

  int QuestNum() const { return questNum; }
  bool IsTrap() const { return _isTrap; }
  bool ReadyTrap() const { return _readyTrap; }
  size_t ItemCount() const { return qandAJson.data.size(); }
  const std::string& Title() const;
  const std::string& Question() const;
  const std::string& Option() const;
  const std::string& Counter() const;

  Node* _trapBg = nullptr;
  Node* _AD = nullptr;
  Node* _countBg = nullptr;
  Node* _noBtn = nullptr;
  Node* _yesBtn = nullptr;
  Node* _nextBtn = nullptr;
  Node* _closeBtn = nullptr;
  Text* _titleLabel = nullptr;
  Text* _questionLabel = nullptr;
  Text* _yesLabel = nullptr;
  Text* _noLabel = nullptr;
  Text* _optionLabel = nullptr;
  Text* _QandACountLabel = nullptr;

 private:
  void SetQuestion();
  void ShowCushion(const std::string& answer);
  void ShowRectangle();
  void ShowNoQuestions();
  void SetReadyTrap();

  InputJson qandAJson;
  int questNum = 0;
  std::string _answerYes, _answerNo;
  bool _isTrap = false;
  bool _readyTrap = false;
  bool _droppedTold = false;  // the items left out are logged at the first opening only
  // The trap and its close delay belong to one opening: a new opening starts without them.
  TimedCall _trapCall, _readyCall;
};

}  // namespace nz
