#include "puzzle/qanda_dialog.h"

#include <nlohmann/json.hpp>

#include "content/remote_data_manager.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/sound.h"
#include "engine/ui.h"
#include "puzzle/play_ads.h"
#include "puzzle/play_dialogs.h"
#include "state/game_manager.h"

namespace nz {

NZ_REGISTER_COMPONENT(QandADialog);

namespace {

void PlaySE(Component* c, const std::string& id) {
  if (Scene* s = c->GetScene())
    if (auto* sound = s->FindComponent<SoundManager>()) sound->PlaySE(id);
}

void SetActive(Node* n, bool v) {
  if (n) n->SetActive(v);
}

void SetText(Text* t, const std::string& s) {
  if (t) t->SetText(s);
}

// A missing node or Text logs a warning and gives null, which SetText and the accessors at the end
// accept, so an incomplete layout loses a label but still runs.
Text* TextAt(Node* root, const char* path) {
  Node* n = root->Find(path);
  auto* t = n ? n->GetComponent<Text>() : nullptr;
  if (!t) Log().warn("### QandADialog: no text \"{}\"", path);
  return t;
}

// The accessors return references, so the fallback for a missing label has to outlive the call.
const std::string kEmpty;

}  // namespace

bool InputJson::Parse(const std::string& text, InputJson& out, std::string* why,
                      std::vector<std::string>* dropped) {
  out.data.clear();
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    if (why) *why = "not a JSON object";
    return false;
  }
  auto it = j.find("data");
  if (it == j.end() || !it->is_array()) {
    if (why) *why = "no \"data\" array";
    return false;
  }
  size_t index = 0;
  for (auto& item : *it) {
    const std::string at = "item " + std::to_string(index++);
    if (!item.is_object()) {
      if (dropped) dropped->push_back(at + ": not an object");
      continue;
    }
    auto str = [&item](const char* k) -> const std::string* {
      auto f = item.find(k);
      return f != item.end() && f->is_string() ? f->get_ptr<const std::string*>() : nullptr;
    };
    const std::string *mes = str("mes"), *yes = str("yes"), *no = str("no");
    const char* missing = !mes ? "mes" : !yes ? "yes" : !no ? "no" : nullptr;
    if (missing || mes->empty()) {
      if (dropped)
        dropped->push_back(at + (missing ? std::string(": no \"") + missing + "\" string"
                                         : std::string(": an empty \"mes\"")));
      continue;
    }
    out.data.push_back({*mes, *yes, *no});
  }
  return true;
}

void QandADialog::Create() {
  DialogBase::Create();
  Node* root = GetNode();
  _trapBg = root->Find("Trap");
  _AD = root->Find("AD");
  _countBg = root->Find("countBg");
  _noBtn = root->Find("btn_no");
  _yesBtn = root->Find("btn_yes");
  _nextBtn = root->Find("btn_next");
  _closeBtn = root->Find("btn_close");
  _titleLabel = TextAt(root, "bg/title");
  _questionLabel = TextAt(root, "bg/question");
  _yesLabel = TextAt(root, "btn_yes/label");
  _noLabel = TextAt(root, "btn_no/label");
  _optionLabel = TextAt(root, "bg/option");
  _QandACountLabel = TextAt(root, "countBg/Text");
  SetPointerClick("btn_no", [this] { OnPointerClickBtnNo(); });
  SetPointerClick("btn_yes", [this] { OnPointerClickBtnYes(); });
  SetPointerClick("btn_next", [this] { OnPointerClickBtnNext(); });
  SetPointerClick("Trap/btn_close", [this] { OnPointerBtnTrapClose(); });
  SetPointerClick("btn_close", [this] { OnPointerBtnClose(); });
  SetActive(_trapBg, false);
}

void QandADialog::Initialize() {
  DialogBase::Initialize();
  std::string why;
  GameManager* gm = GameManager::Instance();
  std::vector<std::string> dropped;
  if (!InputJson::Parse(gm ? Record<GameSettings>(*this).QandAData : "", qandAJson, &why,
                        &dropped))
    Log().error("### QandADialog: the questionnaire cannot be read ({})", why);
  // The writer is told which questions never show, once: the data is the same at every opening.
  if (!_droppedTold)
    for (const auto& d : dropped) Log().warn("### QandADialog: left out of the questionnaire: {}", d);
  _droppedTold = true;
  questNum = 0;
  _isTrap = false;
  _readyTrap = false;
  _trapCall.Cancel();
  _readyCall.Cancel();
  SetActive(_trapBg, false);
  if (qandAJson.data.empty())
    ShowNoQuestions();
  else
    SetQuestion();
  PlayAds().HideBanner();
  PlayAds().SetResumeCallback([] {
    Log().info("### MAX HideBanner");
    PlayAds().HideBanner();
  });
}

// Nothing to ask: say so and let the player close, rather than leave a dialog with dead buttons.
void QandADialog::ShowNoQuestions() {
  Log().error("### QandADialog: the questionnaire holds no questions");
  SetActive(_AD, false);
  SetActive(_countBg, false);
  SetActive(_yesBtn, false);
  SetActive(_noBtn, false);
  SetActive(_nextBtn, false);
  SetActive(_optionLabel ? _optionLabel->GetNode() : nullptr, true);
  SetActive(_closeBtn, true);
  SetText(_titleLabel, "アンケート");
  SetText(_questionLabel, kNoQuestions);
  SetText(_optionLabel, "");
}

