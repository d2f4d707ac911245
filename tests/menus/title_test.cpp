// The title screen: when the start button appears, what a press does before and after the
// content has arrived, the loading indicator, the music switch and the opening of each launch.
#include <gtest/gtest.h>

#include "content/kept_story.h"
#include "engine/files.h"
#include "engine/scene.h"
#include "engine/sound.h"
#include "menus/opening_layer.h"
#include "menus/top_layer.h"
#include "menus_fixture.h"
#include "state/pref_keys.h"
#include "state/records.h"

namespace nz::test {
namespace {

constexpr double kFrame = 1.0 / 60.0;

TopLayer* Title(MenuScene& m) {
  Node* n = m.Find("Layers/TopLayer");
  return n ? n->GetComponent<TopLayer>() : nullptr;
}

// The title without its opening (as on a later entry), so its buttons can be pressed at once.
bool WaitForTitleWithoutOpening(MenuScene& m) {
  if (!m.WaitForTitle()) return false;
  Record<Progress>(m.GM()).IsFirstOpen = false;
  return true;
}

// The sample kept in the data folder as an earlier launch left it, for a story URL that does
// not answer.
void KeepSample(MenuScene& m, const std::string& etag) {
  auto sample = ReadFile(SourceDir() + "/content/nazotoki.json");
  ASSERT_TRUE(sample.has_value());
  ASSERT_TRUE(SaveKeptStory(m.dataDir, {kNoContentUrl, etag, "", 1, *sample}));
}

TEST(TitleScreen, StartButtonAppearsThreeSecondsAfterEntry) {
  MenuScene m(kNoContentUrl);
  ASSERT_TRUE(m.Start());
  ASSERT_TRUE(m.WaitForTitle());
  double entered = m.LayerEnteredAt("TopLayer");
  Node* start = m.Find("Layers/TopLayer/btn_start");
  ASSERT_NE(start, nullptr);
  EXPECT_FALSE(start->ActiveSelf());
  m.RunTo(entered + 3.0 - 2 * kFrame);
  EXPECT_FALSE(start->ActiveSelf()) << "shown early at " << m.Now() - entered;
  m.RunTo(entered + 3.0 + 2 * kFrame);
  EXPECT_TRUE(start->ActiveSelf());
  // The title music starts with it.
  EXPECT_EQ(m.S().FindComponent<SoundManager>()->CurrentBGM, "top");
}

TEST(TitleScreen, AnimationEndsWithTheCastAndLogoInPlace) {
  MenuScene m(kNoContentUrl);
  ASSERT_TRUE(m.Start());
  ASSERT_TRUE(WaitForTitleWithoutOpening(m));
  TopLayer* top = Title(m);
  m.RunTo(m.LayerEnteredAt("TopLayer") + 0.15);
  for (Image* img :
       {top->_rightCharacterImage, top->_leftCharacterImage, top->_centerCharacterImage,
        top->_backCharactersImage, top->_titleImage, top->_whiteImage, top->_startButtonImage}) {
    ASSERT_NE(img, nullptr);
    EXPECT_FALSE(img->GetNode()->ActiveSelf()) << img->GetNode()->Name() << " hidden at first";
  }
  m.RunTo(m.LayerEnteredAt("TopLayer") + 3.2);
  EXPECT_NEAR(top->_rightCharacterImage->GetNode()->LocalPosition().x, 110.f, 0.01f);
  EXPECT_NEAR(top->_leftCharacterImage->GetNode()->LocalPosition().x, -170.f, 0.01f);
  EXPECT_NEAR(top->_centerCharacterImage->GetNode()->LocalPosition().y, -95.f, 0.01f);
  EXPECT_NEAR(top->_backCharactersImage->GetNode()->LocalPosition().y, 0.f, 0.01f);
  EXPECT_NEAR(top->_titleImage->GetNode()->LocalPosition().y, -55.f, 0.01f);
  for (Image* img : {top->_rightCharacterImage, top->_leftCharacterImage,
                     top->_centerCharacterImage, top->_backCharactersImage, top->_titleImage}) {
    EXPECT_TRUE(img->GetNode()->ActiveSelf());
    EXPECT_GE(img->Alpha(), 1.f) << img->GetNode()->Name() << " fully shown";
  }
  EXPECT_FALSE(top->_whiteImage->GetNode()->ActiveSelf()) << "the flash is over";
  EXPECT_EQ(m.CountEvents("se", "id", "top_anime"), 1);
  // The flash and its sound come 2 s into the animation, to the frame.
  EXPECT_NEAR(m.LastTime("se", "id", "top_anime") - m.LayerEnteredAt("TopLayer"), 2.0, kFrame / 2);
}

// A tap while the cast and logo come in puts everything in place at once, start button included,
// and the next tap on it starts as usual.
TEST(TitleScreen, ATapDuringTheEntranceCompletesIt) {
  MenuScene m(SampleContentUrl());
  ASSERT_TRUE(m.Start());
  ASSERT_TRUE(WaitForTitleWithoutOpening(m));
  ASSERT_TRUE(m.WaitForContent(6.0));
  m.Layers().SetLayer("StageSelectLayer");
  m.Step();
  m.Layers().SetLayer("TopLayer");
  TopLayer* top = Title(m);
  const double entered = m.LayerEnteredAt("TopLayer");
  m.RunTo(entered + 0.5);
  ASSERT_TRUE(top->EntranceRunning());
  m.Tap(m.Find("Layers/TopLayer/bg"));
  EXPECT_FALSE(top->EntranceRunning());
  EXPECT_TRUE(top->_startButtonImage->GetNode()->ActiveSelf());
  EXPECT_NEAR(top->_rightCharacterImage->GetNode()->LocalPosition().x, 110.f, 0.01f);
  EXPECT_NEAR(top->_titleImage->GetNode()->LocalPosition().y, -55.f, 0.01f);
  for (Image* img : {top->_rightCharacterImage, top->_leftCharacterImage,
                     top->_centerCharacterImage, top->_backCharactersImage, top->_titleImage})
    EXPECT_GE(img->Alpha(), 1.f) << img->GetNode()->Name();
  EXPECT_FALSE(top->_whiteImage->GetNode()->ActiveSelf());
  EXPECT_LT(m.Now() - entered, 0.6);
  m.Tap(m.Find("Layers/TopLayer/btn_start"));
  EXPECT_TRUE(m.RunUntil([&] { return m.LayerEnteredAt("NovelLayer") >= 0; }, 2.0));
}

// The first title of a launch finished by a tap and started at once: the story comes 1.05 s
// after the press, and the prologue, due 1.5 s after the title appeared, does not flash over
// the way in, nor wait for a later title.
TEST(Opening, NotShownOverAStartPressedBeforeIt) {
  MenuScene m(SampleContentUrl());
  ASSERT_TRUE(m.Start());
  // The content first, waited for frame by frame, so it is seen at the first poll whatever the
  // machine's speed and the title is still coming in when it is tapped.
  ASSERT_TRUE(m.WaitForContent());
  ASSERT_TRUE(m.WaitForTitle());
  TopLayer* top = Title(m);
  const double entered = m.LayerEnteredAt("TopLayer");
  ASSERT_LT(m.Now(), entered + 0.5);
  m.RunTo(entered + 0.5);
  m.Tap(m.Find("Layers/TopLayer/bg"));
  EXPECT_FALSE(top->EntranceRunning());
  const double pressed = m.Tap(m.Find("Layers/TopLayer/btn_start"));
  EXPECT_EQ(m.CountEvents("se", "id", "top_start"), 1);
  m.RunTo(entered + 1.5 + 2 * kFrame);
  EXPECT_EQ(top->OpeningNode(), nullptr) << "the prologue came over the start";
  ASSERT_TRUE(m.RunUntil([&] { return m.LayerEnteredAt("NovelLayer") >= 0; }, 2.0));
  EXPECT_NEAR(m.LayerEnteredAt("NovelLayer") - pressed, 1.05, 1.5 * kFrame);
  EXPECT_FALSE(Record<Progress>(m.GM()).IsFirstOpen);
  m.Layers().SetLayer("TopLayer");
  m.RunTo(m.Now() + 2.0);
  EXPECT_EQ(top->OpeningNode(), nullptr) << "nor at the next title";
}

// The title left while it is still coming in (the writer's desk opens the story at once): its
// flash, its music and the prologue stay with it, and the next screen's music plays on.
TEST(TitleScreen, LeftDuringItsEntranceItsFlashAndMusicStayBehind) {
  MenuScene m(SampleContentUrl());
  ASSERT_TRUE(m.Start());
  ASSERT_TRUE(m.WaitForTitle());
  const double entered = m.LayerEnteredAt("TopLayer");
  m.RunTo(entered + 0.5);
  m.Layers().SetLayer("StageSelectLayer");
  m.RunTo(entered + 4.0);
  EXPECT_EQ(m.CountEvents("se", "id", "top_anime"), 0);
  EXPECT_EQ(m.CountEvents("bgm", "name", "top"), 0);
  EXPECT_EQ(Title(m)->OpeningNode(), nullptr);
  EXPECT_TRUE(Record<Progress>(m.GM()).IsFirstOpen) << "the prologue waits for a title in view";
  // Entered again, the title comes in whole.
  m.Layers().SetLayer("TopLayer");
  const double again = m.LayerEnteredAt("TopLayer");
  m.RunTo(again + 3.2);
  EXPECT_EQ(m.CountEvents("se", "id", "top_anime"), 1);
  EXPECT_EQ(m.CountEvents("bgm", "name", "top"), 1);
  EXPECT_TRUE(Title(m)->_startButtonImage->GetNode()->ActiveSelf());
}

TEST(TitleScreen, PressBeforeTheContentDoesNothingNotEvenASound) {
  MenuScene m(kNoContentUrl);
  ASSERT_TRUE(m.Start());
  ASSERT_TRUE(WaitForTitleWithoutOpening(m));
  double entered = m.LayerEnteredAt("TopLayer");
  m.RunTo(entered + 3.2);
  ASSERT_FALSE(Record<PlayGate>(m.GM()).LoadDone);
  Node* loading = Title(m)->LoadingIndicator();
  ASSERT_NE(loading, nullptr);
  EXPECT_TRUE(loading->ActiveInHierarchy()) << "the player is told the content is loading";

  double pressedAt = m.Now();
  m.Tap(m.Find("Layers/TopLayer/btn_start"));
  m.RunTo(m.Now() + 2.0);
  for (auto& e : m.S().GetTrace().Events("se"))
    EXPECT_LE(e.value("t", 0.0), pressedAt) << "sound after the press: " << e.dump();
  EXPECT_EQ(m.Layers().LayerNanme(), "TopLayer");
}

TEST(TitleScreen, PressAfterTheContentEntersTheStoryAtTheLastPlayedSection) {
  MenuScene m(SampleContentUrl());
  // A player who had reached chapter 2, section 3 (0-based 1_2) at its fifth talk.
  m.prefs->SetString(pref_key::LAST_PLAYED_CHAPTER_AND_SECTION, "1_2");
  ASSERT_TRUE(m.Start());
  ASSERT_TRUE(WaitForTitleWithoutOpening(m));
  ASSERT_TRUE(m.WaitForContent());
  double entered = m.LayerEnteredAt("TopLayer");
  m.RunTo(std::max(entered + 3.1, m.Now()));
  m.Step();
  EXPECT_FALSE(Title(m)->LoadingIndicator()->ActiveSelf()) << "hidden once the content is there";
  Record<StoryPlace>(m.GM()).CurrentTalk = 4;

  double releasedAt = m.Tap(m.Find("Layers/TopLayer/btn_start"));
  EXPECT_EQ(m.CountEvents("se", "id", "top_start", releasedAt - 2 * kFrame), 1);
  ASSERT_TRUE(m.RunUntil([&] { return m.LayerEnteredAt("NovelLayer") >= 0; }, 2.0));
  EXPECT_NEAR(m.LayerEnteredAt("NovelLayer") - releasedAt, 1.05, 1.5 * kFrame);
  EXPECT_EQ(Record<StoryPlace>(m.GM()).SelectedChapter, 1);
  EXPECT_EQ(Record<StoryPlace>(m.GM()).CurrentSection, 2);
  EXPECT_EQ(Record<StoryPlace>(m.GM()).CurrentTalk, 0);
}

TEST(TitleScreen, SecondPressDuringTheBlinkEntersTheStoryOnce) {
  MenuScene m(SampleContentUrl());
  ASSERT_TRUE(m.Start());
  ASSERT_TRUE(WaitForTitleWithoutOpening(m));
  ASSERT_TRUE(m.WaitForContent());
  m.RunTo(std::max(m.LayerEnteredAt("TopLayer") + 3.1, m.Now()));
  Node* start = m.Find("Layers/TopLayer/btn_start");
  double first = m.Tap(start);
  m.RunTo(first + 0.5);
  m.Tap(start);
  m.RunTo(first + 3.0);
  EXPECT_EQ(m.CountEvents("layer", "name", "NovelLayer"), 1);
  EXPECT_EQ(m.CountEvents("se", "id", "top_start"), 2);
}

TEST(TitleScreen, MusicSwitchStopsAndReplaysTheCurrentMusic) {
  MenuScene m(kNoContentUrl);
  ASSERT_TRUE(m.Start());
  ASSERT_TRUE(WaitForTitleWithoutOpening(m));
  m.RunTo(m.LayerEnteredAt("TopLayer") + 3.2);
  auto* sm = m.S().FindComponent<SoundManager>();
  ASSERT_EQ(sm->CurrentBGM, "top");
  Node* btn = m.Find("Layers/TopLayer/btn_music");
  auto* img = btn->GetComponent<Image>();

  double off = m.Tap(btn);
  EXPECT_FALSE(Record<Progress>(m.GM()).IsBGM);
  EXPECT_FALSE(sm->IsMusicOn());
  EXPECT_FALSE(sm->IsSoundEffectsOn());
  EXPECT_EQ(img->sprite, Title(m)->_bgmOff);
  EXPECT_EQ(m.CountEvents("bgm", "name", "top", off - 2 * kFrame), 0);

  double on = m.Tap(btn);
  EXPECT_TRUE(Record<Progress>(m.GM()).IsBGM);
  EXPECT_TRUE(sm->IsMusicOn());
  EXPECT_EQ(img->sprite, Title(m)->_bgmOn);
  EXPECT_EQ(m.CountEvents("bgm", "name", "top", on - 2 * kFrame), 1) << "replayed from its name";
  EXPECT_EQ(m.CountEvents("se", "id", "kettei", off - 2 * kFrame), 0) << "the switch is silent";
}

TEST(TitleScreen, PrivacyAndReviewButtonsOpenTheirAddresses) {
  MenuScene m(SampleContentUrl());
  ASSERT_TRUE(m.Start());
  ASSERT_TRUE(WaitForTitleWithoutOpening(m));
  ASSERT_TRUE(m.WaitForContent());
  m.Tap(m.Find("Layers/TopLayer/btn_i"));
  m.Tap(m.Find("Layers/TopLayer/btn_review"));
  auto urls = m.S().GetTrace().Events("url");
  ASSERT_EQ(urls.size(), 2u);
  EXPECT_EQ(urls[0].value("url", ""), "https://nazotoki.example.com/privacy.html");
  EXPECT_EQ(urls[1].value("url", ""), RemoteDataManager::GetStatus().ShareLink);
  EXPECT_EQ(m.CountEvents("se", "id", "kettei"), 2);
}

// The story kept from an earlier launch is played when the download brings none: the title says
// so for three seconds where the loading indicator stood, and the start button still answers.
TEST(TitleScreen, TheKeptStoryIsAnnouncedOnceAndOnlyWhenItIsPlayed) {
  struct Row {
    const char* what;
    bool kept;       // a copy of this URL's story is in the data directory
    bool reachable;  // the URL gives a story
    bool notice;
  };
  const Row rows[] = {
      {"offline with a copy", true, false, true},
      {"offline without one", false, false, false},
      {"a story arrives", false, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    MenuScene m(row.reachable ? SampleContentUrl() : kNoContentUrl);
    if (row.kept) {
      KeepSample(m, "\"e\"");
    }
    ASSERT_TRUE(m.Start());
    // The reply first, waited for frame by frame, so it is seen at the same poll however busy
    // the machine is (a copy is not put in play for want of an answer).
    const bool loaded = m.WaitForContent(row.reachable || row.kept ? 6.0 : 3.0);
    ASSERT_TRUE(WaitForTitleWithoutOpening(m));
    EXPECT_EQ(loaded, row.reachable || row.kept);
    m.Step();
    TopLayer* top = Title(m);
    if (!row.notice) {
      m.RunTo(m.Now() + 4.0);
      EXPECT_EQ(top->KeptNotice(), nullptr);
      EXPECT_EQ(m.CountEvents("notice", "text", RemoteDataManager::kKeptNotice), 0);
      continue;
    }
    // The story is in hand long before the title has come in: the notice waits for its end.
    const double entered = m.LayerEnteredAt("TopLayer");
    ASSERT_LT(m.Now(), entered + TopLayer::kStartShownAt);
    EXPECT_EQ(top->KeptNotice(), nullptr) << "not while the cast and the flash come in";
    m.RunTo(entered + TopLayer::kStartShownAt + 2 * kFrame);
    Node* notice = top->KeptNotice();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->ActiveInHierarchy());
    EXPECT_EQ(notice->Find("label")->GetComponent<Text>()->text, "前回の物語で遊んでいます");
    EXPECT_FALSE(top->LoadingIndicator()->ActiveSelf()) << "the notice takes the indicator's place";
    const double shown = m.LastTime("notice", "text", RemoteDataManager::kKeptNotice);
    ASSERT_GE(shown, 0);
    EXPECT_GE(shown, entered + TopLayer::kStartShownAt - kFrame / 2);
    EXPECT_FALSE(notice->GetComponent<Image>()->raycastTarget) << "it never takes a tap";
    m.RunTo(shown + 3.0 - kFrame);
    EXPECT_NE(top->KeptNotice(), nullptr) << "still up just before three seconds";
    m.RunTo(shown + 3.0 + kFrame);
    EXPECT_EQ(top->KeptNotice(), nullptr) << "gone after three seconds";
    // Back to the title later in the run: told once is enough.
    m.Layers().SetLayer("StageSelectLayer");
    m.Step();
    m.Layers().SetLayer("TopLayer");
    m.RunTo(m.Now() + 4.0);
    EXPECT_EQ(top->KeptNotice(), nullptr);
    EXPECT_EQ(m.CountEvents("notice", "text", RemoteDataManager::kKeptNotice), 1);
    EXPECT_EQ(m.CountEvents("dialog_show", "name", "OffLineDialog"), 0);
    // The kept story is played as any other: the start button enters it.
    Record<Progress>(m.GM()).IsFirstOpen = false;
    m.RunTo(m.LayerEnteredAt("TopLayer") + 3.1);
    m.Tap(m.Find("Layers/TopLayer/btn_start"));
    EXPECT_TRUE(m.RunUntil([&] { return m.LayerEnteredAt("NovelLayer") >= 0; }, 2.0));
  }
}

// While the kept story is the one played, a small mark says so in the title's corner, long after
// the notice has gone and on every return; a story that arrives puts none up.
TEST(TitleScreen, AMarkStaysUpForAsLongAsTheKeptStoryIsPlayed) {
  for (bool kept : {true, false}) {
    SCOPED_TRACE(kept ? "offline with a copy" : "a story arrives");
    MenuScene m(kept ? kNoContentUrl : SampleContentUrl());
    if (kept) {
      KeepSample(m, "\"e\"");
    }
    ASSERT_TRUE(m.Start());
    ASSERT_TRUE(m.WaitForContent(6.0));
    ASSERT_TRUE(WaitForTitleWithoutOpening(m));
    m.RunTo(m.Now() + 10.0);
    TopLayer* top = Title(m);
    if (!kept) {
      EXPECT_EQ(top->KeptMark(), nullptr);
      EXPECT_EQ(m.Find("Layers/TopLayer/KeptMark"), nullptr);
      continue;
    }
    EXPECT_EQ(top->KeptNotice(), nullptr) << "the notice has gone";
    ASSERT_NE(top->KeptMark(), nullptr);
    EXPECT_TRUE(top->KeptMark()->ActiveInHierarchy());
    EXPECT_EQ(top->KeptMark()->Find("label")->GetComponent<Text>()->text, "前回の物語");
    EXPECT_FALSE(top->KeptMark()->GetComponent<Image>()->raycastTarget);
    m.Layers().SetLayer("StageSelectLayer");
    m.Step();
    m.Layers().SetLayer("TopLayer");
    m.RunTo(m.Now() + 4.0);
    ASSERT_NE(top->KeptMark(), nullptr);
    EXPECT_TRUE(top->KeptMark()->ActiveInHierarchy());
  }
}

TEST(TitleScreen, TheKeptStoryNoticeWaitsUntilTheOpeningHasGone) {
  MenuScene m(kNoContentUrl);
  KeepSample(m, "");
  ASSERT_TRUE(m.Start());
  ASSERT_TRUE(m.WaitForContent());
  ASSERT_TRUE(m.WaitForTitle());
  TopLayer* top = Title(m);
  const double entered = m.LayerEnteredAt("TopLayer");
  // Not before the opening (it would cover the notice at once), nor under it.
  m.RunTo(entered + 1.5 + 2 * kFrame);
  ASSERT_NE(top->OpeningNode(), nullptr);
  m.RunTo(entered + 6.0);
  EXPECT_EQ(top->KeptNotice(), nullptr);
  EXPECT_EQ(m.CountEvents("notice", "text", RemoteDataManager::kKeptNotice), 0);
  const double tapped = m.Tap(top->OpeningNode());
  ASSERT_EQ(top->OpeningNode(), nullptr);
  m.Step();
  ASSERT_NE(top->KeptNotice(), nullptr) << "shown as the title comes into view";
  EXPECT_LE(m.LastTime("notice", "text", RemoteDataManager::kKeptNotice) - tapped, 2 * kFrame);
}

// The opening tapped away while the title is still coming in: that tap puts the title in place
// at once, so the notice comes with it, over a title at rest, never over the flash.
TEST(TitleScreen, TheKeptStoryNoticeComesOverTheTitleAtRest) {
  MenuScene m(kNoContentUrl);
  KeepSample(m, "");
  ASSERT_TRUE(m.Start());
  ASSERT_TRUE(m.WaitForContent());
  ASSERT_TRUE(m.WaitForTitle());
  TopLayer* top = Title(m);
  const double entered = m.LayerEnteredAt("TopLayer");
  m.RunTo(entered + 2.0 + 2 * kFrame);  // the flash is on
  ASSERT_NE(top->OpeningNode(), nullptr);
  ASSERT_TRUE(top->EntranceRunning());
  EXPECT_EQ(top->KeptNotice(), nullptr);
  const double tapped = m.Tap(top->OpeningNode());
  m.Step();
  ASSERT_EQ(top->OpeningNode(), nullptr);
  ASSERT_NE(top->KeptNotice(), nullptr);
  EXPECT_FALSE(top->EntranceRunning()) << "shown over a title still coming in";
  EXPECT_LE(m.LastTime("notice", "text", RemoteDataManager::kKeptNotice) - tapped, 2 * kFrame);
}

// ---- the opening

TEST(Opening, ShownOnTheFirstEntryOfALaunchOnly) {
  MenuScene m(kNoContentUrl);
  ASSERT_TRUE(m.Start());
  ASSERT_TRUE(m.WaitForTitle());
  TopLayer* top = Title(m);
  double entered = m.LayerEnteredAt("TopLayer");
  m.RunTo(entered + 1.5 - 2 * kFrame);
  EXPECT_EQ(top->OpeningNode(), nullptr);
  m.RunTo(entered + 1.5 + 2 * kFrame);
  Node* opening = top->OpeningNode();
  ASSERT_NE(opening, nullptr);
  auto* comp = opening->GetComponent<OpeningLayer>();
  ASSERT_NE(comp, nullptr);
  EXPECT_FALSE(Record<Progress>(m.GM()).IsFirstOpen);

  // It removes itself after its motion time and eight seconds of fades.
  double shownAt = entered + 1.5;
  double length = comp->StartupLength();
  m.RunTo(shownAt + length - 3 * kFrame);
  EXPECT_NE(top->OpeningNode(), nullptr);
  m.RunTo(shownAt + length + 3 * kFrame);
  EXPECT_EQ(top->OpeningNode(), nullptr);
  EXPECT_EQ(m.Layers().LayerNanme(), "TopLayer") << "the title under it stays";

  // Leaving the title and coming back in the same run: no opening.
  m.Layers().SetLayer("StageSelectLayer");
  m.Step();
  m.Layers().SetLayer("TopLayer");
  m.RunTo(m.Now() + 3.0);
  EXPECT_EQ(top->OpeningNode(), nullptr);
}

// A tap anywhere on the picture prologue ends it; the title under it then takes a start press at
// once, whenever in the prologue the tap came.
struct SkipCase {
  double tapAfterShown;  // seconds after the opening appeared
  const char* what;
};

class OpeningSkip : public ::testing::TestWithParam<SkipCase> {};

TEST_P(OpeningSkip, ATapEndsItAndTheStartButtonAnswersAtOnce) {
  const SkipCase c = GetParam();
  MenuScene m(SampleContentUrl());
  ASSERT_TRUE(m.Start());
  // The prologue's pictures and length come with the story: wait for it on the worker, so a
  // busy machine cannot leave the prologue running on the defaults.
  ASSERT_TRUE(m.WaitForContent());
  ASSERT_TRUE(m.WaitForTitle());
  TopLayer* top = Title(m);
  double shownAt = m.LayerEnteredAt("TopLayer") + 1.5;
  ASSERT_LT(m.Now(), shownAt) << "the story arrives before the prologue";
  m.RunTo(shownAt + c.tapAfterShown);
  Node* opening = top->OpeningNode();
  ASSERT_NE(opening, nullptr) << c.what;
  double tapped = m.Tap(opening);
  EXPECT_EQ(top->OpeningNode(), nullptr) << c.what << ": gone the frame after the tap";
  EXPECT_LT(m.Now() - tapped, kFrame / 2);
  EXPECT_EQ(m.CountEvents("se", "id", "top_start"), 0) << "the tap is the opening's, not the button's";
  // The title under it is ready for the next tap, however far its own entrance had come.
  EXPECT_FALSE(top->EntranceRunning()) << c.what;
  EXPECT_TRUE(top->_startButtonImage->GetNode()->ActiveSelf()) << c.what;

  ASSERT_TRUE(m.WaitForContent());
  m.Step();
  double releasedAt = m.Tap(m.Find("Layers/TopLayer/btn_start"));
  EXPECT_EQ(m.CountEvents("se", "id", "top_start"), 1) << c.what;
  ASSERT_TRUE(m.RunUntil([&] { return m.LayerEnteredAt("NovelLayer") >= 0; }, 2.0)) << c.what;
  EXPECT_NEAR(m.LayerEnteredAt("NovelLayer") - releasedAt, 1.05, 1.5 * kFrame) << c.what;
  // The prologue ended early does not come back later in the run.
  m.RunTo(shownAt + 20.0);
  EXPECT_EQ(top->OpeningNode(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Taps, OpeningSkip,
                         ::testing::Values(SkipCase{0.2, "while the cover darkens"},
                                           SkipCase{6.0, "among the pictures"},
                                           SkipCase{16.5, "in its last fade"}));

struct OpeningCase {
  float motionTime;
  int pictures;
  double at;  // seconds after the opening started
  int expectPicture;
};

class OpeningPictures : public ::testing::TestWithParam<OpeningCase> {};

// An opening built straight from its scene settings, under the title layer.
TEST_P(OpeningPictures, FlipsThroughThePicturesInTime) {
  const OpeningCase c = GetParam();
  MenuScene m(kNoContentUrl);
  ASSERT_TRUE(m.Start());
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < c.pictures; ++i) list.push_back("title/opening_" + std::to_string(i + 1));
  nlohmann::json node = {
      {"name", "OpeningLayer"},
      {"stretch", true},
      {"components",
       {{{"type", "Image"}},
        {{"type", "OpeningLayer"},
         {"_isOpening", 1},
         {"EaseType", "Linear"},
         {"_motionTime", c.motionTime},
         {"_prorogueList", list}}}},
      {"children", {{{"name", "Fade"}, {"stretch", true}, {"components", {{{"type", "Image"}}}}}}}};
  Node* parent = m.Find("ScreenManagers");
  std::string err;
  ASSERT_TRUE(m.S().LoadSceneJson({{"nodes", {node}}}, "opening_case.json", parent, &err)) << err;
  Node* n = parent->Find("OpeningLayer");
  auto* op = n->GetComponent<OpeningLayer>();
  double t0 = m.Now();
  m.RunTo(t0 + c.at);
  EXPECT_EQ(op->CurrentPicture(), c.expectPicture) << "at " << c.at;
  m.RunTo(t0 + c.motionTime + 8.0 + 3 * kFrame);
  EXPECT_EQ(parent->Find("OpeningLayer"), nullptr) << "gone after T + 8 s";
}

// The cover of the picture prologue, to the frame from the opening's first frame: it darkens for
// 2 s, lifts in 1 s as the first picture shows, comes down for 2 s from T + 5 and lifts for the
// last second while the picture is cleared; the opening is gone at T + 8.
TEST(Opening, TheCoverDarkensForTwoSecondsAndTheOpeningEndsAtTPlusEight) {
  MenuScene m(kNoContentUrl);
  ASSERT_TRUE(m.Start());
  const float T = 10.f;
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < 6; ++i) list.push_back("title/opening_" + std::to_string(i + 1));
  nlohmann::json node = {
      {"name", "OpeningLayer"},
      {"stretch", true},
      {"components",
       {{{"type", "Image"}, {"color", "#FFFFFF00"}},
        {{"type", "OpeningLayer"},
         {"_isOpening", 1},
         {"EaseType", "Linear"},
         {"_motionTime", T},
         {"_prorogueList", list}}}},
      {"children", {{{"name", "Fade"}, {"stretch", true}, {"components", {{{"type", "Image"}}}}}}}};
  Node* parent = m.Find("ScreenManagers");
  std::string err;
  ASSERT_TRUE(m.S().LoadSceneJson({{"nodes", {node}}}, "opening_cover.json", parent, &err)) << err;
  Node* n = parent->Find("OpeningLayer");
  Image* picture = n->GetComponent<Image>();
  Image* cover = n->Find("Fade")->GetComponent<Image>();
  const double made = m.Now();
  // Its first frame starts it: the cover is taken away (alpha 0) to darken from there.
  m.Step();
  ASSERT_NEAR(cover->Alpha(), 0.f, 1e-6) << "started in the frame after it was made";
  const double start = m.Now();
  ASSERT_NEAR(start - made, kFrame, 1e-6);
  struct Look {
    double at;          // seconds after the first frame
    float coverMin, coverMax;
    float picture;      // alpha of the prologue picture
  };
  const Look looks[] = {
      {1.0, 0.01f, 0.99f, 0.f},
      {2.0 - kFrame, 0.9f, 0.99995f, 0.f},  // not yet dark a frame before 2 s
      {2.0, 1.f, 1.f, 1.f},                // dark at 2 s; the first picture under it
      {3.0 - kFrame, 0.0001f, 0.1f, 1.f},
      {3.0, 0.f, 0.f, 1.f},                // lifted at 3 s
      {T + 5.0, 0.f, 0.f, 1.f},
      {T + 5.0 + kFrame, 0.0001f, 0.1f, 1.f},
      {T + 7.0 - kFrame, 0.9f, 0.99995f, 1.f},
      {T + 7.0, 1.f, 1.f, 0.f},            // dark again at T + 7, the picture cleared
      {T + 8.0 - kFrame, 0.0001f, 0.1f, 0.f},
  };
  for (const Look& l : looks) {
    m.RunTo(start + l.at);
    SCOPED_TRACE(testing::Message() << "at " << m.Now() - start);
    ASSERT_NE(parent->Find("OpeningLayer"), nullptr);
    EXPECT_GE(cover->Alpha(), l.coverMin - 1e-5f);
    EXPECT_LE(cover->Alpha(), l.coverMax + 1e-5f);
    // Alpha above 1 is drawn opaque (a fade "to 255").
    EXPECT_NEAR(std::min(picture->Alpha(), 1.f), l.picture, 1e-5f);
  }
  m.RunTo(start + T + 8.0);
  m.Step();
  EXPECT_EQ(parent->Find("OpeningLayer"), nullptr) << "gone at T + 8 s";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpeningPictures,
    ::testing::Values(OpeningCase{0.f, 6, 3.1, 5},      // no motion time: straight to the last
                      OpeningCase{10.f, 1, 8.0, 0},     // one picture: only that one
                      OpeningCase{10.f, 6, 2.5, 0},     // shown when the cover lifts
                      OpeningCase{10.f, 6, 8.1, 2},     // 5 s in of 10: floor(2.55)
                      OpeningCase{10.f, 6, 13.5, 5}));  // after the animation

}  // namespace
}  // namespace nz::test

