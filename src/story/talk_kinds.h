#pragma once
// The kinds of talk the content's "type" names, one row each: how the story screen stages it,
// which screen it hands over to, and how reading it goes (auto-advance, skipping, the chat box).
// A talk of a type without a row plays as a plain line (the checker reports the type).
#include <string_view>

#include "content/content.h"
#include "state/records.h"
#include "ui/screens.h"

namespace nz {

struct TalkKind {
  enum class Start {
    Line,            // typed out in the chat box
    QuestionDialog,  // the choice dialog asks over the line before
    ClimaxDialog,    // the climax's own dialog
    HandOver,        // the cushion, then the kind's screen (a puzzle)
  };
  std::string_view type;  // the content's "type" ("" for a plain line)
  Start start = Start::Line;
  ScreenId screen = ScreenId::Novel;  // where a hand-over goes (and a retry comes back to)
  bool waitsForPlayer = false;        // auto-advance leaves it to the player
  bool hidesChatBox = false;          // the chat box stays away while it is on
  bool maySkip = true;                // skipping passes over it once read
  // The question is asked over the line before: that line stays up, nothing is typed, and the
  // backlog labels it as a choice.
  bool asksOverLineBefore = false;
};

// The row of a talk's type; a type without one is a plain line.
const TalkKind& KindOf(const Talk& talk);
const TalkKind& KindOf(std::string_view type);
// The screen of the talk the story is at: where a retry takes the player back to.
ScreenId ScreenAt(const StoryPlace& place);

}  // namespace nz
