// The heading card a section opens with: what it says, when it goes, and that it is the card's
// alone: the tap that takes it away moves no story, and nothing is saved for it.
#include "engine/scene.h"
#include "engine/trace.h"
#include "state/records.h"
#include "story/section_heading.h"
#include "story_fixture.h"

namespace nz::test {
namespace {

class HeadingTest : public StoryTest {
 protected:
  SectionHeading* Card() { return SectionHeading::Of(Find("Layers/NovelLayer")); }
  bool Up() { return Find("Layers/NovelLayer/SectionHeading")->ActiveInHierarchy(); }
  // Every trace event after t other than the card's own.
  std::vector<nlohmann::json> OthersAfter(double t) {
    std::vector<nlohmann::json> out;
    for (const auto& e : scene->GetTrace().Events())
      if (e["t"].get<double>() > t - 1e-9 && e["ev"] != "heading") out.push_back(e);
    return out;
  }
};

TEST_F(HeadingTest, ASectionsFirstLineComesUnderItsHeading) {
  struct Case {
    int chapter, section, talk;
    const char* main;  // "": no card
    const char* sub;
  };
  const Case cases[] = {
      {kBasic, 0, 0, "basic", "s1"},      // a chapter begins: its title over the section's name
      {kBasic, 1, 0, "s2", "basic"},      // a later section: its name over the chapter's
      {kHandOver, 0, 0, "handover", "s1"},
      {kBasic, 0, 2, "", ""},             // the middle of a section (a resumed line)
      {kHandOver, 1, 0, "", ""},          // the story's end has its film
      {kHandOver, 2, 0, "", ""},          // a clear has its cover
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.chapter) + "-" + std::to_string(c.section) + "-" +
                 std::to_string(c.talk));
    Run(2);  // the last case's card gone
    const int shows = Count("heading", "action", "show");
    Enter(c.chapter, c.section, c.talk);
    const double entered = Now();
    if (!*c.main) {
      EXPECT_FALSE(Up());
      EXPECT_EQ(Count("heading", "action", "show"), shows);
      continue;
    }
    ASSERT_TRUE(Up());
    EXPECT_EQ(Card()->MainText(), c.main);
    EXPECT_EQ(Card()->SubText(), c.sub);
    EXPECT_NEAR(LastTime("heading", "action", "show"), entered, 1e-3);
  }
}

TEST_F(HeadingTest, ItGoesByItselfAfterASecondAndAHalfWithTheFirstLineTypedBeneath) {
  Enter(kBasic, 0, 0);
  const double entered = Now();
  ASSERT_TRUE(RunUntil([&] { return !Up(); }, 3.0));
  EXPECT_NEAR(Now() - entered, SectionHeading::kShowTime, 1.5 * kFrame);
  EXPECT_NEAR(LastTime("heading", "action", "close") - entered,
              SectionHeading::kShowTime - SectionHeading::kFadeOut, 1.5 * kFrame);
  EXPECT_EQ(Count("heading", "by", "time"), 1);
  // The line typed out under the card and waits for the reader as ever.
  EXPECT_EQ(ShownText(), "雨が降っていた。");
  EXPECT_EQ(TalkId(), 1);
  Tap(Find("Layers/NovelLayer/NextButton"));
  Run(0.6);
  EXPECT_EQ(TalkId(), 2);
}

TEST_F(HeadingTest, ATapTakesTheCardAwayAtOnceAndIsTheCardsAlone) {
  Enter(kBasic, 0, 0);
  Run(1.0);  // the line typed out beneath
  ASSERT_TRUE(Up());
  const std::string lastPlayed = prefs->GetString("LAST_PLAYED_CHAPTER_AND_SECTION");
  const int64_t lastTalk = prefs->GetInt("LAST_PLAYED_TALK");
  const double tap = Tap(Find("Layers/NovelLayer/NextButton"));
  EXPECT_FALSE(Up());
  EXPECT_NEAR(LastTime("heading", "action", "close"), tap, 1e-3);
  EXPECT_EQ(Count("heading", "by", "tap"), 1);
  Run(1.0);
  // The story did not move, nothing was saved, and the trace holds only the card's own word.
  EXPECT_EQ(TalkId(), 1);
  EXPECT_EQ(prefs->GetString("LAST_PLAYED_CHAPTER_AND_SECTION"), lastPlayed);
  EXPECT_EQ(prefs->GetInt("LAST_PLAYED_TALK"), lastTalk);
  EXPECT_TRUE(OthersAfter(tap).empty()) << OthersAfter(tap).front().dump();
  // The next tap is the story's.
  Tap(Find("Layers/NovelLayer/NextButton"));
  Run(0.6);
  EXPECT_EQ(TalkId(), 2);
}

// Space and Enter do what a tap does: the card goes, the line under it stays where it was.
TEST_F(HeadingTest, SpaceAndEnterTakeTheCardAwayAsATapDoes) {
  for (Key key : {Key::Space, Key::Enter}) {
    Run(2);
    Enter(kBasic, 0, 0);
    Run(1.0);
    ASSERT_TRUE(Up());
    scene->GetInput().KeyDown(key);
    Step();
    scene->GetInput().KeyUp(key);
    Step();
    EXPECT_FALSE(Up());
    Run(1.0);
    EXPECT_EQ(TalkId(), 1);
  }
  EXPECT_EQ(Count("heading", "by", "tap"), 2);
}

TEST_F(HeadingTest, TheButtonsAboveItStillWork) {
  Enter(kBasic, 0, 0);
  Run(0.5);
  ASSERT_TRUE(Up());
  Tap(Find("Layers/NovelLayer/btn_log"));
  EXPECT_TRUE(UI().IsDialogOpen("LogDialog"));
}

TEST_F(HeadingTest, TheSameLineLoadedAgainBringsNoSecondCard) {
  // A choice opening its section whose answers find no talk: the line is loaded again.
  Enter(kChoices, 2, 0);
  ASSERT_TRUE(RunUntil([&] { return !Up(); }, 3.0));
  ASSERT_EQ(Count("heading", "action", "show"), 1);
  Run(1.0);
  novel->OnPointerChoiceBtn(1);
  Run(4.0);
  EXPECT_EQ(TalkId(), 20);
  EXPECT_FALSE(Up());
  EXPECT_EQ(Count("heading", "action", "show"), 1);
}

TEST_F(HeadingTest, LeavingTheStoryEndsTheCardAndTheReturnBringsNone) {
  Enter(kBasic, 0, 0);
  Run(0.5);
  ASSERT_TRUE(Up());
  novel->OnPointerClickBtnBack();
  Run(1.0);
  // The chapter list's back button: the story resumes where it was, without the card.
  Layers().SetLayer("NovelLayer");
  Run(0.1);
  EXPECT_FALSE(Up());
  EXPECT_EQ(TalkId(), 1);
  EXPECT_EQ(Count("heading", "action", "show"), 1);
}

}  // namespace
}  // namespace nz::test
