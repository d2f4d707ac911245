// The ending screens: how the story hands over to them, the entry sound and music, the logo
// wipe, and where the next button takes the story (the next talk with its wraps after a good
// clear, the jump target after a bad end).
#include "ending_fixture.h"
#include "engine/scene.h"
#include "state/records.h"

namespace nz::test {
namespace {

TEST_F(EndingTest, AClearTalkShowsTheGoodClearWithTheMusicPlaying) {
  Enter(kHandOver, 0, 0);  // talk 1 starts "suiri"
  ASSERT_EQ(sound->CurrentBGM, "suiri");
  Record<StoryPlace>(GM()).CurrentSection = 2;
  Record<StoryPlace>(GM()).CurrentTalk = 0;
  Layers().PreInitialize("NovelLayer");
  Layers().SetLayer("NovelLayer");
  ASSERT_TRUE(RunUntil([&] { return Layers().LayerNanme() == "GoodClearLayer"; }, 3.0));
  EXPECT_EQ(Count("se", "id", "result_clear3"), 1);
  EXPECT_EQ(Count("bgm_pause", "name", "suiri"), 0);
  EXPECT_FALSE(sound->MusicPaused());
  EXPECT_EQ(Errors(), 0);
}

// The caption under the logo is the clear talk's own words, so a chapter's end does not claim
// the case is solved; a clear talk without words shows the layout's caption (事件解決).
TEST_F(EndingTest, TheCaptionReadsTheClearTalk) {
  struct Case {
    int chapter, section, talk;
    const char* caption;
  };
  for (const Case& c : {Case{kHandOver, 2, 0, "よくやった"}, Case{kBasic, 1, 2, "事件解決"},
                        Case{kHandOver, 4, 0, "解決"}, Case{kBasic, 1, 2, "事件解決"}}) {
    Enter(c.chapter, c.section, c.talk);
    ASSERT_TRUE(RunUntil([&] { return Layers().LayerNanme() == "GoodClearLayer"; }, 3.0))
        << c.caption;
    Node* n = Find("Layers/GoodClearLayer/caption");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->GetComponent<Text>()->text, c.caption);
  }
}

TEST_F(EndingTest, TheLogoWipesInOverItsFrames) {
  struct Case {
    const char* layer;
    int chapter, section;
    int frames, divisor;
    float last;
  };
  for (const Case& c : {Case{"GoodClearLayer", kHandOver, 2, 120, 120, 1.f},
                        Case{"BadEndLayer", kHandOver, 3, 270, 300, 0.9f}}) {
    SCOPED_TRACE(c.layer);
    ASSERT_TRUE(ReachEnding(c.chapter, c.section, 0, c.layer));
    auto* layer = static_cast<EndingLayerBase*>(Layers().GetLayer(c.layer));
    Node* logo = Find(std::string("Layers/") + c.layer + "/logo");
    ASSERT_NE(logo, nullptr);
    auto* img = logo->GetComponent<Image>();
    // Hidden for the first 0.1 s, then drawn from its first step, one step more each frame.
    const double entered = Now();
    EXPECT_FALSE(logo->ActiveSelf());
    RunUntil([&] { return logo->ActiveSelf(); }, 0.2);
    ASSERT_TRUE(logo->ActiveSelf());
    EXPECT_NEAR(Now() - entered, 0.1, 1.0 / 60 + 1e-6);
    EXPECT_EQ(img->type, Image::Type::Filled);
    const float step = 1.f / c.divisor;
    // The frame that showed the logo drew step 1; the next step is set at that frame's end.
    EXPECT_NEAR(layer->FadeThreshold(), 2 * step, 1e-6);
    int drawn = 1;
    float prev = layer->FadeThreshold();
    while (layer->IsWiping() && drawn < c.frames + 5) {
      Step();
      ++drawn;
      if (layer->IsWiping() || layer->FadeThreshold() != prev) {
        EXPECT_NEAR(layer->FadeThreshold() - prev, step, 1e-5) << "frame " << drawn;
      }
      prev = layer->FadeThreshold();
    }
    EXPECT_EQ(drawn, c.frames);  // the last step is drawn on the wipe's last frame
    EXPECT_NEAR(layer->FadeThreshold(), c.last, 1e-5);
    EXPECT_NEAR(img->fillAmount, c.last, 1e-5);
    Run(1.0);
    EXPECT_NEAR(layer->FadeThreshold(), c.last, 1e-6);
  }
}

TEST_F(EndingTest, NextAfterAGoodClearGoesOnAtTheFollowingTalk) {
  struct Case {
    int chapter, section, talk;
    int toChapter, toSection, toTalk, toId;
    int chapterLists;   // entries of the chapter list on the way
    const char* saved;  // the furthest point stored (earlier chapters leave it alone)
  } cases[] = {
      {kHandOver, 2, 0, kHandOver, 2, 1, 21, 0, "3_2"},  // the talk after it
      {kHandOver, 4, 0, kHandOver, 5, 0, 45, 0, "3_5"},  // a section's last talk: the next one
      {kBasic, 1, 2, kEffects, 0, 0, 1, 0, "3_5"},       // a chapter's last talk: the next one
      {kLast, 0, 1, kBasic, 0, 0, 1, 1, "3_5"},          // the story's last talk: the start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.chapter << "/" << c.section << "/" << c.talk);
    const int lists = stubs["StageSelectLayer"]->entries;
    ASSERT_TRUE(ReachEnding(c.chapter, c.section, c.talk, "GoodClearLayer"));
    Run(2.0);
    const int kettei = Count("se", "id", "kettei");
    Tap(Find("Layers/GoodClearLayer/btn_next"));
    EXPECT_EQ(Count("se", "id", "kettei"), kettei + 1);
    EXPECT_EQ(Layers().LayerNanme(), "NovelLayer");
    EXPECT_EQ(Record<StoryPlace>(GM()).SelectedChapter, c.toChapter);
    EXPECT_EQ(Record<StoryPlace>(GM()).CurrentSection, c.toSection);
    EXPECT_EQ(Record<StoryPlace>(GM()).CurrentTalk, c.toTalk);
    EXPECT_EQ(TalkId(), c.toId);
    EXPECT_EQ(stubs["StageSelectLayer"]->entries - lists, c.chapterLists);
    EXPECT_EQ(Record<StoryPlace>(GM()).LastPlayedTalk, c.toTalk);
    EXPECT_EQ(prefs->GetString("LAST_PLAYED_CHAPTER_AND_SECTION"), c.saved);
  }
  EXPECT_EQ(Errors(), 0);
}

TEST_F(EndingTest, TheStoryGoesOnFromTheTalkAfterTheClear) {
  ASSERT_TRUE(ReachEnding(kHandOver, 2, 0, "GoodClearLayer"));
  Run(2.0);
  Tap(Find("Layers/GoodClearLayer/btn_next"));
  ASSERT_EQ(TalkId(), 21);
  // A fresh entry: the new talk is typed and taps move on from it.
  Run(0.36);
  EXPECT_TRUE(novel->IsTyping());
  Run(2.0);
  EXPECT_EQ(ShownText(), "その後");
  Tap(Find("Layers/NovelLayer/NextButton"));
  EXPECT_EQ(TalkId(), 30);
}

TEST_F(EndingTest, ABadEndPausesTheMusicAndNextGoesToItsJump) {
  ASSERT_TRUE(ReachEnding(kHandOver, 3, 0, "BadEndLayer"));
  ASSERT_EQ(sound->CurrentBGM, "suiri");
  EXPECT_EQ(Count("bgm_pause", "name", "suiri"), 1);
  EXPECT_TRUE(sound->MusicPaused());
  EXPECT_EQ(Count("se", "id", "result_miss3"), 1);
  EXPECT_EQ(bad->CurrentTalkData().TalkId, 30);
  const std::string saved = prefs->GetString("LAST_PLAYED_CHAPTER_AND_SECTION");
  Run(2.0);
  Tap(Find("Layers/BadEndLayer/btn_next"));
  EXPECT_EQ(Layers().LayerNanme(), "NovelLayer");
  EXPECT_EQ(Record<StoryPlace>(GM()).SelectedChapter, kHandOver);
  EXPECT_EQ(Record<StoryPlace>(GM()).CurrentSection, 0);
  EXPECT_EQ(Record<StoryPlace>(GM()).CurrentTalk, 0);
  EXPECT_EQ(TalkId(), 1);
  EXPECT_FALSE(sound->MusicPaused());
  EXPECT_EQ(Count("bgm_resume", "name", "suiri"), 1);
  // The position is not saved by the bad end.
  EXPECT_EQ(prefs->GetString("LAST_PLAYED_CHAPTER_AND_SECTION"), saved);
  EXPECT_EQ(Errors(), 0);
}

TEST_F(EndingTest, ABadEndJumpingNowhereShowsTheBadEndAgain) {
  ASSERT_TRUE(ReachEnding(kHandOver, 6, 0, "BadEndLayer"));
  Run(2.0);
  Tap(Find("Layers/BadEndLayer/btn_next"));
  EXPECT_EQ(Record<StoryPlace>(GM()).CurrentSection, 6);
  EXPECT_EQ(TalkId(), 50);
  ASSERT_TRUE(RunUntil([&] { return Layers().LayerNanme() == "BadEndLayer"; }, 3.0));
  EXPECT_EQ(Count("se", "id", "result_miss3"), 2);
}

TEST_F(EndingTest, LeavingWithinTheLogoDelayStartsNoWipeOnTheHiddenScreen) {
  ASSERT_TRUE(ReachEnding(kHandOver, 2, 0, "GoodClearLayer"));
  Tap(Find("Layers/GoodClearLayer/btn_next"));  // two frames in, before the logo's 0.1 s
  ASSERT_EQ(Layers().LayerNanme(), "NovelLayer");
  Run(0.3);
  EXPECT_FALSE(good->IsWiping());
  EXPECT_FALSE(Find("Layers/GoodClearLayer/logo")->ActiveSelf());
  EXPECT_EQ(Errors(), 0);
}

}  // namespace
}  // namespace nz::test

namespace nz::test {
namespace {

// The story's cover is still lifting when the ending screen comes up; a player who presses
// next at once must still be able to tap through the story afterwards.
TEST_F(EndingTest, PressingNextAtOnceLeavesTheStoryPlayable) {
  ASSERT_TRUE(ReachEnding(kHandOver, 2, 0, "GoodClearLayer"));
  Run(0.3);
  Tap(Find("Layers/GoodClearLayer/btn_next"));
  ASSERT_EQ(TalkId(), 21);
  Run(3.0);
  Tap(Find("Layers/NovelLayer/NextButton"));
  EXPECT_EQ(TalkId(), 30);
}

}  // namespace
}  // namespace nz::test
