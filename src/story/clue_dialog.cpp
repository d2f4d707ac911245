/*
 * Lists the clues the player has found under foldable chapter headings and opens the backlog at
 * the one tapped. Initialize reads the places, decides which chapters are unfolded and fills
 * pooled nodes with text; Layout then positions them, and runs again on each heading tap. _places
 * and _rows share one index, as do _chapters, _open and _headings, so a tap needs only its number.
 * Tapping a clue stores the scroll position, which the next Initialize uses up to put the list
 * back where it was. _isClicked blocks further taps once the dialog is on its way out.
 */
#include "story/clue_dialog.h"

#include <algorithm>
#include <utility>

#include "content/remote_data_manager.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/sound.h"
#include "engine/trace.h"
#include "engine/ui.h"
#include "state/game_manager.h"
#include "story/novel_layer.h"
#include "story/story_dialogs.h"
#include "ui/click.h"

namespace nz {

NZ_REGISTER_COMPONENT(ClueDialog);

namespace {
constexpr float kGap = 14.f;
// Margin on each side of a row's text: it takes 36 off the width and adds 36 to a clue row's
// height.
constexpr float kPad = 18.f;
constexpr int kFontSize = 28;
const Color kRowColor = Color::FromRGBA8(255, 255, 255, 20);
const Color kTextColor = Color::FromRGBA8(242, 235, 221);
const Color kHeadingColor = Color::FromRGBA8(232, 200, 114, 46);
const Color kHeadingTextColor = Color::FromRGBA8(232, 200, 114);
constexpr int kHeadingFontSize = 30;
constexpr float kHeadingHeight = 64.f;
constexpr float kIndent = 16.f;  // a chapter's clues sit a little in from its heading

// The clue as the notebook writes it: the speaker's name over the line, coloured as the backlog
// colours it, without the blank line a backlog entry opens with.
std::string ClueText(const Talk& talk) {
  std::string t = LogEntryFor(talk);
  while (!t.empty() && t.front() == '\n') t.erase(t.begin());
  while (!t.empty() && t.back() == '\n') t.pop_back();
  return t;
}
}  // namespace

void ClueDialog::Create() {
  DialogBase::Create();
  Node* root = GetNode();
  if (Node* n = root->Find("list")) _list = n->GetComponent<ScrollRect>();
  _content = root->Find("list/Content");
  if (Node* n = root->Find("panel/chapter")) _chapterText = n->GetComponent<Text>();
  _empty = root->Find("empty");
  // The other nodes are optional and checked where they are used. Without this one Initialize
  // stops before any row is made, which matters because RowNode and HeadingNode use _content
  // unchecked.
  if (!_content) Log().warn("### ClueDialog: no \"list/Content\"");
  SetPointerClick("btn_close", [this] { OnPointerClickBtnClose(); });
}

// Makes rows up to i on demand and keeps them for later openings. The callback holds the index,
// not the place, so a reused row answers for whatever _places[index] holds now.
Node* ClueDialog::RowNode(size_t i) {
  while (_rows.size() <= i) {
    const size_t index = _rows.size();
    Node* row = _content->CreateChild("clue" + std::to_string(index));
    // Stretched across the width and hung from the top edge, so Layout places a row by minus its
    // distance from the top.
    row->SetAnchors({0, 1}, {1, 1});
    row->SetPivot({0.5f, 1});
    row->AddComponent<Image>()->SetColor(kRowColor);
    Node* text = row->CreateChild("text");
    text->SetAnchors({0, 1}, {1, 1});
    text->SetPivot({0.5f, 1});
    text->SetSizeDelta({-2 * kPad, 10});
    text->SetAnchoredPosition({0, -kPad});
    auto* t = text->AddComponent<Text>();
    t->fontSize = kFontSize;
    t->lineSpacing = 1.2f;
    t->color = kTextColor;
    ClickEventOf(row)->RegisterCallback(CustomClickEvent::CallbackType::PointerClick,
                                        [this, index] { OnPointerClickClue(index); },
                                        CustomClickEvent::Animation::None);
    _rows.push_back(row);
  }
  return _rows[i];
}

// Pooled like the clue rows; the captured index is the one that _chapters and _open use.
Node* ClueDialog::HeadingNode(size_t k) {
  while (_headings.size() <= k) {
    const size_t index = _headings.size();
    Node* row = _content->CreateChild("chapter" + std::to_string(index));
    row->SetAnchors({0, 1}, {1, 1});
    row->SetPivot({0.5f, 1});
    row->AddComponent<Image>()->SetColor(kHeadingColor);
    Node* text = row->CreateChild("text");
    text->SetAnchors({0, 0}, {1, 1});
    text->SetSizeDelta({-2 * kPad, 0});
    auto* t = text->AddComponent<Text>();
    t->fontSize = kHeadingFontSize;
    t->bold = true;
    t->color = kHeadingTextColor;
    t->alignment = Text::Align::MiddleLeft;
    ClickEventOf(row)->RegisterCallback(CustomClickEvent::CallbackType::PointerClick,
                                        [this, index] { OnPointerClickHeading(index); },
                                        CustomClickEvent::Animation::None);
    _headings.push_back(row);
  }
  return _headings[k];
}

void ClueDialog::Initialize() {
  DialogBase::Initialize();
  _isClicked = false;
  GameManager* gm = GameManager::Instance();
  const int chapter = gm ? Record<StoryPlace>(*this).SelectedChapter : -1;
  const auto& chapters = RemoteDataManager::GetData();
  // Noted before the scroll step below empties _lookedUpAt.
  const bool lookedUp = _lookedUpAt.has_value();
  _places = clues::Found(GetScene());
  std::vector<int> listed;
  // Only the last chapter listed is compared, so this relies on the places arriving grouped by
  // chapter: 0, 0, 2 gives 0, 2. Layout counts its runs on the same footing.
  for (const CluePlace& p : _places)
    if (listed.empty() || listed.back() != p.chapter) listed.push_back(p.chapter);
  // Back from a clue looked up, the folds are as the player left them; a new opening shows the
  // chapter being read (in a first reading the newest), the earlier ones folded.
  if (!lookedUp || listed != _chapters) {
    // With chapters 0, 2, 3 listed and 2 being read, _open becomes 0, 1, 0; if the chapter being
    // read has no clue, the last one opens instead: 0, 0, 1. This also runs after a lookup that
    // changed the list, since the old folds would no longer match it by index.
    const bool reading = std::find(listed.begin(), listed.end(), chapter) != listed.end();
    const int open = reading ? chapter : listed.empty() ? -1 : listed.back();
    _open.assign(listed.size(), 0);
    for (size_t k = 0; k < listed.size(); ++k) _open[k] = listed[k] == open;
  }
  _chapters = std::move(listed);
  if (_chapterText) {
    const Chapter* ch = ChapterAt(chapters, chapter);
    _chapterText->SetText(ch ? ch->ChapterName : "");
  }
  if (_empty) _empty->SetActive(_places.empty());
  if (Scene* scene = GetScene())
    scene->GetTrace().Event("clue", {{"action", "open"},
                                     {"chapter", chapter},
                                     {"count", static_cast<int>(_places.size())}});
  if (!_content) return;
  // The notebook reads at the backlog's size, which follows the reading size setting.
  UIManager* ui = UIManager::Instance();
  auto* log = ui ? dynamic_cast<LogDialog*>(ui->GetDialog("LogDialog")) : nullptr;
  // Falls back to 28 when there is no backlog dialog or it has no text.
  _rowFontSize = log && log->_logText ? log->_logText->fontSize : kFontSize;
  for (size_t i = 0; i < _places.size(); ++i) {
    const CluePlace p = _places[i];
    const Talk* talk = TalkAt(chapters, p.chapter, p.section, p.talk);
    auto* text = RowNode(i)->Find("text")->GetComponent<Text>();
    text->fontSize = _rowFontSize;
    // A place with no talk in the content keeps an empty row, so that row i still belongs to
    // _places[i].
    text->SetText(talk ? ClueText(*talk) : "");
  }
  // Layout indexes _headings and _rows without creating anything, so both must be long enough
  // before it is called.
  for (size_t k = 0; k < _chapters.size(); ++k) HeadingNode(k);
  Layout();
  if (_list) {
    _list->Clamp();
    // The top of the case, unless the player comes back from a clue looked up.
    _list->SetVerticalNormalizedPosition(std::exchange(_lookedUpAt, std::nullopt).value_or(1));
  }
}

// Goes once through _places, with i running on across the chapters and y as the distance from the
// top. Needs the texts already set, because row heights are measured from them.
void ClueDialog::Layout() {
  const auto& chapters = RemoteDataManager::GetData();
  float y = 0;
  size_t i = 0;
  for (size_t k = 0; k < _chapters.size(); ++k) {
    const int c = _chapters[k];
    size_t count = 0;
    while (i + count < _places.size() && _places[i + count].chapter == c) ++count;
    Node* heading = _headings[k];
    heading->SetActive(true);
    const Chapter* ch = ChapterAt(chapters, c);
    // A chapter without a name is numbered from one: index 2 shows as "第3章".
    std::string name = ch && !ch->ChapterName.empty() ? ch->ChapterName
                                                       : "第" + std::to_string(c + 1) + "章";
    heading->Find("text")->GetComponent<Text>()->SetText(
        std::string(_open[k] ? "▼ " : "▶ ") + name + "　（" + std::to_string(count) + "）");
    heading->SetSizeDelta({0, kHeadingHeight});
    heading->SetAnchoredPosition({0, -y});
    y += kHeadingHeight + kGap;
    for (size_t end = i + count; i < end; ++i) {
      Node* row = _rows[i];
      row->SetActive(_open[k]);
      // A folded clue takes no height, but i still moves past it, so the next chapter starts at
      // its own first clue.
      if (!_open[k]) continue;
      Node* textNode = row->Find("text");
      auto* text = textNode->GetComponent<Text>();
      row->SetSizeDelta({0, 10});
      const float h = std::max(text->PreferredHeight(), 1.f);
      textNode->SetSizeDelta({-2 * kPad, h});
      row->SetSizeDelta({0, h + 2 * kPad});
      // Shifted right by 8 and, below, made 16 narrower: with the pivot in the middle, the left
      // edge moves in by 16 and the right edge stays.
      row->SetAnchoredPosition({kIndent / 2, -y});
      row->SetSizeDelta({-kIndent, h + 2 * kPad});
      // A text 80 high makes a row of 80 + 36 = 116, and the next one starts 130 further down.
      y += h + 2 * kPad + kGap;
    }
  }
  // Nodes left from an opening with more clues or chapters are hidden, not destroyed.
  for (size_t r = _places.size(); r < _rows.size(); ++r) _rows[r]->SetActive(false);
  for (size_t k = _chapters.size(); k < _headings.size(); ++k) _headings[k]->SetActive(false);
  // Takes off the gap after the last item; with no clues y is 0, and the maximum keeps the height
  // from becoming -14.
  _content->SetSize({_content->Size().x, std::max(0.f, y - kGap)});
}

void ClueDialog::OnPointerClickHeading(size_t k) {
  if (_isClicked || k >= _chapters.size()) return;
  Scene* scene = GetScene();
  if (auto* sound = scene ? scene->FindComponent<SoundManager>() : nullptr) sound->PlaySE("btn_click");
  // The heading tapped stays where it is on screen: the list grows or shrinks below it.
  const float before = _content->anchoredPosition().y;
  // Each heading folds on its own, so several chapters can be open at once.
  _open[k] = !_open[k];
  Layout();
  if (_list) {
    _content->SetAnchoredPosition({_content->anchoredPosition().x, before});
    // Folding can leave the content too short for the offset just restored, so the clamp comes
    // after it.
    _list->Clamp();
  }
}

std::string ClueDialog::HeadingText(size_t k) const {
  Node* h = Heading(k);
  Node* t = h ? h->Find("text") : nullptr;
  auto* text = t ? t->GetComponent<Text>() : nullptr;
  return text ? text->text : std::string();
}

// Empty when the row or its text is missing; a folded row still gives its text, since folding only
// deactivates it.
std::string ClueDialog::RowText(size_t i) const {
  Node* row = Row(i);
  Node* t = row ? row->Find("text") : nullptr;
  auto* text = t ? t->GetComponent<Text>() : nullptr;
  return text ? text->text : std::string();
}

void ClueDialog::OnPointerClickBtnClose() {
  if (_isClicked) return;
  // Keeps a second tap from scheduling SetIsPlaying again; Initialize clears it at the next
  // opening.
  _isClicked = true;
  NZ_INVOKE(SetIsPlaying, kPlayingDelay);
  Hide();
}

void ClueDialog::OnPointerClickClue(size_t row) {
  if (_isClicked || row >= _places.size()) return;
  _isClicked = true;
  Scene* scene = GetScene();
  if (auto* sound = scene ? scene->FindComponent<SoundManager>() : nullptr) sound->PlaySE("kettei");
  UIManager* ui = UIManager::Instance();
  auto* log = ui ? dynamic_cast<LogDialog*>(ui->GetDialog("LogDialog")) : nullptr;
  if (!log) {
    Log().warn("### ClueDialog: no backlog to show the clue in");
    // The notebook stays open in this case, so it has to take taps again.
    _isClicked = false;
    return;
  }
  // The backlog opens before the notebook goes, so the screen behind stays dimmed throughout;
  // its close gives the input back as it does when opened by its own button.
  log->FocusOn(_places[row]);
  // Stored only once the backlog is known to exist, so a failed lookup does not make the next
  // opening count as a return.
  if (_list) _lookedUpAt = _list->NormalizedPosition().y;
  ui->DialogDispTime = kBacklogTime;
  // The place is handed over before this call because the backlog takes it, and clears it, when it
  // builds its rows.
  ui->ShowDialog("LogDialog");
  Hide();
}

}  // namespace nz
