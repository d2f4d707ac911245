// After a puzzle: right tap -> clear -> answer -> the story at the next talk; wrong tap -> miss ->
// retry -> the same puzzle with its question shown again.
#include "../puzzle/puzzle_fixture.h"
#include "engine/scene.h"
#include "puzzle/outcome_layers.h"
#include "state/pref_keys.h"
#include "state/records.h"

namespace nz::test {
namespace {

// Taps through the result screens on a stepped clock, then reads what happened from the current
// layer, the counted sound events, the story records and the saved preferences. The set-up gives
// the footprint talk an answer and the chapter a second section, so that the answer screen has
// content and its next button has a section boundary to cross. Some tests play on from the puzzle;
// others write the records, set the layer and call its click handler directly. Records and
// preferences carry over between steps, so the order of the checks matters: the saved position
// stays "none" until the answer screen's next is pressed.
constexpr const char* kAnswerText = "足跡は窓の下に続いていた。";

class OutcomeTest : public PuzzleTest {
 protected:
  void SetUp() override {
    PuzzleTest::SetUp();
    // A fatal failure in the base set-up only returns from that function, so it has to be asked
    // for here before its data is used.
    if (HasFatalFailure()) return;
    // The fixture's puzzle gets its answer, and the chapter a second, short section.
    nlohmann::json content = FixtureContent();
    // This refers to an element inside the section array. The push_back below may move the
    // elements, so every write through it has to come first.
    auto& first = content["data"][0]["section"][0];
    first["talk"][kFootprint]["answer"] = kAnswerText;
    first["talk"][kFootprint]["answer_image"] = "answer_footprint.png";
    // Pairs that begin with a string become objects and a list of objects becomes an array, so
    // "talk" holds two talks here. That makes index 1 the last talk of section 1.
    nlohmann::json second = {
        {"section_id", 2},
        {"section_name", "1-2 次"},
        {"talk", {{{"id", 11}, {"text", "つづき"}}, {{"id", 12}, {"text", "おわり"}}}}};
    content["data"][0]["section"].push_back(second);
    ASSERT_TRUE(RemoteDataManager::SaveMsgData(content.dump()));
  }
  // Gives null for a layer of another type as well as for a null layer, so callers assert the
  // result before using it.
  template <class T>
  T* LayerOf(const std::string& name) {
    return dynamic_cast<T*>(Layers().GetLayer(name));
  }
  const std::string& Current() { return Layers().LayerNanme(); }
  // On success the clock stands at the frame where the switch was first seen, so a caller can take
  // Now() as the time of entry.
  bool ReachLayer(const std::string& name, double maxSeconds) {
    return RunUntil([&] { return Current() == name; }, maxSeconds);
  }
  // The fallback "none" tells a position that was never saved from "0_0", which is a real one.
  std::string SavedPosition() {
    return prefs->GetString(pref_key::LAST_PLAYED_CHAPTER_AND_SECTION, "none");
  }
  // Lies outside the footprint's answer region, so a tap here is a wrong answer.
  Vec2 Elsewhere() { return PixelOnScreen(600, 800); }
};

TEST_F(OutcomeTest, RightTapLeadsThroughTheAnswerToTheNextTalk) {
  Enter(kFootprint);
  Tap(PixelOnScreen(kRegionX, kRegionY));
  ASSERT_TRUE(ReachLayer("ClearLayer", 5.0));
  double clearAt = Now();
  EXPECT_EQ(Count("se", "id", "result_clear"), 1);
  Node* particle = Find("Layers/ClearLayer/particle");
  ASSERT_NE(particle, nullptr);
  EXPECT_TRUE(particle->ActiveSelf()) << "the celebration on entry";
  // Stops two frames short to see the particles still up; the wait that follows then pins their
  // end to within a frame of kParticleTime.
  Run(ClearLayer::kParticleTime - 2 * kFrame);
  EXPECT_TRUE(particle->ActiveSelf());
  ASSERT_TRUE(RunUntil([&] { return !particle->ActiveSelf(); }, 0.1));
  EXPECT_NEAR(Now() - clearAt, ClearLayer::kParticleTime, kFrame);
  EXPECT_EQ(SavedPosition(), "none") << "the clear screen saves nothing";

  TapNode("Layers/ClearLayer/btn_next");
  EXPECT_EQ(Count("se", "id", "kettei"), 1);
  ASSERT_TRUE(ReachLayer("NextLayer", 1.0));
  Node* answerObj = Find("Layers/NextLayer/answerImage");
  Node* explane = Find("Layers/NextLayer/explane");
  Node* answerTextObj = Find("Layers/NextLayer/explane/Text");
  ASSERT_TRUE(answerObj && explane && answerTextObj);
  auto* answerText = answerTextObj->GetComponent<Text>();
  auto* answerImage = answerObj->GetComponent<Image>();
  auto* textScroll = explane->GetComponent<ScrollRect>();
  ASSERT_TRUE(answerText && answerImage && textScroll);
  EXPECT_EQ(answerText->text, kAnswerText);
  EXPECT_TRUE(answerObj->ActiveSelf());
  ASSERT_NE(answerImage->sprite, nullptr);
  EXPECT_FALSE(answerImage->sprite->Empty()) << "illust/answer/answer_footprint";
  EXPECT_NEAR(textScroll->NormalizedPosition().y, 1.f, 1e-4) << "explanation at its top";
  EXPECT_EQ(Record<StoryPlace>(GM()).CurrentTalk, kFootprint)
      << "the answer belongs to the puzzle's talk";
  // Showing the answer saves no more than the clear screen did; only the next button below does.
  EXPECT_EQ(SavedPosition(), "none");

  Run(0.5);  // the cross-fade is over
  TapNode("Layers/NextLayer/btn_next");
  // Checked with no frames run after the tap, unlike the switch from the clear screen, which is
  // given up to a second.
  EXPECT_EQ(Current(), "NovelLayer") << "at once";
  EXPECT_EQ(Record<StoryPlace>(GM()).SelectedChapter, 0);
  EXPECT_EQ(Record<StoryPlace>(GM()).CurrentSection, 0);
  EXPECT_EQ(Record<StoryPlace>(GM()).CurrentTalk, kFootprint + 1);
  EXPECT_EQ(Record<StoryPlace>(GM()).LastPlayedTalk, kFootprint + 1);
  // The string holds chapter and section only; the talk is saved under its own key, where the
  // default of -1 makes a missing value fail.
  EXPECT_EQ(SavedPosition(), "0_0");
  EXPECT_EQ(prefs->GetInt(pref_key::LAST_PLAYED_TALK, -1), kFootprint + 1);
}

// The answer screen's next at the ends of a section and of the story.
TEST_F(OutcomeTest, NextMovesOneTalkOnAcrossSectionsAndWrapsAtTheEnd) {
  struct Case {
    int section, talk;
    int wantSection, wantTalk;
    const char* saved;
  } cases[] = {
      {0, 1, 0, 2, "0_0"},  // inside a section
      {0, 4, 1, 0, "0_1"},  // last talk of a section: the next section's first
      {1, 1, 0, 0, "0_0"},  // last talk of the last section of the only chapter: from the start
  };
  auto* next = LayerOf<NextLayer>("NextLayer");
  ASSERT_NE(next, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.section << "/" << c.talk);
    // The records are written before the layer is set, so the answer screen is entered on this
    // case's talk and not on the one the previous case moved to.
    Record<StoryPlace>(GM()).SelectedChapter = 0;
    Record<StoryPlace>(GM()).CurrentSection = c.section;
    Record<StoryPlace>(GM()).CurrentTalk = c.talk;
    Layers().SetLayer("NextLayer");
    Step();
    // Calling the handler directly skips the tap and the wait for a cross-fade. For 0/4 it has to
    // carry into the next section: the section becomes 1, the talk 0 and the saved string "0_1".
    next->OnPointerClickBtnNext();
    EXPECT_EQ(Current(), "NovelLayer");
    EXPECT_EQ(Record<StoryPlace>(GM()).SelectedChapter, 0);
    EXPECT_EQ(Record<StoryPlace>(GM()).CurrentSection, c.wantSection);
    EXPECT_EQ(Record<StoryPlace>(GM()).CurrentTalk, c.wantTalk);
    EXPECT_EQ(SavedPosition(), c.saved);
    Step();
  }
}

TEST_F(OutcomeTest, WrongTapLeadsToRetryAndBackToTheSamePuzzleWithItsQuestion) {
  Enter(kFootprint);
  Tap(Elsewhere());
  ASSERT_TRUE(ReachLayer("MissLayer", 5.0));
  EXPECT_EQ(Count("se", "id", "result_miss"), 1);
  TapNode("Layers/MissLayer/btn_next");
  EXPECT_EQ(Count("se", "id", "kettei"), 1);
  ASSERT_TRUE(ReachLayer("RetryLayer", 1.0));
  Run(0.5);
  EXPECT_TRUE(Find("Layers/RetryLayer/btn_answer")->ActiveSelf()) << "the answer by video";
  EXPECT_FALSE(play->ShownQuestion());

  TapNode("Layers/RetryLayer/btn_retry");
  EXPECT_EQ(Count("se", "id", "btn_click"), 1);
  // Read right after the tap, before the change back to the puzzle is waited for: the retry button
  // itself sets the flag.
  EXPECT_TRUE(Record<Progress>(GM()).IsRetry);
  ASSERT_TRUE(ReachLayer("PlayLayer", 1.0));
  Run(0.5);
  EXPECT_EQ(Record<StoryPlace>(GM()).CurrentTalk, kFootprint) << "the same puzzle";
  EXPECT_TRUE(play->ShownQuestion()) << "the question shown again";
  // Comparing with the retry screen's entry rules out a showing of the question from before the
  // miss.
  EXPECT_GE(DialogShowTime("QuestionDialog"), LayerTime("RetryLayer"));
  EXPECT_EQ(SavedPosition(), "none") << "a miss saves nothing";
}

// No video can be had here (nothing fills): the yes tells the player so, and the answer, which a
// video pays for, is not given; the retry screen stays.
TEST_F(OutcomeTest, AnswerQuestionNoKeepsTheRetryScreen) {
  auto* retry = LayerOf<RetryLayer>("RetryLayer");
  ASSERT_NE(retry, nullptr);
  Layers().SetLayer("RetryLayer");
  Step();
  // The answer is queued before the click because the handler's question takes it from there.
  services->QueueDialogAnswer(DialogAnswer::No);
  retry->OnPointerClickBtnAnswer();
  Run(0.5);
  EXPECT_EQ(Current(), "RetryLayer");
  // Saying no ends the matter before a video is looked for, so the notice is absent here and
  // appears once after the yes.
  EXPECT_EQ(Count("notice", "text", "動画を準備できませんでした"), 0);
  services->QueueDialogAnswer(DialogAnswer::Yes);
  retry->OnPointerClickBtnAnswer();
  Run(1.0);
  EXPECT_EQ(Count("notice", "text", "動画を準備できませんでした"), 1);
  EXPECT_EQ(Current(), "RetryLayer") << "no answer without a video";
  // One sound for each press, whichever answer was given.
  EXPECT_EQ(Count("se", "id", "btn_click"), 2);
}

}  // namespace
}  // namespace nz::test
