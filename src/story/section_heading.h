#pragma once
// The heading card a section opens with: the chapter's number and title over the section's name
// when a chapter begins, the section's name alone for the sections after. It stands over the
// story for about a second and a half while the first line types beneath, and a tap takes it
// away at once (that tap is the card's, not the story's; the buttons above it, backlog and
// notebook among them, work as ever). It saves nothing and moves nothing.
#include <string>

#include "content/content.h"
#include "engine/component.h"
#include "engine/scheduler.h"

namespace nz {

class CanvasGroup;
class Node;
class Text;

class SectionHeading : public Component {
  NZ_COMPONENT(SectionHeading)
 public:
  static constexpr float kShowTime = 1.5f;  // from the section's first line to the card's going
  static constexpr float kFadeIn = 0.2f;
  static constexpr float kFadeOut = 0.3f;

  // The card of the story screen node (nullptr when the layout has none).
  static SectionHeading* Of(Node* storyScreen);

  // The story loaded the talk at pos: a section's first line brings the card up, unless the same
  // line is merely loaded again (a choice that found no talk) or the reader is skipping.
  void OnTalkLoaded(const StoryPosition& pos, const Talk& talk, bool skipping);
  // The story screen entered afresh: its first load is no reload of the last line.
  void NewEntry() { _everLoaded = false; }
  // The player's tap on the card.
  void OnTap();
  bool Shown() const { return _shown; }
  std::string MainText() const;
  std::string SubText() const;

  void OnDisable() override;
  void OnEnable() override;

 private:
  void Build();
  void Show(const StoryPosition& pos);
  void Close(const char* how);
  bool _built = false;
  bool _shown = false;
  bool _everLoaded = false;
  StoryPosition _last;
  CanvasGroup* _group = nullptr;
  Text* _main = nullptr;
  Text* _sub = nullptr;
  TimedCall _hide;
};

}  // namespace nz