namespace nz::test {
namespace {

// The typed prologue: one character every _textSpeed seconds, a tap shows it all and leads to
// the puzzle screen; a tap once it is complete also removes the prologue.
struct TapOpening {
  MenuScene m{kNoContentUrl};
  Node* parent = nullptr;
  OpeningLayer* op = nullptr;
  Text* text = nullptr;
  bool Build() {
    if (!m.Start()) return false;
    nlohmann::json node = {{"name", "OpeningLayer"},
                           {"stretch", true},
                           {"components",
                            {{{"type", "Image"}},
                             {{"type", "OpeningLayer"},
                              {"_isOpening", 2},
                              {"_openingText", "嵐の夜。"},
                              {"_textSpeed", 0.5}}}},
                           {"children",
                            {{{"name", "OpeningText"}, {"components", {{{"type", "Text"}}}}},
                             {{"name", "btn_close"}, {"components", {{{"type", "Image"}}}}}}}};
    parent = m.S().Root();  // last child of the canvas: drawn, and tapped, over everything
    std::string err;
    if (!m.S().LoadSceneJson({{"nodes", {node}}}, "tap_opening.json", parent, &err)) return false;
    op = parent->Find("OpeningLayer")->GetComponent<OpeningLayer>();
    text = parent->Find("OpeningLayer/OpeningText")->GetComponent<Text>();
    Record<PlayGate>(m.GM()).isPlaying = true;
    m.Step();  // its first frame
    return true;
  }
};

TEST(Opening, TypedPrologueTypesOneCharacterAtATime) {
  TapOpening o;
  ASSERT_TRUE(o.Build());
  EXPECT_FALSE(Record<PlayGate>(o.m.GM()).isPlaying) << "the story and puzzle input wait";
  EXPECT_EQ(o.text->text, "嵐");
  o.m.RunTo(o.m.Now() + 0.5);
  EXPECT_EQ(o.text->text, "嵐の");
  o.m.RunTo(o.m.Now() + 1.1);
  EXPECT_EQ(o.text->text, "嵐の夜。");
  o.m.RunTo(o.m.Now() + 0.6);
  EXPECT_TRUE(o.op->setCompleted);
  o.op->OnClickClose();
  o.m.Step();
  EXPECT_EQ(o.m.Layers().LayerNanme(), "PlayLayer");
  EXPECT_EQ(o.parent->Find("OpeningLayer"), nullptr);
}

TEST(Opening, TapDuringTypingShowsTheWholeTextAndLeadsToThePuzzle) {
  TapOpening o;
  ASSERT_TRUE(o.Build());
  o.m.Tap(o.parent->Find("OpeningLayer/btn_close"));
  EXPECT_EQ(o.text->text, "嵐の夜。");
  EXPECT_TRUE(o.op->setCompleted);
  EXPECT_EQ(o.m.Layers().LayerNanme(), "PlayLayer");
  o.m.RunTo(o.m.Now() + 3.0);
  EXPECT_EQ(o.text->text, "嵐の夜。") << "typing stopped";
  EXPECT_NE(o.parent->Find("OpeningLayer"), nullptr) << "it stays until the next tap";
}

}  // namespace
}  // namespace nz::test
