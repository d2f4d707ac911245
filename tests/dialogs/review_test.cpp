// The review request on the road into a puzzle: it comes in place of the question card, alone,
// and the card follows once it is answered; a retry's own ask is spent on the retry.
#include "dialogs_fixture.h"
#include "engine/scene.h"
#include "puzzle/play_dialogs.h"
#include "puzzle/play_layer.h"
#include "state/pref_keys.h"
#include "state/records.h"

namespace nz::test {
namespace {

class ReviewRoad : public DialogsTest {
 protected:
  // The request comes with the fourth question since the last one.
  nlohmann::json Status() const override { return {{"review_count", 3}, {"hint_review", 1}}; }
  // Any part of the dialog within the screen (a dialog slides in from, and out to, 2000 below).
  bool OnScreen(const std::string& name) {
    Node* d = Find("Dialogs/" + name);
    return d && d->ActiveInHierarchy() && d->anchoredPosition().y > -1334.f &&
           d->anchoredPosition().y < 1334.f;
  }
  // Runs the clock frame by frame, noting the frames with both the request and the card shown.
  void Watch(double seconds) {
    const int n = static_cast<int>(seconds * 60 + 0.5);
    for (int i = 0; i < n; ++i) {
      Step();
      const bool review = OnScreen("ReviewDialog");
      const bool question = OnScreen("QuestionDialog");
      if (review && question) both.push_back(Now());
      reviewFrames += review;
    }
  }
  std::vector<double> both;
  int reviewFrames = 0;
};

struct RoadCase {
  const char* name;
  bool retryBefore;  // an earlier puzzle was retried after a miss
  bool retryNow;     // this puzzle entered by its retry button (no cushion)
  const char* answer;  // the request's button
};

TEST_F(ReviewRoad, TheRequestComesInPlaceOfTheCardAloneAndTheCardAfterIt) {
  const RoadCase cases[] = {
      {"from the story", false, false, "btn_close"},
      {"from the story after a retry elsewhere", true, false, "btn_close"},
      {"from the story after a retry, reviewed", true, false, "btn_review"},
      {"by the retry button", false, true, "btn_close"},
  };
  for (const RoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    prefs->SetInt(pref_key::IS_REVIEW_DONE, 0);
    both.clear();
    reviewFrames = 0;
    if (UI().IsDialogOpen("QuestionDialog")) Tap(Find("Dialogs/QuestionDialog/btn_close"));
    Run(1.0);
    const int reviews = Count("dialog_show", "name", "ReviewDialog");
    const int questions = Count("dialog_show", "name", "QuestionDialog");
    Record<Progress>(GM()).ReviewCount = 3;
    if (c.retryNow) {
      Record<StoryPlace>(GM()).CurrentTalk = 1;
      Record<Progress>(GM()).IsRetry = true;
      Layers().PreInitialize("PlayLayer");
      Layers().SetLayer("PlayLayer");
    } else {
      Record<Progress>(GM()).IsRetry = c.retryBefore;
      EnterStory(0, 0, 1);  // the talk before the puzzle hands over to it
    }
    Watch(6);
    ASSERT_EQ(LayerName(), "PlayLayer");
    // The request, alone: the card neither under it nor over it.
    EXPECT_EQ(Count("dialog_show", "name", "ReviewDialog"), reviews + 1);
    EXPECT_EQ(Count("dialog_show", "name", "QuestionDialog"), questions);
    EXPECT_GT(reviewFrames, 0);
    EXPECT_TRUE(both.empty()) << "both shown from t=" << both.front();
    EXPECT_FALSE(Record<Progress>(GM()).IsRetry) << "the retry's ask stays standing";
    // Answered, the request gives way to the card, asked once.
    const double answered = Tap(Find(std::string("Dialogs/ReviewDialog/") + c.answer));
    Watch(1.5);
    EXPECT_TRUE(both.empty()) << "both shown from t=" << both.front();
    EXPECT_EQ(Count("dialog_show", "name", "QuestionDialog"), questions + 1);
    EXPECT_NEAR(LastTime("dialog_show", "name", "QuestionDialog"), answered, 1e-3);
    EXPECT_TRUE(UI().IsDialogOpen("QuestionDialog"));
    EXPECT_FALSE(UI().IsDialogOpen("ReviewDialog"));
    EXPECT_EQ(Record<Progress>(GM()).ReviewCount, 1);
  }
}

// After a retry, the next puzzle the story hands over to counts one question, not two: the
// request keeps its pace of one in every four.
TEST_F(ReviewRoad, ARetryLeavesTheNextPuzzleOneAsk) {
  Record<Progress>(GM()).ReviewCount = 0;
  Record<StoryPlace>(GM()).CurrentTalk = 1;
  Record<Progress>(GM()).IsRetry = true;
  Layers().PreInitialize("PlayLayer");
  Layers().SetLayer("PlayLayer");
  Run(1.0);
  ASSERT_TRUE(UI().IsDialogOpen("QuestionDialog"));
  EXPECT_EQ(Record<Progress>(GM()).ReviewCount, 1);
  Tap(Find("Dialogs/QuestionDialog/btn_close"));
  Run(1.0);
  EnterStory(0, 0, 2);  // on to the next puzzle, through the cushion
  Watch(6);
  ASSERT_TRUE(UI().IsDialogOpen("QuestionDialog"));
  EXPECT_EQ(Record<Progress>(GM()).ReviewCount, 2);
  EXPECT_EQ(Count("dialog_show", "name", "ReviewDialog"), 0);
}

// A story that asks for the review with every question (a count of 0): answered, the request
// gives way to the card, not to itself again, or the puzzle could never be played.
class ReviewEveryTime : public ReviewRoad {
 protected:
  nlohmann::json Status() const override { return {{"review_count", 0}, {"hint_review", 1}}; }
};

TEST_F(ReviewEveryTime, TheCardStillFollowsTheAnswer) {
  EnterStory(0, 0, 1);
  Watch(6);
  ASSERT_TRUE(UI().IsDialogOpen("ReviewDialog"));
  Tap(Find("Dialogs/ReviewDialog/btn_close"));
  Watch(1.5);
  EXPECT_TRUE(UI().IsDialogOpen("QuestionDialog"));
  EXPECT_FALSE(UI().IsDialogOpen("ReviewDialog"));
  EXPECT_EQ(Count("dialog_show", "name", "ReviewDialog"), 1);
  EXPECT_TRUE(both.empty());
}

}  // namespace
}  // namespace nz::test
