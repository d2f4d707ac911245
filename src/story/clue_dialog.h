#pragma once
// The clue notebook: the lines of the current chapter the player keeps, in story order, each
// with its speaker. Opened from the story screen and from the puzzle screen; over a puzzle it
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

  // What the list shows (tests and tools).
  const std::vector<CluePlace>& Shown() const { return _places; }
  Node* Row(size_t i) const { return i < _places.size() && i < _rows.size() ? _rows[i] : nullptr; }
  std::string RowText(size_t i) const;

  ScrollRect* _list = nullptr;
  Node* _content = nullptr;
  Text* _chapterText = nullptr;
  Node* _empty = nullptr;

 private:
  Node* RowNode(size_t i);
  std::vector<Node*> _rows;
  std::vector<CluePlace> _places;
  // Where the list stood when a clue was looked up: the list comes back there.
  std::optional<float> _lookedUpAt;
};

}  // namespace nz
