// The talk-kind table against the checker: every type the checker lets through has a row of its
// own in the story screen, and a type the checker refuses plays as a plain line.
#include "story/talk_kinds.h"

#include <gtest/gtest.h>

#include "content/content_check.h"
#include "content/remote_data_manager.h"

namespace nz::test {
namespace {

TEST(TalkKinds, EveryTypeTheCheckerKnowsHasItsRowAndNoOther) {
  struct Case {
    const char* type;
    bool known;
  };
  const Case cases[] = {{"", true},       {"choice", true}, {"choice_climax", true},
                        {"etoki", true},  {"quiz4", false}, {"Choice", false},
                        {"etoki ", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsKnownTalkType(c.type), c.known) << c.type;
    const TalkKind& kind = KindOf(c.type);
    if (c.known)
      EXPECT_EQ(kind.type, c.type) << "a type the checker lets through needs its own row";
    else
      EXPECT_EQ(kind.type, "") << c.type << ": an unknown type plays as a plain line";
  }
}

// A retry from a place off the story (no content, or content that shrank) still goes back to
// the picture puzzle.
TEST(TalkKinds, ARetryOffTheStoryGoesBackToThePicturePuzzle) {
  RemoteDataManager::ResetShared();
  StoryPlace place;
  place.SelectedChapter = 7;
  place.CurrentSection = 3;
  EXPECT_EQ(ScreenAt(place), ScreenId::Play);
}

}  // namespace
}  // namespace nz::test
