// Staging: the music rule, the name plate, and the timings of the screen effects.
#include "content/content_check.h"
#include "engine/scene.h"
#include "state/records.h"
#include "story/effects.h"
#include "story/mask_fade.h"
#include "content/speaker_name.h"
#include "story_fixture.h"

namespace nz::test {
namespace {

// Loads talk `talk` of the music chapter's section `section` directly (the rule reads only the
// talk, its section and the current music).
struct MusicRow {
  int section, talk;
  std::string before;  // CurrentBGM when the talk is loaded
  std::string after;   // CurrentBGM afterwards
  int plays;           // "bgm" events the load adds
  int stops;           // "bgm_stop" events the load adds
};

TEST_F(StoryTest, MusicRule) {
  const MusicRow rows[] = {
      {0, 0, "yakata", "stop", 0, 1},    // first talk of its section, empty: silence
      {0, 1, "stop", "yakata", 1, 1},    // a new name (".mp3" removed) starts it
      {0, 2, "yakata", "yakata", 0, 0},  // a later empty name keeps the music
      {0, 3, "yakata", "yakata", 0, 0},  // the same name does not restart it
      {0, 4, "yakata", "stop", 0, 1},    // "stop" always stops
      {0, 5, "stop", "suiri", 1, 1},    {0, 6, "suiri", "suiri", 0, 0},
      {1, 0, "suiri", "stop", 0, 1},  // first talk of the next section, empty
      {1, 1, "stop", "suiri", 1, 1},    {2, 0, "suiri", "stop", 0, 1},  // id 1 with "stop"
  };
  Enter(kMusic, 0, 0);
  for (const MusicRow& r : rows) {
    SCOPED_TRACE(testing::Message() << "section " << r.section << " talk " << r.talk);
    sound->CurrentBGM = r.before;
    int plays = static_cast<int>(scene->GetTrace().Events("bgm").size());
    int stops = static_cast<int>(scene->GetTrace().Events("bgm_stop").size());
    Record<StoryPlace>(GM()).CurrentSection = r.section;
    Record<StoryPlace>(GM()).CurrentTalk = r.talk;
    novel->SetStageData();
    EXPECT_EQ(sound->CurrentBGM, r.after);
    EXPECT_EQ(static_cast<int>(scene->GetTrace().Events("bgm").size()) - plays, r.plays);
    EXPECT_EQ(static_cast<int>(scene->GetTrace().Events("bgm_stop").size()) - stops, r.stops);
  }
  // The music asked for is traced by name even with no file behind it.
  Enter(kMusic, 0, 0);
  sound->CurrentBGM = "x";
  Record<StoryPlace>(GM()).CurrentTalk = 1;
  novel->SetStageData();
  EXPECT_EQ(scene->GetTrace().Events("bgm").back().value("name", ""), "yakata");
}

// A name longer than its plate is drawn smaller, then cut with an ellipsis; the next speaker
// is drawn at the plate's own size again.
TEST_F(StoryTest, ALongSpeakerNameIsFittedToItsPlate) {
  Enter(kBasic, 0, 0);
  auto* name = Find("Layers/NovelLayer/ChatBox/NameBoX/CharacterName")->GetComponent<Text>();
  const int own = name->fontSize;
  const float plate = Find("Layers/NovelLayer/ChatBox/NameBoX")->Size().x;
  struct Row {
    std::string speaker, shown;
    int size;
  } rows[] = {
      {HERO, HERO, own},
      {"桐生家の長女アヤネ様", "桐生家の長女アヤネ様", 27},  // ten full-width characters
      {"謎ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "謎ABCDEFGHIJKLMNOPQRST…", kMinNameFontSize},
      {"一二三四五六七八九十一二三四五六七八九十", "一二三四五六七八九十一二三…", kMinNameFontSize},
      {"白石 ミオ", "白石 ミオ", own},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.speaker);
    Talk talk;
    talk.Speaker = r.speaker;
    novel->SetSpeaker(talk);
    EXPECT_EQ(name->text, r.shown);
    EXPECT_EQ(name->fontSize, r.size);
    EXPECT_LE(NameWidth(name->text, name->fontSize), plate - kNamePlateMargin);
  }
}

TEST_F(StoryTest, NamePlateAndBackground) {
  Enter(kBasic, 0, 0);
  FinishTyping();
  novel->OnPointerNextBtn();  // the protagonist, with a character
  auto* plate = Find("Layers/NovelLayer/ChatBox/NameBoX")->GetComponent<Image>();
  ASSERT_NE(plate->sprite, nullptr);
  EXPECT_EQ(plate->sprite->path, "ui/namebox_main");
  EXPECT_EQ(Find("Layers/NovelLayer/ChatBox/NameBoX/CharacterName")->GetComponent<Text>()->text,
            HERO);
  EXPECT_TRUE(Find("Layers/NovelLayer/CharacterImage")->ActiveSelf());
  auto* stage = Find("Layers/NovelLayer/StageImage")->GetComponent<Image>();
  ASSERT_NE(stage->sprite, nullptr);
  EXPECT_EQ(stage->sprite->path, "illust/stage/bg_hall");  // kept from the talk before

  FinishTyping();
  novel->OnPointerNextBtn();  // another speaker, no character
  EXPECT_EQ(plate->sprite->path, "ui/namebox_sub");
  EXPECT_FALSE(Find("Layers/NovelLayer/CharacterImage")->ActiveSelf());

  Enter(kBasic, 0, 0);  // narration
  EXPECT_FALSE(Find("Layers/NovelLayer/ChatBox/NameBoX")->ActiveSelf());
  EXPECT_TRUE(Find("Layers/NovelLayer/ChatBox")->ActiveSelf());
}

TEST_F(StoryTest, KakudaiAdvancesByItselfAfter2Point75SecondsAndIgnoresTaps) {
  Enter(kEffects, 0, 1);
  const double loaded = Now();
  Node* big = Find("Layers/NovelLayer/KakudaiImage");
  EXPECT_TRUE(big->ActiveSelf());
  EXPECT_TRUE(novel->IsAction());
  // Chapter 1 is not in the speed table: the drift keeps the scene's speeds.
  Vec2 start = big->LocalPosition();
  EXPECT_NEAR(start.x, -100, 0.01);
  EXPECT_NEAR(start.y, -150, 0.01);
  Run(1.0);
  for (int i = 0; i < 5; ++i) {
    novel->OnPointerNextBtn();
    Step();
  }
  EXPECT_EQ(TalkId(), 2);
  EXPECT_GT(big->LocalPosition().x, start.x);  // drifting
  RunUntil([&] { return TalkId() != 2; }, 3.0);
  EXPECT_NEAR(Now() - loaded, 2.75, 0.02);
  EXPECT_EQ(TalkId(), 3);
  EXPECT_FALSE(big->ActiveSelf());
  EXPECT_FALSE(novel->IsAction());
}

TEST_F(StoryTest, KakudaiSpeedsByChapter) {
  // The table's chapters (0, 3, 13, 19) set the drift; chapter 0 drifts y 2.5.
  Enter(kBasic, 0, 0);
  auto* drift = Find("Layers/NovelLayer/KakudaiImage")->GetComponent<BackgroundAnimation>();
  ASSERT_NE(drift, nullptr);
  EXPECT_FLOAT_EQ(drift->yVal, 5.f);
  const_cast<Talk&>(novel->CurrentTalkData()).Move = "kakudai";
  novel->CheckActionEffect();
  EXPECT_FLOAT_EQ(drift->xVal, 5.f);
  EXPECT_FLOAT_EQ(drift->yVal, 2.5f);
}

TEST_F(StoryTest, KakudaiDriftOfEveryChapterInTheTable) {
  // Units per second the enlarged background drifts, by chapter; others keep the scene's 5 and 5.
  const struct {
    int chapter;
    float x, y;
  } rows[] = {{0, 5, 2.5f}, {3, 5, 3}, {13, 5, 1.5f}, {19, 5, 8}, {1, 5, 5}, {12, 5, 5}, {14, 5, 5}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "chapter " << r.chapter);
    Enter(kBasic, 0, 0);  // a talk of its own each time: the effect's 2.75 s start afresh
    Node* big = Find("Layers/NovelLayer/KakudaiImage");
    auto* drift = big->GetComponent<BackgroundAnimation>();
    ASSERT_NE(drift, nullptr);
    drift->xVal = 5;  // the scene's speeds, as a fresh screen has them
    drift->yVal = 5;
    Record<StoryPlace>(GM()).SelectedChapter = r.chapter;
    const_cast<Talk&>(novel->CurrentTalkData()).Move = "kakudai";
    novel->CheckActionEffect();
    EXPECT_FLOAT_EQ(drift->xVal, r.x);
    EXPECT_FLOAT_EQ(drift->yVal, r.y);
    // And it moves so on screen: one second, from where the effect placed it.
    const Vec2 from = big->LocalToCanvas().Apply({0, 0});
    Run(1.0);
    const Vec2 to = big->LocalToCanvas().Apply({0, 0});
    EXPECT_NEAR(to.x - from.x, r.x, 0.01);
    EXPECT_NEAR(to.y - from.y, r.y, 0.01);
  }
}

TEST_F(StoryTest, KyotyoPopsInWithBouncesAndAdvancesByItselfAfter0Point52Seconds) {
  Enter(kEffects, 3, 0);
  ASSERT_EQ(TalkId(), 50);
  Node* stage = Find("Layers/NovelLayer/StageImage");
  EXPECT_TRUE(novel->IsAction());
  // Frame by frame from the load: 0.52 s is 31.2 frames, so the 32nd frame moves on.
  const int due = static_cast<int>(std::ceil(0.52 * 60));
  ASSERT_EQ(due, 32);
  float largest = 0;
  for (int f = 1; f < due; ++f) {
    Step();
    largest = std::max(largest, stage->localScale().x);
    if (f == 12) {
      novel->OnPointerNextBtn();  // taps are ignored while it pops in
      Step();
      ++f;
    }
    ASSERT_EQ(TalkId(), 50) << "moved on early, at frame " << f;
  }
  EXPECT_NEAR(largest, 1.5f, 0.01f) << "it pops in from 1.5 times its size";
  EXPECT_NEAR(stage->localScale().x, 1.17f, 0.001f) << "resting before it moves on";
  Step();
  EXPECT_EQ(TalkId(), 51) << "moved on at frame " << due;
  EXPECT_FALSE(novel->IsAction());
  Run(1.0);
  EXPECT_EQ(TalkId(), 51) << "once only";
}

TEST_F(StoryTest, YoruIsReleasedAndAdvancedByOneTapAfterTyping) {
  Enter(kEffects, 0, 3);
  const double loaded = Now();
  Node* stage = Find("Layers/NovelLayer/StageImage");
  EXPECT_TRUE(novel->OnYoru());
  Run(0.5);
  novel->OnPointerNextBtn();  // still in the close-up: ignored
  EXPECT_TRUE(novel->IsAction());
  EXPECT_NEAR(stage->localScale().x, 2.2f, 0.11f);
  RunUntil([&] { return !novel->IsAction(); }, 1.0);
  EXPECT_NEAR(Now() - loaded, 0.76, 0.02);
  EXPECT_NEAR(stage->LocalPosition().x, -300, 0.5);
  EXPECT_NEAR(stage->localScale().x, 2.1f, 0.001f);
  // The line has been typed out meanwhile: one tap releases the close-up and advances.
  EXPECT_FALSE(novel->IsTyping());
  novel->OnPointerNextBtn();
  EXPECT_EQ(TalkId(), 5);
  Run(0.35);
  EXPECT_FALSE(novel->OnYoru());
  EXPECT_NEAR(stage->localScale().x, 1.17f, 0.001f);
  EXPECT_NEAR(stage->LocalPosition().x, 0, 0.01);
  EXPECT_NEAR(stage->LocalPosition().y, -5, 0.01);
}

TEST_F(StoryTest, ShakePlaysItsSoundEffectOnceAfterAQuarterSecond) {
  Enter(kEffects, 0, 5);
  const double loaded = Now();
  RunUntil([&] { return Count("se", "id", "se_thunder") > 0; }, 1.0);
  EXPECT_NEAR(Now() - loaded, 0.25, 0.02);
  Node* white = Find("Layers/NovelLayer/white");
  Run(0.1);
  EXPECT_TRUE(white->ActiveSelf());  // the blinks, from 0.275 s
  Run(1.0);
  EXPECT_EQ(Count("se", "id", "se_thunder"), 1);
  EXPECT_FALSE(white->ActiveSelf());
  EXPECT_FALSE(novel->IsAction());  // the shake does not block taps
  // Leaving the talk stops its effect by name.
  novel->OnPointerNextBtn();
  Step();
  novel->OnPointerNextBtn();
  EXPECT_EQ(Count("se_stop", "id", "se_thunder"), 1);
}

TEST_F(StoryTest, ATalkLeftWithinAQuarterSecondDoesNotPlayTheNextTalksSound) {
  // Talk 5 is left 0.1 s after loading (an effect advancing, then a tap): its pending sound call
  // must not play the shake talk's effect a second time.
  Enter(kEffects, 0, 4);
  Run(0.1);
  novel->GoToNextTalk();
  ASSERT_EQ(TalkId(), 6);
  const double loaded = Now();
  RunUntil([&] { return Count("se", "id", "se_thunder") > 0; }, 1.0);
  EXPECT_NEAR(Now() - loaded, 0.25, 0.02);
  Run(1.0);
  EXPECT_EQ(Count("se", "id", "se_thunder"), 1);
}

TEST_F(StoryTest, ATalkLeftEarlyDoesNotStartTypingTheNextOneBeforeItsTime) {
  // The typing call of talk 5, left after 0.1 s, comes due 0.25 s into talk 6: it must not
  // start talk 6's line early (talk 6's own call would then type it over again).
  Enter(kEffects, 0, 4);
  Run(0.1);
  novel->GoToNextTalk();
  ASSERT_EQ(TalkId(), 6);
  Run(0.3);
  EXPECT_EQ(ShownText(), "");
  Run(0.1);
  EXPECT_NE(ShownText(), "");
}

TEST_F(StoryTest, SoundEffectsComeAQuarterSecondAfterLoadingWithoutExtension) {
  Enter(kBasic, 0, 0);
  Run(0.2);
  EXPECT_EQ(Count("se", "id", "se_rain"), 0);
  Run(0.1);
  EXPECT_EQ(Count("se", "id", "se_rain"), 1);
}

TEST_F(StoryTest, NoimageAdvancesAfterOneSecond) {
  Enter(kEffects, 0, 7);
  const double loaded = Now();
  RunUntil([&] { return TalkId() != 8; }, 2.0);
  EXPECT_NEAR(Now() - loaded, 1.0, 0.02);
}

TEST_F(StoryTest, ChequersboardCoversAndUncoversInThreeSeconds) {
  Enter(kEffects, 0, 8);
  const double loaded = Now();
  Node* cover = Find("Layers/NovelLayer/FadeMask/FadeImage");
  auto* fade = Find("Layers/NovelLayer/FadeMask")->GetComponent<MaskFade>();
  auto* group = Find("Layers/NovelLayer/FadeMask")->GetComponent<CanvasGroup>();
  ASSERT_NE(fade, nullptr);
  EXPECT_TRUE(cover->ActiveSelf());
  EXPECT_FALSE(group->blocksRaycasts);
  // The overlay takes the second colour when covered (the main-colour flag starts cleared),
  // then the first when uncovered.
  ASSERT_FALSE(novel->IsMainColor());
  Run(1.5 + 1.0 / 60);
  EXPECT_GT(fade->Range(), 0.95f);
  EXPECT_EQ(cover->GetComponent<Graphic>()->color, novel->color2nd);
  EXPECT_TRUE(novel->IsMainColor());
  EXPECT_GT(MaskFade::CoveredFraction(*cover->GetComponent<Mesh>(), cover->LocalRect()), 0.95f);
  RunUntil([&] { return !novel->IsAction(); }, 2.0);
  EXPECT_NEAR(Now() - loaded, 3.0, 0.03);
  EXPECT_FALSE(cover->ActiveSelf());
  EXPECT_TRUE(group->blocksRaycasts);
  EXPECT_FLOAT_EQ(fade->Range(), 0.f);
  EXPECT_EQ(cover->GetComponent<Graphic>()->color, novel->color1st);
  EXPECT_FALSE(novel->IsMainColor());
}

TEST_F(StoryTest, EyeopenOpensInOneAndAHalfSeconds) {
  Enter(kEffects, 0, 9);
  const double loaded = Now();
  auto* eyes = Find("Layers/NovelLayer/EyesMask")->GetComponent<MaskFade>();
  EXPECT_FLOAT_EQ(eyes->Range(), 1.f);
  Run(0.75);
  EXPECT_NEAR(eyes->Range(), 0.5f, 0.03f);
  RunUntil([&] { return !novel->IsAction(); }, 2.0);
  EXPECT_NEAR(Now() - loaded, 1.5, 0.03);
}

TEST_F(StoryTest, FadeinStartsTheCharacterTransparent) {
  Enter(kEffects, 0, 10);
  auto* ch = Find("Layers/NovelLayer/CharacterImage")->GetComponent<Image>();
  Step();
  // From 0 (one frame of in-expo toward 255 is a quarter of opacity), not from opaque.
  EXPECT_LT(ch->color.ClampedAlpha(), 0.5f);
  Run(0.5);
  // Toward 255 with in-expo: opaque well before the end of its 1.5 s.
  EXPECT_GE(ch->color.ClampedAlpha(), 1.f);
}

TEST_F(StoryTest, TypingNeverSplitsACharacter) {
  Enter(kEffects, 0, 10);  // "𠮷野家で😀": two characters outside the 16-bit range
  Run(0.35);
  std::vector<std::string> seen;
  for (int i = 0; i < 10 && novel->IsTyping(); ++i) {
    seen.push_back(ShownText());
    Step();
  }
  ASSERT_FALSE(seen.empty());
  for (auto& s : seen) {
    // Every prefix shown is whole UTF-8.
    size_t p = 0;
    while (p < s.size()) {
      size_t e = NextCharEnd(s, p);
      ASSERT_GT(e, p);
      ASSERT_LE(e, s.size());
      if (static_cast<unsigned char>(s[p]) >= 0x80) {
        ASSERT_GE(e - p, 2u) << "split in " << s;
      }
      p = e;
    }
  }
  EXPECT_EQ(ShownText(), "𠮷野家で😀");
}

TEST(StoryText, CharactersAndLengths) {
  EXPECT_EQ(Utf16Length("abc"), 3u);
  EXPECT_EQ(Utf16Length("あい"), 2u);
  EXPECT_EQ(Utf16Length("😀"), 2u);
  EXPECT_EQ(NextCharEnd("😀a", 0), 4u);
  // A broken sequence counts byte by byte and never reads past the end.
  std::string broken = "\xE3\x81";
  EXPECT_EQ(NextCharEnd(broken, 0), 1u);
  EXPECT_EQ(RemoveAll("a.png.png", ".png"), "a");
  EXPECT_EQ(RemoveAll("bgm.mp3x.mp3", ".mp3"), "bgmx");
}

}  // namespace
}  // namespace nz::test
