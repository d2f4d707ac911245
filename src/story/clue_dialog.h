#pragma once
// The clue notebook: the whole case so far, chapter by chapter under a heading each, the lines
// the player keeps in story order with their speakers. The chapter being read is open, the others
// folded to their heading until a tap opens them; a long case scrolls. Opened from the story screen and from the puzzle screen; over a puzzle it
// leaves the puzzle as it was (only the input gate is held, as the backlog holds it). A tap on a
// clue opens the backlog at that line; closing that backlog comes back to the list where it was.
#include <optional>
#include <string>
#include <vector>

#include "story/clue_notebook.h"
#include "ui/dialog.h"

namespace nz {

class Node;
class ScrollRect;
class Text;

class ClueDialog : public ClosableDialog {
  NZ_COMPONENT(ClueDialog)
 public:
  static constexpr float kBacklogTime = 0.5f;

  void Create() override;
  void Initialize() override;
  void OnPointerClickBtnClose() override;
  // The clue at row i: the notebook gives way to the backlog, lit at that line.
  void OnPointerClickClue(size_t row);

  // The heading of the k-th chapter listed: folds it, or opens it.
  void OnPointerClickHeading(size_t k);

  // What the list holds (tests and tools): every clue found, in story order, whether its chapter
  // is open or folded; a folded chapter's rows are hidden.
  const std::vector<CluePlace>& Shown() const { return _places; }
  Node* Row(size_t i) const { return i < _places.size() && i < _rows.size() ? _rows[i] : nullptr; }
  std::string RowText(size_t i) const;
  // The chapters listed (indexes into the story), their headings and which are open.
  const std::vector<int>& ShownChapters() const { return _chapters; }
  Node* Heading(size_t k) const { return k < _chapters.size() ? _headings[k] : nullptr; }
  std::string HeadingText(size_t k) const;
  bool ChapterOpen(size_t k) const { return k < _open.size() && _open[k]; }

  ScrollRect* _list = nullptr;
  Node* _content = nullptr;
  Text* _chapterText = nullptr;
  Node* _empty = nullptr;

 private:
  Node* RowNode(size_t i);
  Node* HeadingNode(size_t k);
  // Places the headings and the open chapters' rows one under the other.
  void Layout();
  std::vector<Node*> _rows;
  std::vector<CluePlace> _places;
  std::vector<Node*> _headings;
  std::vector<int> _chapters;
  std::vector<char> _open;
  int _rowFontSize = 28;
  // Where the list stood when a clue was looked up: the list comes back there.
  std::optional<float> _lookedUpAt;
};

}  // namespace nz
