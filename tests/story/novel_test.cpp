// The story runner: entry and resume, typing and taps, advancing with Jump and the wrap over
// sections and chapters, the hand-over to a puzzle and to the endings, the end of the story.
#include "engine/scene.h"
#include "state/reading_settings.h"
#include "state/records.h"
#include "story/ending_movie.h"
#include "story_fixture.h"

namespace nz::test {
namespace {

TEST_F(StoryTest, TapSequenceOfANormalTalk) {
  Enter(kBasic, 0, 1);
  const double loaded = Now();
  EXPECT_EQ(TalkId(), 2);
  // Typing starts 0.35 s after the talk was loaded, one character per frame.
  Run(0.3);
  EXPECT_EQ(ShownText(), "");
  Run(0.05 + 1e-6);
  ASSERT_TRUE(novel->IsTyping());
  Step();
  Step();
  std::string part = ShownText();
  EXPECT_FALSE(part.empty());
  EXPECT_LT(part.size(), std::string("やあ、こんにちは。").size());

  // First tap: the whole text on the next frame, and the indicator.
  novel->OnPointerNextBtn();
  EXPECT_EQ(TalkId(), 2);
  Step();
  EXPECT_EQ(ShownText(), "やあ、こんにちは。");
  EXPECT_FALSE(novel->IsTyping());
  EXPECT_TRUE(Find("Layers/NovelLayer/ChatBox/NextImage")->ActiveSelf());

  // Second tap advances; a third within 0.35 s is ignored.
  novel->OnPointerNextBtn();
  EXPECT_EQ(TalkId(), 3);
  EXPECT_EQ(Record<StoryPlace>(GM()).CurrentTalk, 2);
  const double advanced = Now();
  Run(0.2);
  novel->OnPointerNextBtn();
  EXPECT_EQ(TalkId(), 3);
  Run(0.2);
  EXPECT_TRUE(novel->IsTyping());
  EXPECT_GT(Now() - advanced, 0.35);
  (void)loaded;
}

TEST_F(StoryTest, TheNextIndicatorRestsThenDropsForEver) {
  Enter(kBasic, 0, 1);
  FinishTyping();
  Node* next = Find("Layers/NovelLayer/ChatBox/NextImage");
  const float home = next->LocalPosition().y;
  ASSERT_GT(home, -100);
  // Each pass: 1 s at rest, then a drop to local y -100 in 0.25 s, then from the start again.
  for (int pass = 0; pass < 2; ++pass) {
    float lowest = home;
    for (int f = 0; f < 60; ++f) {
      Step();
      lowest = std::min(lowest, next->LocalPosition().y);
    }
    EXPECT_NEAR(lowest, home, 0.5) << "resting, pass " << pass;
    for (int f = 0; f < 15; ++f) {
      Step();
      lowest = std::min(lowest, next->LocalPosition().y);
    }
    EXPECT_NEAR(lowest, -100, 13.0) << "dropped, pass " << pass;  // within a frame of the end
  }
}

// A line typed out stands still, all but the next mark: the window may leave out the frames of
// the mark's rest, never one of its drop. Auto and skip count frames, and keep every one.
TEST_F(StoryTest, AShownLineStandsStillUntilTheNextMarkDrops) {
  Enter(kBasic, 0, 1);
  Run(0.4);
  ASSERT_TRUE(novel->IsTyping());
  EXPECT_EQ(scene->QuietFor(), 0);
  novel->OnPointerNextBtn();  // the whole line at once
  Step();
  ASSERT_FALSE(novel->IsTyping());
  Step();
  // The rest: a second from the frame the line was typed out, less the frame since.
  EXPECT_NEAR(scene->QuietFor(), 1.0 - 1.0 / 60, 1e-4);
  Run(0.5);
  EXPECT_NEAR(scene->QuietFor(), 0.5 - 1.0 / 60, 1e-4);
  Run(0.5 - 1.0 / 60 + 1e-6);
  EXPECT_EQ(scene->QuietFor(), 0);  // the drop
  Run(0.25);
  EXPECT_NEAR(scene->QuietFor(), 1.0 - 1.0 / 60, 1e-4);  // back home, resting again

  reading::SetAuto(prefs.get(), true);
  Step();
  EXPECT_EQ(scene->QuietFor(), 0);
  reading::SetAuto(prefs.get(), false);
  Step();
  EXPECT_GT(scene->QuietFor(), 0.5);
  novel->SetSkip(true);
  EXPECT_EQ(scene->QuietFor(), 0);
}

TEST_F(StoryTest, TheNextButtonIsWiredToTheTap) {
  Enter(kBasic, 0, 1);
  Run(0.4);
  Tap(Find("Layers/NovelLayer/NextButton"));  // completes the text
  EXPECT_EQ(ShownText(), "やあ、こんにちは。");
  Tap(Find("Layers/NovelLayer/NextButton"));  // advances
  EXPECT_EQ(TalkId(), 3);
}

TEST_F(StoryTest, JumpGoesToATalkInAnotherSection) {
  Enter(kBasic, 0, 2);  // talk 3 jumps to id 11
  FinishTyping();
  novel->OnPointerNextBtn();
  EXPECT_EQ(Record<StoryPlace>(GM()).CurrentSection, 1);
  EXPECT_EQ(Record<StoryPlace>(GM()).CurrentTalk, 1);
  EXPECT_EQ(TalkId(), 11);
  // The furthest position follows.
  EXPECT_EQ(prefs->GetString("LAST_PLAYED_CHAPTER_AND_SECTION"), "0_1");
}

TEST_F(StoryTest, LastTalkOfASectionMovesToTheNextSectionAndChapter) {
  Enter(kBasic, 1, 2);  // last talk of the last section of chapter 0
  FinishTyping();
  novel->OnPointerNextBtn();
  EXPECT_EQ(Record<StoryPlace>(GM()).SelectedChapter, 1);
  EXPECT_EQ(Record<StoryPlace>(GM()).CurrentSection, 0);
  EXPECT_EQ(Record<StoryPlace>(GM()).CurrentTalk, 0);
  EXPECT_EQ(TalkId(), 1);
  EXPECT_EQ(Layers().LayerNanme(), "NovelLayer");
}

TEST_F(StoryTest, PassingTheLastTalkOfTheStoryWrapsAndShowsTheChapterList) {
  Enter(kLast, 0, 1);
  FinishTyping();
  novel->OnPointerNextBtn();
  EXPECT_EQ(Record<StoryPlace>(GM()).SelectedChapter, 0);
  EXPECT_EQ(Record<StoryPlace>(GM()).CurrentSection, 0);
  EXPECT_EQ(Record<StoryPlace>(GM()).CurrentTalk, 0);
  EXPECT_EQ(Layers().LayerNanme(), "StageSelectLayer");
  EXPECT_EQ(stubs["StageSelectLayer"]->entries, 1);
}

TEST_F(StoryTest, BackButtonAndTheListsBackButtonResumeTheSameTalk) {
  Enter(kBasic, 0, 0);
  FinishTyping();
  novel->OnPointerNextBtn();  // talk 2, typing
  Run(0.4);
  ASSERT_EQ(TalkId(), 2);
  ASSERT_EQ(sound->CurrentBGM, "arashi");
  size_t logBefore = Record<StoryPlace>(GM()).LogData.size();
  ASSERT_EQ(logBefore, 2u);

  Tap(Find("Layers/NovelLayer/btn_back"));
  EXPECT_EQ(Count("se", "id", "modoru"), 1);
  RunUntil([&] { return Layers().LayerNanme() == "StageSelectLayer"; }, 1.0);
  ASSERT_EQ(Layers().LayerNanme(), "StageSelectLayer");
  EXPECT_TRUE(novel->DoNotInit());
  sound->Pause(sound->CurrentBGM);  // whatever the list does with the music
  Run(2.0);

  // The list's back button: the story was the previous layer.
  ASSERT_TRUE(UI().IsHeaderShown());
  Layers().SetLayer("NovelLayer");
  // The shared header leaves: the story's own buttons are under it.
  EXPECT_FALSE(UI().IsHeaderShown());
  EXPECT_FALSE(novel->DoNotInit());
  EXPECT_EQ(TalkId(), 2);
  EXPECT_EQ(Record<StoryPlace>(GM()).LogData.size(), logBefore);
  EXPECT_FALSE(sound->MusicPaused());
  EXPECT_EQ(Count("bgm_resume", "name", "arashi"), 1);
  // The line cut off by leaving is whole, and the next tap advances.
  EXPECT_EQ(ShownText(), "やあ、こんにちは。");
  novel->OnPointerNextBtn();
  EXPECT_EQ(TalkId(), 3);
}

TEST_F(StoryTest, EtokiEntersThePuzzle3Point5SecondsAfterLoading) {
  Enter(kHandOver, 0, 0);
  FinishTyping();
  size_t log = Record<StoryPlace>(GM()).LogData.size();
  int bgmEvents = static_cast<int>(scene->GetTrace().Events("bgm").size());
  int bgmStops = static_cast<int>(scene->GetTrace().Events("bgm_stop").size());
  std::string textBefore = ShownText();
  novel->OnPointerNextBtn();
  const double loaded = Now();
  ASSERT_EQ(TalkId(), 2);
  EXPECT_EQ(Record<StoryPlace>(GM()).LogData.size(), log);  // no backlog entry
  EXPECT_TRUE(novel->IsAction());

  RunUntil([&] { return UI().IsDialogOpen("CushionDialog"); }, 2.0);
  EXPECT_NEAR(Now() - loaded, 1.5, 0.02);
  EXPECT_EQ(Count("se", "id", "etoki_question"), 1);

  RunUntil([&] { return stubs["PlayLayer"]->entries > 0; }, 3.0);
  EXPECT_NEAR(Now() - loaded, 3.5, 0.02);
  EXPECT_EQ(stubs["PlayLayer"]->preInits, 1);
  EXPECT_EQ(stubs["PlayLayer"]->questions, 1);  // the cushion closed itself after 2 s
  EXPECT_FALSE(UI().IsDialogOpen("CushionDialog"));
  EXPECT_EQ(static_cast<int>(scene->GetTrace().Events("bgm").size()), bgmEvents);
  EXPECT_EQ(static_cast<int>(scene->GetTrace().Events("bgm_stop").size()), bgmStops);
  EXPECT_EQ(sound->CurrentBGM, "suiri");
  EXPECT_EQ(ShownText(), textBefore);
  EXPECT_FALSE(novel->IsAction());
}

TEST_F(StoryTest, EndShowsTheEndCard23SecondsLaterWithThePositionResetThenATapTheTitle) {
  Record<StoryPlace>(GM()).LastPlayedChapter = 3;
  Record<StoryPlace>(GM()).LastPlayedSection = 1;
  Enter(kHandOver, 1, 0);
  const double loaded = Now();
  EXPECT_EQ(prefs->GetInt("all_cleared"), 1);
  EXPECT_EQ(Record<StoryPlace>(GM()).SelectedChapter, 0);
  EXPECT_EQ(Record<StoryPlace>(GM()).CurrentSection, 0);
  EXPECT_EQ(Record<StoryPlace>(GM()).CurrentTalk, 0);
  EXPECT_EQ(Record<StoryPlace>(GM()).LastPlayedChapter, 0);
  EXPECT_EQ(Record<StoryPlace>(GM()).LastPlayedSection, 0);
  EXPECT_EQ(prefs->GetString("LAST_PLAYED_CHAPTER_AND_SECTION"), "0_0");
  Node* movie = Find("Layers/NovelLayer/EndingMovie");
  EXPECT_TRUE(movie->ActiveSelf());
  auto* film = movie->GetComponent<EndingMoviePlayer>();
  ASSERT_NE(film, nullptr);
  EXPECT_GT(film->FrameCount(), 0);
  EXPECT_LE(film->TotalTime(), 23.f);  // the last slide stays up until the title
  Step();
  EXPECT_EQ(Count("bgm", "name", "yoake"), 1);  // the film plays with its music
  Run(10);
  EXPECT_TRUE(film->IsPlaying());
  EXPECT_GT(film->CurrentFrame(), 0);

  // The credits over, the end card waits over the last slide: no title until the player taps.
  Node* card = Find("Layers/NovelLayer/EndingMovie/EndCard");
  ASSERT_NE(card, nullptr);
  EXPECT_FALSE(card->ActiveInHierarchy());
  ASSERT_TRUE(RunUntil([&] { return card->ActiveInHierarchy(); }, 25.0));
  EXPECT_NEAR(Now() - loaded, 23.0, 0.02);
  EXPECT_NEAR(LastTime("end_card", "action", "show") - loaded, 23.0, 0.02);
  const std::string mark = card->Find("mark")->GetComponent<Text>()->text;
  EXPECT_EQ(mark, "終");
  EXPECT_EQ(card->Find("title")->GetComponent<Text>()->text, "月読の時計");
  Run(30);
  EXPECT_EQ(stubs["TopLayer"]->entries, 1) << "the end card waits for the player";
  EXPECT_EQ(Layers().LayerNanme(), "NovelLayer");
  EXPECT_EQ(prefs->GetString("LAST_PLAYED_CHAPTER_AND_SECTION"), "0_0");
  const double tap = Tap(card);
  EXPECT_EQ(Layers().LayerNanme(), "TopLayer");
  EXPECT_EQ(stubs["TopLayer"]->entries, 2);
  EXPECT_NEAR(LastTime("end_card", "action", "close"), tap, 1e-3);
}

// While a slide of the closing film fades in, the one before shows through it; the slides under
// that one are covered and are put out of sight, so their pictures need not be kept.
TEST_F(StoryTest, ClosingFilmKeepsInSightOnlyTheSlideUnderTheOneFadingIn) {
  Enter(kHandOver, 1, 0);
  const double start = Now();
  auto* film = Find("Layers/NovelLayer/EndingMovie")->GetComponent<EndingMoviePlayer>();
  ASSERT_NE(film, nullptr);
  ASSERT_EQ(film->FrameCount(), 4);
  auto alpha = [&](int i) {
    return Find("Layers/NovelLayer/EndingMovie/Frame" + std::to_string(i + 1))
        ->GetComponent<Image>()
        ->Alpha();
  };
  // Slide k begins to fade in 5k seconds into the film, over 0.8 s.
  struct Look {
    double at;  // seconds since the end began
    int top;
    bool fading;
  } looks[] = {{0.4, 0, true},  {2.0, 0, false},  {5.4, 1, true},  {7.0, 1, false},
               {10.4, 2, true}, {12.0, 2, false}, {15.4, 3, true}, {19.0, 3, false}};
  for (const Look& l : looks) {
    SCOPED_TRACE(l.at);
    ASSERT_TRUE(RunUntil([&] { return Now() - start >= l.at; }, 20.0));
    EXPECT_EQ(film->CurrentFrame(), l.top);
    for (int i = 0; i < film->FrameCount(); ++i) {
      SCOPED_TRACE(i);
      if (i == l.top && l.fading) {
        EXPECT_GT(alpha(i), 0.f);
        EXPECT_LT(alpha(i), 1.f);
      } else if (i == l.top || (i == l.top - 1 && l.fading)) {
        EXPECT_FLOAT_EQ(alpha(i), 1.f);
      } else if (i < l.top - 1 || i > l.top) {
        EXPECT_FLOAT_EQ(alpha(i), 0.f);
      }
    }
  }
}

// The film plays to its end on a first viewing (taps do nothing, even on the last slide; the
// title comes at 23 s) and is marked seen then; from the next ending on, a tap takes the player
// to the title at once and the 23 s call does not enter the title a second time.
TEST_F(StoryTest, EndingFilmIsSkippableOnlyOnceWatchedToTheEnd) {
  Enter(kHandOver, 1, 0);
  const double first = Now();
  Node* movie = Find("Layers/NovelLayer/EndingMovie");
  auto* film = movie->GetComponent<EndingMoviePlayer>();
  ASSERT_NE(film, nullptr);
  EXPECT_EQ(prefs->GetInt("ending_seen"), 0);
  EXPECT_FALSE(film->Skippable());
  Run(5);
  Tap(movie);
  Run(1);
  EXPECT_EQ(Layers().LayerNanme(), "NovelLayer") << "a first viewing is not cut short";
  EXPECT_TRUE(film->IsPlaying());
  RunUntil([&] { return !film->IsPlaying(); }, 20.0);
  EXPECT_NEAR(Now() - first, film->TotalTime(), 2.5 / 60);
  Tap(movie);  // the last slide, still up until the end card
  EXPECT_EQ(Layers().LayerNanme(), "NovelLayer");
  EXPECT_FALSE(film->EndCardShown());
  EXPECT_EQ(prefs->GetInt("ending_seen"), 0);
  ASSERT_TRUE(RunUntil([&] { return film->EndCardShown(); }, 5.0));
  EXPECT_NEAR(Now() - first, 23.0, 0.02);
  EXPECT_EQ(prefs->GetInt("ending_seen"), 1) << "kept once the ending ran its course";
  // The card takes no tap while it comes up: the impatient tap does not pass it unread.
  Tap(movie);
  EXPECT_EQ(stubs["TopLayer"]->entries, 1);
  Run(EndingMoviePlayer::kCardFade);
  Tap(movie);
  EXPECT_EQ(Layers().LayerNanme(), "TopLayer");
  const int titleEntries = stubs["TopLayer"]->entries;
  EXPECT_EQ(titleEntries, 2);

  // The next time the story ends, a tap leaves the film for the end card at once, and the
  // next the card for the title.
  Enter(kHandOver, 1, 0);
  const double second = Now();
  Run(2);
  EXPECT_TRUE(film->Skippable());
  EXPECT_FALSE(film->EndCardShown()) << "a new ending starts without the last one's card";
  const double skip = Tap(movie);
  EXPECT_TRUE(film->EndCardShown());
  EXPECT_NEAR(LastTime("end_card", "action", "show"), skip, 1e-3);
  EXPECT_EQ(Layers().LayerNanme(), "NovelLayer");
  Run(EndingMoviePlayer::kCardFade);
  Tap(movie);
  EXPECT_EQ(Layers().LayerNanme(), "TopLayer");
  EXPECT_EQ(stubs["TopLayer"]->entries, titleEntries + 1);
  EXPECT_LT(Now() - second, 3.0);
  Run(23);
  EXPECT_EQ(stubs["TopLayer"]->entries, titleEntries + 1) << "the film's own call stays quiet";
  EXPECT_EQ(Count("end_card", "action", "show"), 2);
}

// Space during the closing film is the film's: the story hidden under it stays where the end
// put it, and once the film has been seen Space leaves it as a tap does.
TEST_F(StoryTest, SpaceDuringTheClosingFilmNeverMovesTheStoryUnderIt) {
  auto press = [&](Key key) {
    scene->GetInput().KeyDown(key);
    Step();
    scene->GetInput().KeyUp(key);
    Step();
  };
  Enter(kHandOver, 1, 0);
  Run(2);
  for (int i = 0; i < 8; ++i) {
    press(i % 2 ? Key::Enter : Key::Space);
    Run(0.5);
  }
  EXPECT_EQ(Layers().LayerNanme(), "NovelLayer");
  EXPECT_EQ(Record<StoryPlace>(GM()).CurrentSection, 0);
  EXPECT_EQ(Record<StoryPlace>(GM()).CurrentTalk, 0);
  EXPECT_EQ(prefs->GetString("LAST_PLAYED_CHAPTER_AND_SECTION"), "0_0");

  prefs->SetInt("ending_seen", 1);
  const int titleEntries = stubs["TopLayer"]->entries;
  Enter(kHandOver, 1, 0);
  Run(1);
  auto* film = Find("Layers/NovelLayer/EndingMovie")->GetComponent<EndingMoviePlayer>();
  press(Key::Space);  // the credits, to the end card
  EXPECT_TRUE(film->EndCardShown());
  EXPECT_EQ(Layers().LayerNanme(), "NovelLayer");
  Run(EndingMoviePlayer::kCardFade);
  press(Key::Enter);  // the end card, to the title
  EXPECT_EQ(Layers().LayerNanme(), "TopLayer");
  EXPECT_EQ(stubs["TopLayer"]->entries, titleEntries + 1);
  EXPECT_EQ(Record<StoryPlace>(GM()).CurrentTalk, 0);
}

TEST_F(StoryTest, ClearAndBadEndCoverThenSwitch) {
  Enter(kHandOver, 2, 0);
  const double loaded = Now();
  RunUntil([&] { return stubs["GoodClearLayer"]->entries > 0; }, 3.0);
  EXPECT_NEAR(Now() - loaded, 1.6, 0.02);
  // The talk itself is shown and logged under the cover.
  EXPECT_EQ(Record<StoryPlace>(GM()).LogData.size(), 1u);

  Enter(kHandOver, 3, 0);
  const double bad = Now();
  RunUntil([&] { return stubs["BadEndLayer"]->entries > 0; }, 3.0);
  EXPECT_NEAR(Now() - bad, 1.6, 0.02);
}

TEST_F(StoryTest, APositionPastTheEndIsPulledBack) {
  // CurrentSection equal to the section count comes back to the last section.
  Enter(kBasic, 2, 0);
  EXPECT_EQ(Record<StoryPlace>(GM()).CurrentSection, 1);
  EXPECT_EQ(TalkId(), 10);
  // A talk index past the end of its section lands on a talk that exists.
  Enter(kBasic, 0, 40);
  EXPECT_EQ(Record<StoryPlace>(GM()).CurrentSection, 0);
  EXPECT_EQ(TalkId(), 5);
}

TEST_F(StoryTest, AnEmptySectionIsSteppedOver) {
  LogCapture log;
  Enter(kMusic, 2, 1);  // the last talk before the empty section
  FinishTyping();
  novel->OnPointerNextBtn();
  // The empty section holds nothing to play: the story goes on at the next talk there is.
  EXPECT_EQ(Record<StoryPlace>(GM()).SelectedChapter, kLast);
  EXPECT_EQ(Record<StoryPlace>(GM()).CurrentSection, 0);
  EXPECT_EQ(Record<StoryPlace>(GM()).CurrentTalk, 0);
  EXPECT_EQ(ShownText(), "");
  EXPECT_TRUE(log.Contains("moved to"));
  // Entered there directly, the same.
  Enter(kMusic, 3, 0);
  EXPECT_EQ(Record<StoryPlace>(GM()).SelectedChapter, kLast);
  EXPECT_EQ(TalkId(), 1);
}

TEST_F(StoryTest, AChoiceAsTheFirstTalkOfItsSectionShowsNoPreviousLine) {
  LogCapture log;
  Enter(kChoices, 2, 0);
  EXPECT_EQ(TalkId(), 20);
  EXPECT_EQ(ShownText(), "");
  EXPECT_TRUE(log.Contains("has no talk before it"));
}

TEST_F(StoryTest, AnEmptyTextHidesTheWindowAndTheNextTapAdvances) {
  Enter(kBasic, 1, 1);
  FinishTyping();
  novel->OnPointerNextBtn();  // to talk 12, whose text is empty
  ASSERT_EQ(TalkId(), 12);
  Run(0.4);
  EXPECT_FALSE(Find("Layers/NovelLayer/ChatBox")->ActiveSelf());
  EXPECT_TRUE(Find("Layers/NovelLayer/ChatBox/NextImage")->ActiveSelf());
  EXPECT_FALSE(novel->IsTyping());
  novel->OnPointerNextBtn();
  EXPECT_EQ(Record<StoryPlace>(GM()).SelectedChapter, 1);  // advanced past the end of chapter 0
}

TEST_F(StoryTest, SettingsButtonOpensOnlyWhilePlaying) {
  Enter(kBasic, 0, 1);
  Run(0.4);
  novel->OnPointerBtnConfig();
  EXPECT_TRUE(UI().IsDialogOpen("ConfigDialog"));
  EXPECT_FALSE(Record<PlayGate>(GM()).isPlaying);
  novel->OnPointerBtnConfig();
  EXPECT_EQ(Count("se", "id", "kettei"), 2);
  EXPECT_EQ(Count("dialog_show", "name", "ConfigDialog"), 1);
}

}  // namespace
}  // namespace nz::test