void QandADialog::ShowRectangle() {
  if (RemoteDataManager::GetStatus().RectangleOn != 1) {
    SetActive(_AD, false);
    return;
  }
  SetActive(_AD, true);
  PlayAds().ShowRectangle(kQandaPosition);
}

// Needs at least one parsed question. questNum goes up before the counter is written, so with
// QuestionNum 5 the first question reads "1/5". Nothing records which questions were drawn, so one
// can come up again.
void QandADialog::SetQuestion() {
  ShowRectangle();
  SetActive(_closeBtn, false);
  SetActive(_nextBtn, false);
  SetActive(_optionLabel ? _optionLabel->GetNode() : nullptr, false);
  SetActive(_countBg, true);
  SetActive(_yesBtn, true);
  SetActive(_noBtn, true);
  ++questNum;
  int count = static_cast<int>(qandAJson.data.size());
  const QandAJson& q = qandAJson.data[GetScene()->RandomRange(0, count)];
  SetText(_titleLabel, "アンケート");
  SetText(_questionLabel, q.mes);
  SetText(_yesLabel, q.yes);
  SetText(_noLabel, q.no);
  // The drawn index is not kept, so both replies are stored here for the button handlers.
  _answerYes = q.yes;
  _answerNo = q.no;
  SetText(_QandACountLabel, std::to_string(questNum) + "/" +
                                std::to_string(RemoteDataManager::GetStatus().QuestionNum));
}

void QandADialog::OnPointerClickBtnYes() {
  PlaySE(this, "kettei");
  // ShowCushion hides both answer buttons, so this check keeps a second tap from counting the same
  // question twice towards the overlay.
  if (!_yesBtn || !_yesBtn->ActiveSelf()) return;
  ShowCushion(_answerYes);
}

void QandADialog::OnPointerClickBtnNo() {
  PlaySE(this, "kettei");
  if (!_noBtn || !_noBtn->ActiveSelf()) return;
  ShowCushion(_answerNo);
}

void QandADialog::ShowCushion(const std::string& answer) {
  AdCounters& counters = Record<AdCounters>(*this);
  const Status& st = RemoteDataManager::GetStatus();
  SetActive(_countBg, false);
  SetActive(_yesBtn, false);
  SetActive(_noBtn, false);
  SetActive(_nextBtn, true);
  SetActive(_optionLabel ? _optionLabel->GetNode() : nullptr, true);
  SetText(_titleLabel, "回答結果");
  SetText(_optionLabel, "次の質問をお答えください！");
  SetText(_questionLabel, answer);
  if (questNum >= st.QuestionNum) {
    SetActive(_nextBtn, false);
    SetActive(_closeBtn, true);
    SetText(_optionLabel, "アンケートにご協力いただき\nありがとうございました！");
  }
  GameManager* gm = GameManager::Instance();
  if (!gm) return;
  ++counters.QATrapCount;
  if (counters.QATrapCount < st.QaTrapCount) {
    ShowRectangle();
    return;
  }
  counters.QATrapCount = 0;
  if (st.TrapOn == 1 && questNum != 6) {
    _isTrap = true;
    Log().info("### Q&A TrapTime = {}", st.TrapTime);
    _trapCall = NZ_INVOKE_HELD(ShowTrap, st.TrapTime);
  }
}

void QandADialog::OnPointerClickBtnNext() {
  PlaySE(this, "kettei");
  if (_isTrap) return;
  if (questNum >= RemoteDataManager::GetStatus().QuestionNum) return;
  SetQuestion();
}

void QandADialog::ShowTrap() {
  Log().info("=== Trap ===");
  PlayAds().HideRectangle();
  // Nothing loaded: no empty panel between the questions; the next question's rectangle instead.
  if (!PlayAds().ShowTrapRectangle()) {
    _isTrap = false;
    ShowRectangle();
    return;
  }
  SetActive(_trapBg, true);
  _readyTrap = false;
  _readyCall = NZ_INVOKE_HELD(SetReadyTrap, kTrapReadyDelay);
  PlayAds().HideBanner();
}

void QandADialog::SetReadyTrap() { _readyTrap = true; }

void QandADialog::OnPointerBtnTrapClose() {
  PlaySE(this, "modoru");
  if (!_readyTrap) return;
  // The only place besides Initialize that lifts the block on Next and Close.
  _isTrap = false;
  SetActive(_trapBg, false);
  PlayAds().HideTrapRectangle();
  ShowRectangle();
}

// Undoes the dialog's ad set-up before hiding: the rectangle goes and the banner hidden by
// Initialize returns.
void QandADialog::OnPointerBtnClose() {
  PlaySE(this, "modoru");
  if (_isTrap) return;
  PlayAds().HideRectangle();
  Log().info("### QandA MaxAdManager.Instance.ShowBanner");
  PlayAds().ShowBanner();
  Hide();
}

const std::string& QandADialog::Title() const { return _titleLabel ? _titleLabel->text : kEmpty; }
const std::string& QandADialog::Question() const {
  return _questionLabel ? _questionLabel->text : kEmpty;
}
const std::string& QandADialog::Option() const { return _optionLabel ? _optionLabel->text : kEmpty; }
const std::string& QandADialog::Counter() const {
  return _QandACountLabel ? _QandACountLabel->text : kEmpty;
}

}  // namespace nz
