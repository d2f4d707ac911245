// Progress kept in the preference store: the resume point, flags, hints, grades, and the talk
// search that moves the story position.
#include <gtest/gtest.h>

#include "content/remote_data_manager.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/scene.h"
#include "state/game_manager.h"
#include "state/pref_keys.h"
#include "state_fixture.h"

namespace nz::test {
namespace {

// The temp folder, scene and preference store are built anew for each test, since gtest makes a
// fresh fixture object every time, so a key written in one test is not there in the next. The
// fixture's name hides the record type of the same name, which therefore has to be written
// nz::Progress inside these tests.
class Progress : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so the bodies use gm without checking it
  // for null.
  void SetUp() override {
    st = std::make_unique<StateScene>(dir.Path());
    ASSERT_TRUE(st->Load());
    gm = GameManager::Instance();
    ASSERT_NE(gm, nullptr);
  }
  Prefs& P() { return *st->prefs; }
  // Declared before st so that it is destroyed after it: members go in reverse order, and the
  // scene was given this folder's path.
  TempDir dir;
  std::unique_ptr<StateScene> st;
  // Borrowed from GameManager::Instance() and not deleted here; usable only while st lives.
  GameManager* gm = nullptr;
};

TEST_F(Progress, ResumePointNeverWrittenStartsAtTheBeginningAndStoresIt) {
  // Values other than 0, so the zeros expected after the load can't be left over from a fresh
  // record.
  Record<StoryPlace>(*gm).SelectedChapter = 2;
  Record<StoryPlace>(*gm).CurrentSection = 3;
  Record<StoryPlace>(*gm).CurrentTalk = 9;
  gm->LoadLastPlayedData();
  EXPECT_EQ(Record<StoryPlace>(*gm).SelectedChapter, 0);
  EXPECT_EQ(Record<StoryPlace>(*gm).CurrentSection, 0);
  EXPECT_EQ(Record<StoryPlace>(*gm).CurrentTalk, 0);
  EXPECT_EQ(P().GetString("LAST_PLAYED_CHAPTER_AND_SECTION"), "0_0");
}

struct ResumeCase {
  const char* stored;
  int chapter, section;
  const char* storedAfter;  // what the key holds after loading
};

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class ResumeRead : public Progress, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(ResumeRead, LoadLastPlayedData) {
  const ResumeCase& c = GetParam();
  P().SetString("LAST_PLAYED_CHAPTER_AND_SECTION", c.stored);
  // The stored talk is 0 while the one in memory becomes 5, so the 0 expected below shows that
  // loading replaced it.
  P().SetInt("LAST_PLAYED_TALK", 0);
  Record<StoryPlace>(*gm).CurrentTalk = 5;
  gm->LoadLastPlayedData();
  EXPECT_EQ(Record<StoryPlace>(*gm).SelectedChapter, c.chapter);
  EXPECT_EQ(Record<StoryPlace>(*gm).CurrentSection, c.section);
  EXPECT_EQ(Record<StoryPlace>(*gm).LastPlayedChapter, c.chapter);
  EXPECT_EQ(Record<StoryPlace>(*gm).LastPlayedSection, c.section);
  EXPECT_EQ(Record<StoryPlace>(*gm).CurrentTalk, 0);  // a resume starts at the section's first talk
  EXPECT_EQ(P().GetString("LAST_PLAYED_CHAPTER_AND_SECTION"), c.storedAfter);
}

// Two numbers joined by "_" are enough: "10_0_7" gives chapter 10, section 0, and the key keeps
// its third part. A missing second number, a non-number or a negative chapter gives 0 and 0, and
// the key is rewritten to "0_0".
INSTANTIATE_TEST_SUITE_P(
    Values, ResumeRead,
    ::testing::Values(ResumeCase{"3_4", 3, 4, "3_4"}, ResumeCase{"0_12", 0, 12, "0_12"},
                      ResumeCase{"10_0_7", 10, 0, "10_0_7"},
                      // Unreadable values start over instead of failing.
                      ResumeCase{"abc", 0, 0, "0_0"}, ResumeCase{"3", 0, 0, "0_0"},
                      ResumeCase{"3_x", 0, 0, "0_0"}, ResumeCase{"-1_2", 0, 0, "0_0"}));

// A save is dropped when its chapter is below the stored one: 2 against 3 leaves "3_4", although
// section 7 is past 4. With equal chapters the section is not compared, so 3_1 replaces 3_4.
TEST_F(Progress, FurthestPositionFollowsOnlyTheChapter) {
  // Reached chapter 3, section 4.
  Record<StoryPlace>(*gm).SelectedChapter = 3;
  Record<StoryPlace>(*gm).CurrentSection = 4;
  Record<StoryPlace>(*gm).CurrentTalk = 6;
  gm->SaveLastPlayedData();
  EXPECT_EQ(P().GetString("LAST_PLAYED_CHAPTER_AND_SECTION"), "3_4");
  // Playing chapter 2 again leaves the resume point in chapter 3.
  Record<StoryPlace>(*gm).SelectedChapter = 2;
  Record<StoryPlace>(*gm).CurrentSection = 7;
  Record<StoryPlace>(*gm).CurrentTalk = 0;
  gm->SaveLastPlayedData();
  EXPECT_EQ(P().GetString("LAST_PLAYED_CHAPTER_AND_SECTION"), "3_4");
  // Replaying section 1 of chapter 3 moves it back to section 1.
  Record<StoryPlace>(*gm).SelectedChapter = 3;
  Record<StoryPlace>(*gm).CurrentSection = 1;
  Record<StoryPlace>(*gm).CurrentTalk = 2;
  gm->SaveLastPlayedData();
  EXPECT_EQ(P().GetString("LAST_PLAYED_CHAPTER_AND_SECTION"), "3_1");
  EXPECT_EQ(Record<StoryPlace>(*gm).LastPlayedChapter, 3);
  EXPECT_EQ(Record<StoryPlace>(*gm).LastPlayedSection, 1);
  // The talk key holds the line of the stored section.
  EXPECT_EQ(P().GetInt("LAST_PLAYED_TALK", -1), 2);
}

TEST_F(Progress, FlagsAndHintsUseTheirKeys) {
  EXPECT_FALSE(gm->GetAllClearedGame());
  gm->SetAllClearedGame();
  EXPECT_EQ(P().GetInt("all_cleared"), 1);
  EXPECT_TRUE(gm->GetAllClearedGame());

  EXPECT_FALSE(gm->CheckIsReviewDone());
  gm->SaveIsReviewDone();
  EXPECT_EQ(P().GetInt("is_review_done"), 1);
  EXPECT_TRUE(gm->CheckIsReviewDone());

  EXPECT_FALSE(gm->GetHintData(1, 0, 7));
  gm->SetHintData(1, 0, 7);
  EXPECT_EQ(P().GetInt("opened_hint_data1_0_7"), 1);
  EXPECT_TRUE(gm->GetHintData(1, 0, 7));
  // The key for talk 7 is a prefix of the key for talk 70, so this shows that setting one hint
  // does not open the other.
  EXPECT_FALSE(gm->GetHintData(1, 0, 70));
  EXPECT_EQ(pref_key::OpenedHint(0, 2, 15), "opened_hint_data0_2_15");

  EXPECT_EQ(gm->GetHintCount(), 0);
  gm->AddHintCount();
  gm->AddHintCount();
  EXPECT_EQ(P().GetInt("hint_count"), 2);
  EXPECT_EQ(Record<nz::Progress>(*gm).HintCount, 0);  // the save file's counter is a different one
}

// Two saves of 100 points reach 200, a boundary where the two readings differ: CheckGradeData
// still gives 0, as the class dialog's table does, and CheckGradeDataWithText gives 1, as the
// category list's does.
TEST_F(Progress, GradePointsComeFromTheStore) {
  EXPECT_EQ(gm->CheckGradeData(), 0);
  gm->SaveGradeData();
  gm->SaveGradeData();
  EXPECT_EQ(P().GetInt("Grade_data"), 200);
  EXPECT_EQ(gm->CheckGradeData(), 0);
  EXPECT_EQ(gm->CheckGradeDataWithText(), 1);
}

// Both grade tables at every boundary b: b - 1, b and b + 1.
TEST(GradeTables, EveryBoundary) {
  // The index of a bound is the grade just below it. A bound added here also changes the loop's 12
  // and the 11 that marks the last one.
  const int64_t bounds[] = {200,  700,  1300,  2000,  3000,  4100,
                            5500, 7500, 11500, 18500, 27500, 42500};
  for (int g = 0; g < 12; ++g) {
    int64_t b = bounds[g];
    SCOPED_TRACE("bound " + std::to_string(b));
    // The class dialog includes the upper bound: b belongs to the grade below.
    EXPECT_EQ(GameManager::GradeForClassDialog(b - 1), g);
    EXPECT_EQ(GameManager::GradeForClassDialog(b), g);
    // Around 200 the class dialog gives 0, 0, 1 and the category list 0, 1, 1. Past the last bound
    // they part: 42501 is grade 0 in the class dialog but 12 in the category list.
    EXPECT_EQ(GameManager::GradeForClassDialog(b + 1), g == 11 ? 0 : g + 1);
    // The category list includes the lower bound: b starts the next grade.
    EXPECT_EQ(GameManager::GradeForCategoryList(b - 1), g);
    EXPECT_EQ(GameManager::GradeForCategoryList(b), g + 1);
    EXPECT_EQ(GameManager::GradeForCategoryList(b + 1), g + 1);
  }
  EXPECT_EQ(GameManager::GradeForClassDialog(0), 0);
  EXPECT_EQ(GameManager::GradeForClassDialog(-100), 0);
  EXPECT_EQ(GameManager::GradeForClassDialog(1000000), 0);
  EXPECT_EQ(GameManager::GradeForCategoryList(0), 0);
  EXPECT_EQ(GameManager::GradeForCategoryList(1000000), 12);
}

// Chapter 0: section 0 ids 1 2 3, section 1 ids 4 5 2, section 2 ids 6 7 6, section 3 empty.
std::vector<Chapter> Story() {
  auto section = [](std::vector<int> ids) {
    Section s;
    for (int id : ids) {
      Talk t;
      t.TalkId = id;
      s.Talks.push_back(t);
    }
    return s;
  };
  Chapter c0;
  // The repeated ids are needed by the search cases: 2 stands in two sections, 6 twice in one. The
  // empty last section serves the section-end cases.
  c0.Sections = {section({1, 2, 3}), section({4, 5, 2}), section({6, 7, 6}), section({})};
  Chapter c1;
  c1.Sections = {section({100, 101})};
  return {c0, c1};
}

struct FindCase {
  const char* name;
  int chapter, talkId;
  bool found;
  int section, talk;  // position afterwards (the start is section 1, talk 1)
};

class FindTalk : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindTalk, Position) {
  const FindCase& c = GetParam();
  // No successful case ends at section 1, talk 1, so a search that left the position alone can't
  // pass for a hit.
  int32_t section = 1, talk = 1;
  EXPECT_EQ(GameManager::FindTalkID(Story(), c.chapter, c.talkId, section, talk), c.found);
  EXPECT_EQ(section, c.section);
  EXPECT_EQ(talk, c.talk);
}

