// Moving on: one advance per talk whatever comes first, the hand-overs into a puzzle or an ending
// when the player leaves for the chapter list during them, the music of a replayed section, and
// the resume point across a relaunch.
#include <cmath>

#include "engine/scene.h"
#include "state/pref_keys.h"
#include "state/records.h"
#include "story_fixture.h"

namespace nz::test {
namespace {

// Frames of the fixed 1/60 s clock in a span of game time.
int FramesIn(double seconds) { return static_cast<int>(std::lround(seconds * 60)); }

constexpr int kSelfJumpSection = 1;  // of kEffects: a "noimage" talk that jumps to itself
constexpr int kReadingSection = 2;   // of kEffects: thirteen plain lines, then a choice

class AdvanceTest : public StoryTest {
 protected:
  // Quits and starts the game again on the same data folder, back at the title.
  void Relaunch() {
    ShutDown();
    Boot();
    SetUp();
  }
  size_t Loads() const { return novel->TalksLoaded(); }
};

TEST_F(AdvanceTest, ATapOnATalkThatMovesOnByItselfAdvancesOnce) {
  Enter(kEffects, 0, 7);  // talk 8, "noimage"; talk 9 then covers for 3 s and waits
  const double loaded = Now();
  Run(0.5);
  novel->OnPointerNextBtn();
  ASSERT_EQ(TalkId(), 9);
  // The talk's own timer comes due at 1 s: it belongs to the talk already left.
  Run(2.0 - (Now() - loaded));
  EXPECT_EQ(TalkId(), 9);
}

TEST_F(AdvanceTest, ATalkJumpingToItselfKeepsOneTimerWhateverTheTaps) {
  Enter(kEffects, kSelfJumpSection, 0);
  // Tap twice a second for five seconds: each tap moves on (back to the same talk).
  for (int i = 0; i < 10; ++i) {
    Run(0.5);
    novel->OnPointerNextBtn();
  }
  ASSERT_EQ(TalkId(), 20);
  // Left alone, it moves on once a second, exactly as a talk never tapped.
  const size_t before = Loads();
  const double from = Now();
  std::vector<int> at;
  while (Now() - from < 5.5) {
    size_t n = Loads();
    Step();
    if (Loads() != n) at.push_back(FramesIn(Now() - from));
  }
  EXPECT_EQ(Loads() - before, 5u);
  EXPECT_EQ(at, (std::vector<int>{60, 120, 180, 240, 300}));
}

struct HandOverCase {
  int section;         // of kHandOver
  double backAt;       // seconds after the hand-over talk was loaded
  const char* layer;   // where it leads
  int framesToLayer;   // after the player's return
  bool asksQuestion;   // the cushion's close asks the puzzle for its question
};

class HandOverBack : public AdvanceTest, public ::testing::WithParamInterface<HandOverCase> {};

TEST_P(HandOverBack, WaitsForThePlayersReturn) {
  const HandOverCase& c = GetParam();
  if (c.section == 0) {
    Enter(kHandOver, 0, 0);
    FinishTyping();
    novel->OnPointerNextBtn();  // the puzzle talk
  } else {
    Enter(kHandOver, c.section, 0);
  }
  const double loaded = Now();
  Run(c.backAt - (Now() - loaded));
  novel->OnPointerClickBtnBack();
  ASSERT_TRUE(RunUntil([&] { return Layers().LayerNanme() == "StageSelectLayer"; }, 1.0));
  // Away on the chapter list, nothing pulls the player anywhere.
  Run(6.0);
  EXPECT_EQ(Layers().LayerNanme(), "StageSelectLayer");
  EXPECT_EQ(stubs[c.layer]->entries, 0);
  EXPECT_EQ(stubs["PlayLayer"]->questions, 0);
  EXPECT_FALSE(UI().IsDialogOpen("CushionDialog"));
  EXPECT_FALSE(novel->IsAction());

  // The list's back button: the hand-over starts again from its beginning.
  Layers().SetLayer("NovelLayer");
  const double back = Now();
  ASSERT_TRUE(RunUntil([&] { return stubs[c.layer]->entries > 0; }, 6.0));
  EXPECT_EQ(FramesIn(Now() - back), c.framesToLayer);
  EXPECT_EQ(stubs[c.layer]->entries, 1);
  Run(4.0);
  EXPECT_EQ(stubs[c.layer]->entries, 1);
  EXPECT_EQ(stubs["PlayLayer"]->questions, c.asksQuestion ? 1 : 0);
  EXPECT_FALSE(UI().IsDialogOpen("CushionDialog"));
}

INSTANTIATE_TEST_SUITE_P(
    Times, HandOverBack,
    ::testing::Values(
        // Into the puzzle: 1.5 s cover, cushion, 1.5 s uncover, then 0.5 s.
        HandOverCase{0, 0.5, "PlayLayer", 210, true}, HandOverCase{0, 2.0, "PlayLayer", 210, true},
        HandOverCase{0, 3.2, "PlayLayer", 210, true},
        // To the good clear and the bad end: 1.5 s cover, then 0.1 s.
        HandOverCase{2, 0.5, "GoodClearLayer", 96, false},
        HandOverCase{2, 1.55, "GoodClearLayer", 96, false},
        HandOverCase{3, 1.0, "BadEndLayer", 96, false}));

TEST_F(AdvanceTest, AnotherSectionPickedDropsTheHandOver) {
  Enter(kHandOver, 2, 0);  // the good clear
  Run(1.0);
  novel->OnPointerClickBtnBack();
  Run(1.0);
  Enter(kBasic, 0, 0);
  Run(5.0);
  EXPECT_EQ(stubs["GoodClearLayer"]->entries, 0);
  EXPECT_EQ(Layers().LayerNanme(), "NovelLayer");
  EXPECT_EQ(TalkId(), 1);
}

TEST_F(AdvanceTest, ReplayingASectionThatOpensWithThePausedMusicPlaysIt) {
  Enter(kBasic, 0, 0);
  Run(0.5);
  ASSERT_EQ(sound->CurrentBGM, "arashi");
  novel->OnPointerClickBtnBack();
  ASSERT_TRUE(RunUntil([&] { return Layers().LayerNanme() == "StageSelectLayer"; }, 1.0));
  sound->Pause(sound->CurrentBGM);  // as the chapter list does on its way in
  // The same section again from the list: its first talk names the paused piece.
  Enter(kBasic, 0, 0);
  EXPECT_FALSE(sound->MusicPaused());
  EXPECT_EQ(sound->CurrentBGM, "arashi");
  EXPECT_EQ(Count("bgm_resume", "name", "arashi"), 1);
}

TEST_F(AdvanceTest, RelaunchResumesAtTheLineLeftWithItsPictureAndMusic) {
  Enter(kEffects, kReadingSection, 0);
  for (int line = 1; line < 12; ++line) {
    FinishTyping();
    novel->OnPointerNextBtn();
  }
  ASSERT_EQ(TalkId(), 41);  // line 12
  EXPECT_EQ(prefs->GetString(pref_key::LAST_PLAYED_CHAPTER_AND_SECTION), "1_2");
  EXPECT_EQ(prefs->GetInt(pref_key::LAST_PLAYED_TALK), 11);

  Relaunch();
  ASSERT_NE(sound->CurrentBGM, "yakata");
  GM().LoadLastPlayedData();  // the title's start
  Layers().SetLayer("NovelLayer");
  EXPECT_EQ(TalkId(), 41);
  Run(0.4);
  EXPECT_EQ(sound->CurrentBGM, "yakata");
  EXPECT_EQ(Count("bgm", "name", "yakata"), 1);
  auto* stage = Find("Layers/NovelLayer/StageImage")->GetComponent<Image>();
  ASSERT_NE(stage->sprite, nullptr);
  EXPECT_EQ(stage->sprite->path, "illust/stage/bg_hall");
}

TEST_F(AdvanceTest, AStoreFromBeforeLinesWereKeptResumesAtTheSectionStart) {
  prefs->SetString(pref_key::LAST_PLAYED_CHAPTER_AND_SECTION, "1_2");
  prefs->SetInt(pref_key::LAST_PLAYED_TALK, 0);
  GM().LoadLastPlayedData();
  Layers().SetLayer("NovelLayer");
  EXPECT_EQ(TalkId(), 30);
}

TEST_F(AdvanceTest, AResumePointPastTheEndOfTheStoryIsSavedAgainFromThePlayPosition) {
  // A player who reached chapter 99 of a longer story; this one has six chapters.
  prefs->SetString(pref_key::LAST_PLAYED_CHAPTER_AND_SECTION, "99_3");
  prefs->SetInt(pref_key::LAST_PLAYED_TALK, 4);
  GM().LoadLastPlayedData();
  Layers().SetLayer("NovelLayer");
  // Play is pulled back to the story's last talk, and so is the point kept.
  EXPECT_EQ(Record<StoryPlace>(GM()).SelectedChapter, kLast);
  EXPECT_EQ(TalkId(), 2);
  EXPECT_EQ(prefs->GetString(pref_key::LAST_PLAYED_CHAPTER_AND_SECTION), "5_0");
  EXPECT_EQ(prefs->GetInt(pref_key::LAST_PLAYED_TALK), 1);

  Relaunch();
  GM().LoadLastPlayedData();
  Layers().SetLayer("NovelLayer");
  EXPECT_EQ(Record<StoryPlace>(GM()).SelectedChapter, kLast);
  EXPECT_EQ(TalkId(), 2);
  // Playing on from there is saved again: the story wraps to its start, the point stays at the
  // furthest chapter reached.
  FinishTyping();
  novel->OnPointerNextBtn();
  EXPECT_EQ(Record<StoryPlace>(GM()).SelectedChapter, 0);
  EXPECT_EQ(prefs->GetString(pref_key::LAST_PLAYED_CHAPTER_AND_SECTION), "5_0");
}

}  // namespace
}  // namespace nz::test
