// The backlog's rows, each with the mark that writes its line into the clue notebook or takes it
// out, and the backlog opened at one line from the notebook.
#include <algorithm>
#include <set>

#include "content/remote_data_manager.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/sound.h"
#include "engine/ui.h"
#include "state/game_manager.h"
#include "story/clue_notebook.h"
#include "story/novel_layer.h"
#include "story/story_dialogs.h"
#include "ui/click.h"

namespace nz {

namespace {
// The right-hand column of the list holds the marks; the text keeps the rest of the width.
constexpr float kMarkColumn = 76.f;
constexpr float kMarkSize = 60.f;
constexpr float kMarkTarget = 88.f;
constexpr float kRecallNoteHeight = 56.f;
const Color kLit = Color::FromRGBA8(232, 196, 104, 60);
const char* kMarkOn = "ui/clue_on";
const char* kMarkOff = "ui/clue_off";
const char* kRecallNote = "<color=#C9B27C>― 以前に読んだ場面 ―</color>";

// A backlog entry as its own row: the separating blank line stays above it, the one below goes
// (the next row brings its own).
std::string RowText(const std::string& entry) {
  std::string t = entry;
  if (!t.empty() && t.back() == '\n') t.pop_back();
  return t;
}
}  // namespace

void LogDialog::FocusOn(CluePlace place) { _focus = place; }

CluePlace LogDialog::RowPlace(size_t row) const {
  return row < _rowPlaces.size() ? _rowPlaces[row] : CluePlace{};
}

Node* LogDialog::RowMark(size_t row) const {
  if (row >= _rowPlaces.size() || row >= _rows.size() || _rowPlaces[row].talk < 0) return nullptr;
  return _rows[row]->Find("mark");
}

bool LogDialog::RowMarked(size_t row) const {
  return row < _rowMarked.size() && _rowMarked[row] != 0;
}

Node* LogDialog::RowNode(size_t i) {
  Node* content = _logText ? _logText->GetNode() : nullptr;
  if (!content) return nullptr;
  while (_rows.size() <= i) {
    const size_t index = _rows.size();
    Node* row = content->CreateChild("row" + std::to_string(index));
    row->SetAnchors({0, 1}, {1, 1});
    row->SetPivot({0, 1});
    auto* lit = row->AddComponent<Image>();
    lit->raycastTarget = false;
    lit->SetColor(kLit);
    lit->SetEnabled(false);
    Node* text = row->CreateChild("text");
    text->SetAnchors({0, 0}, {1, 1});
    text->SetPivot({0, 1});
    text->SetSizeDelta({-kMarkColumn, 0});
    text->SetAnchoredPosition({0, 0});
    text->AddComponent<Text>();
    // A fingertip's square takes the tap; the star drawn in it is smaller.
    Node* mark = row->CreateChild("mark");
    mark->SetAnchors({1, 1}, {1, 1});
    mark->SetPivot({0.5f, 0.5f});
    mark->SetSize({kMarkTarget, kMarkTarget});
    mark->AddComponent<Image>()->SetColor({0, 0, 0, 0});
    Node* icon = mark->CreateChild("icon");
    icon->SetSize({kMarkSize, kMarkSize});
    auto* img = icon->AddComponent<Image>();
    img->raycastTarget = false;
    img->SetSpritePath(kMarkOff);
    ClickEventOf(mark)->RegisterCallback(CustomClickEvent::CallbackType::PointerClick,
                                         [this, index] { OnPointerClickMark(index); },
                                         CustomClickEvent::Animation::Default);
    _rows.push_back(row);
  }
  return _rows[i];
}

void LogDialog::BuildRows() {
  StoryPlace& story = Record<StoryPlace>(*this);
  _shown.clear();
  _rowPlaces.clear();
  _rowMarked.clear();
  _focusedRow = -1;
  const std::optional<CluePlace> focus = std::exchange(_focus, std::nullopt);
  _fromNotebook = focus.has_value();
  std::vector<std::string> entries;
  bool recalled = false;
  GameManager* gm = GameManager::Instance();
  if (gm) {
    entries = story.LogData;
    for (size_t i = 0; i < entries.size(); ++i) {
      const StoryPlace::LogTalk t =
          i < story.LogTalks.size() ? story.LogTalks[i] : StoryPlace::LogTalk{};
      _rowPlaces.push_back({t.chapter, t.section, t.talk});
    }
  }
  const auto& chapters = RemoteDataManager::GetData();
  if (focus) {
    auto it = std::find(_rowPlaces.begin(), _rowPlaces.end(), *focus);
    if (it != _rowPlaces.end()) {
      _focusedRow = static_cast<int>(it - _rowPlaces.begin());
    } else if (const Talk* talk =
                   TalkAt(chapters, focus->chapter, focus->section, focus->talk)) {
      // Read on an earlier visit: this visit's backlog does not hold it, so it is shown alone.
      entries = {kRecallNote, LogEntryFor(*talk)};
      _rowPlaces = {CluePlace{}, *focus};
      _focusedRow = 1;
      recalled = true;
    }
  }
  for (const std::string& e : entries) _shown += e;

  // Which of these lines the notebook holds (as it lists them), read once for the whole list.
  std::set<std::pair<int, std::pair<int, int>>> kept;
  for (const CluePlace& c : clues::Found(GetScene())) kept.insert({c.chapter, {c.section, c.talk}});

  Node* content = _logText ? _logText->GetNode() : nullptr;
  if (!content) return;
  // The dialog's own text is the style every row copies (the reading size setting scales it).
  _logText->SetText("");
  float y = 0, focusY = 0;
  // The height of a line as this text lays it out, for putting the marks level with the names.
  float lineHeight = static_cast<float>(_logText->fontSize) * _logText->lineSpacing;
  float firstLine = lineHeight;
  if (!entries.empty()) {
    Node* row = RowNode(0);
    row->SetSizeDelta({0, 10});
    auto* probe = row->Find("text")->GetComponent<Text>();
    probe->fontSize = _logText->fontSize;
    probe->lineSpacing = _logText->lineSpacing;
    probe->SetText("あ");
    firstLine = probe->PreferredHeight();
    probe->SetText("あ\nあ");
    lineHeight = std::max(probe->PreferredHeight() - firstLine, 1.f);
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    Node* row = RowNode(i);
    row->SetActive(true);
    row->SetAnchoredPosition({0, -y});
    row->SetSizeDelta({0, 10});
    Node* textNode = row->Find("text");
    auto* text = textNode->GetComponent<Text>();
    text->fontSize = _logText->fontSize;
    text->color = _logText->color;
    text->lineSpacing = _logText->lineSpacing;
    text->alignment = Text::Align::UpperLeft;
    text->SetText(RowText(entries[i]));
    const bool note = recalled && i == 0;
    const float h = note ? kRecallNoteHeight : std::max(text->PreferredHeight(), 1.f);
    row->SetSizeDelta({0, h});
    if (auto* lit = row->GetComponent<Image>()) lit->SetEnabled(static_cast<int>(i) == _focusedRow);
    if (static_cast<int>(i) == _focusedRow) focusY = y;
    const CluePlace p = _rowPlaces[i];
    const bool markable = p.talk >= 0 && TalkAt(chapters, p.chapter, p.section, p.talk);
    _rowMarked.push_back(markable && kept.count({p.chapter, {p.section, p.talk}}) ? 1 : 0);
    if (Node* mark = row->Find("mark")) {
      mark->SetActive(markable);
      // Level with the speaker's name (the row's second line), in the column on the right.
      mark->SetAnchoredPosition({-kMarkColumn / 2, -std::min(h / 2, lineHeight + firstLine / 2)});
    }
    ShowMark(i);
    y += h;
  }
  for (size_t i = entries.size(); i < _rows.size(); ++i) _rows[i]->SetActive(false);
  content->SetSize({content->Size().x, y});

  if (!_textScroll) return;
  _textScroll->Clamp();
  const float view = _textScroll->GetNode()->Size().y;
  if (_focusedRow < 0 || y <= view) {
    _textScroll->SetVerticalNormalizedPosition(_focusedRow < 0 ? 0.f : 1.f);
    return;
  }
  // The lit line a little below the top of the view, so the lines before it show too.
  const float top = std::clamp(focusY - view * 0.25f, 0.f, y - view);
  _textScroll->SetVerticalNormalizedPosition(1.f - top / (y - view));
}

void LogDialog::ShowMark(size_t row) {
  if (row >= _rows.size()) return;
  if (Node* icon = _rows[row]->Find("mark/icon"))
    if (auto* img = icon->GetComponent<Image>()) img->SetSpritePath(RowMarked(row) ? kMarkOn : kMarkOff);
}

void LogDialog::OnPointerClickMark(size_t row) {
  const CluePlace p = RowPlace(row);
  if (p.talk < 0 || _isClicked || row >= _rowMarked.size()) return;
  Scene* scene = GetScene();
  if (auto* sound = scene ? scene->FindComponent<SoundManager>() : nullptr) sound->PlaySE("btn_click");
  _rowMarked[row] = clues::Toggle(scene, p) ? 1 : 0;
  ShowMark(row);
}

}  // namespace nz