// Id 2 is at talk 1 of section 0 and talk 2 of section 1, and the later section wins; id 6 is at
// talks 0 and 2 of section 2, and the earlier talk wins. The names become part of the test names,
// so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindTalk,
    ::testing::Values(FindCase{"FirstTalkOfSectionTwo", 0, 6, true, 2, 0},
                      FindCase{"FirstOfTheSectionLastSectionWins", 0, 2, true, 1, 2},
                      FindCase{"FirstOfStory", 0, 1, true, 0, 0},
                      FindCase{"UnknownIdChangesNothing", 0, 99, false, 1, 1},
                      FindCase{"OtherChaptersAreNotSearched", 0, 100, false, 1, 1},
                      FindCase{"SecondChapter", 1, 101, true, 0, 1},
                      FindCase{"ChapterOutOfRange", 5, 1, false, 1, 1},
                      FindCase{"NegativeChapter", -1, 1, false, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A talk index equal to the section's size is already past its end: section 0 has three talks, so
// 2 is inside and 3 moves on. One call takes one step, so the empty section 3 is entered first,
// and only a further call from 0, 3, 0 goes to chapter 1.
TEST_F(Progress, PastASectionsEndTheStoryGoesOnToTheNextSectionChapterOrStart) {
  using End = GameManager::SectionEnd;
  struct Case {
    const char* name;
    int chapter, section, talk;  // before
    End end;
    int toChapter, toSection, toTalk;
  } cases[] = {
      {"InsideItsSection", 0, 0, 2, End::Inside, 0, 0, 2},
      {"PastTheFirstSection", 0, 0, 3, End::NextSection, 0, 1, 0},
      {"IntoAnEmptySection", 0, 2, 3, End::NextSection, 0, 3, 0},
      {"AnEmptyLastSectionEndsTheChapter", 0, 3, 0, End::NextChapter, 1, 0, 0},
      {"PastTheLastTalkOfTheStory", 1, 0, 2, End::StoryOver, 0, 0, 0},
      {"FarPastTheLastTalk", 1, 0, 40, End::StoryOver, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All three are set again for each case because PassSectionEnd changes them in place.
    Record<StoryPlace>(*gm).SelectedChapter = c.chapter;
    Record<StoryPlace>(*gm).CurrentSection = c.section;
    Record<StoryPlace>(*gm).CurrentTalk = c.talk;
    EXPECT_EQ(gm->PassSectionEnd(Story()), c.end);
    EXPECT_EQ(Record<StoryPlace>(*gm).SelectedChapter, c.toChapter);
    EXPECT_EQ(Record<StoryPlace>(*gm).CurrentSection, c.toSection);
    EXPECT_EQ(Record<StoryPlace>(*gm).CurrentTalk, c.toTalk);
  }
}

TEST_F(Progress, FindTalkIDSearchesTheLoadedChapter) {
  // The member search takes no chapter or story: it uses SelectedChapter and the content stored
  // here, so both must be set before the call.
  ASSERT_TRUE(RemoteDataManager::SaveMsgData(SmallContent()));
  Record<StoryPlace>(*gm).SelectedChapter = 0;
  Record<StoryPlace>(*gm).CurrentSection = 3;
  Record<StoryPlace>(*gm).CurrentTalk = 4;
  // An unknown id must leave section 3, talk 4 as they were; id 1 then moves the position to 0, 0.
  EXPECT_FALSE(gm->FindTalkID(42));
  EXPECT_EQ(Record<StoryPlace>(*gm).CurrentSection, 3);
  EXPECT_EQ(Record<StoryPlace>(*gm).CurrentTalk, 4);
  EXPECT_TRUE(gm->FindTalkID(1));
  EXPECT_EQ(Record<StoryPlace>(*gm).CurrentSection, 0);
  EXPECT_EQ(Record<StoryPlace>(*gm).CurrentTalk, 0);
}

}  // namespace
}  // namespace nz::test
