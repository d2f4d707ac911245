#include "engine/tween.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/input.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/ui.h"

namespace nz {
namespace {

constexpr float kStep = 1.f / 60.f;

class TweenTest : public ::testing::Test {
 protected:
  Scene scene{NZ_SOURCE_DIR "/assets"};
  Node* node = scene.Root()->CreateChild("Mover");
  std::vector<std::string> log;

  void Frames(int n) {
    for (int i = 0; i < n; ++i) scene.Step();
  }
  float X() const { return node->LocalPosition().x; }
  float Y() const { return node->LocalPosition().y; }
  // Records the event with the frame it happened in (frames counted from the test's start).
  std::function<void()> Mark(std::string what) {
    return
        [this, what] { log.push_back(what + "@" + std::to_string(scene.GetClock().FrameCount())); };
  }
};

TEST(Ease, ValuesAtChosenTimes) {
  struct Case {
    Ease ease;
    float t, expected, overshoot = 1.70158f, period = 0;
  };
  const Case cases[] = {
      {Ease::Linear, 0.25f, 0.25f},
      {Ease::InQuad, 0.5f, 0.25f},
      {Ease::OutQuad, 0.5f, 0.75f},
      {Ease::InOutQuad, 0.25f, 0.125f},
      {Ease::InCubic, 0.5f, 0.125f},
      {Ease::OutCubic, 0.5f, 0.875f},
      {Ease::InOutCubic, 0.25f, 0.0625f},
      {Ease::InOutCubic, 0.75f, 0.9375f},
      {Ease::InQuart, 0.5f, 0.0625f},
      {Ease::InExpo, 0.5f, 0.03125f},  // 2^(10*0.5-10)
      {Ease::OutExpo, 0.5f, 0.96875f},
      {Ease::InOutExpo, 0.25f, 0.015625f},
      {Ease::InSine, 0.5f, 0.29289322f},
      {Ease::OutSine, 0.5f, 0.70710678f},
      {Ease::OutBounce, 0.5f, 0.765625f},  // second bounce: 7.5625*(0.5-1.5/2.75)^2+0.75
      {Ease::OutBounce, 0.2f, 0.3025f},    // first arc: 7.5625*0.04
      {Ease::InBounce, 0.5f, 0.234375f},
      {Ease::InBack, 0.5f, -0.0876975f},  // 2.70158/8 - 1.70158/4
      {Ease::OutBack, 0.5f, 1.0876975f},
      // Flash: the overshoot is the number of half-flashes.
      {Ease::Flash, 0.25f, 0.5f, 2},
      {Ease::Flash, 0.5f, 1.f, 2},
      {Ease::Flash, 0.75f, 0.5f, 2},
      {Ease::Flash, 1.f, 0.f, 2},
      {Ease::Flash, 1.f, 1.f, 5},
      {Ease::Flash, 0.3f, 0.5f, 5},         // u = 1.5: falling from 1, half way
      {Ease::Flash, 0.5f, 0.25f, 3, 0.5f},  // second half-flash at half strength
      {Ease::Flash, 1.f, 0.29842f},         // the default overshoot: up to 1, back to 0.298
      {Ease::InFlash, 0.25f, 0.25f, 2},
      {Ease::OutFlash, 0.25f, 0.75f, 2},
      {Ease::InOutFlash, 0.125f, 0.125f, 2},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(Evaluate(c.ease, c.t, c.overshoot, c.period), c.expected, 1e-4)
        << "ease " << static_cast<int>(c.ease) << " at " << c.t;
  // Every curve but the flashes starts on 0 and ends on 1, and times outside are clamped.
  for (int e = 0; e <= static_cast<int>(Ease::InOutBounce); ++e) {
    EXPECT_NEAR(Evaluate(static_cast<Ease>(e), 0), 0, 1e-5) << e;
    EXPECT_NEAR(Evaluate(static_cast<Ease>(e), 1), 1, 1e-5) << e;
    EXPECT_NEAR(Evaluate(static_cast<Ease>(e), 1.5f), 1, 1e-5) << e;
  }
}

TEST_F(TweenTest, MoveReachesItsEndOnTheLastFrame) {
  TweenHandle t = tw::LocalMoveX(node, 100, 0.25f).SetEase(Ease::Linear);
  Frames(6);
  EXPECT_NEAR(X(), 40, 1e-3);
  Frames(8);
  EXPECT_FALSE(t.IsComplete());
  Frames(1);
  EXPECT_FLOAT_EQ(X(), 100);
  EXPECT_EQ(scene.Tweens().CountFor(node), 0);
}

TEST_F(TweenTest, EasedMoveAtAChosenTime) {
  node->SetLocalPosition({0, 200});
  tw::LocalMoveY(node, 600, 1.f).SetEase(Ease::InCubic);
  Frames(30);
  EXPECT_NEAR(Y(), 200 + 400 * 0.125f, 1e-2);
  Frames(30);
  EXPECT_FLOAT_EQ(Y(), 600);
}

TEST_F(TweenTest, DelayAndStartValueCapturedWhenItStarts) {
  int started = 0;
  tw::LocalMoveX(node, 150, 0.5f)
      .SetEase(Ease::Linear)
      .SetDelay(0.5f)
      .OnStart([&] { ++started; })
      .OnComplete(Mark("done"));
  Frames(12);
  node->SetLocalPosition({50, 0});  // moved by someone else during the delay
  Frames(17);
  EXPECT_EQ(started, 0);
  EXPECT_FLOAT_EQ(X(), 50);
  Frames(1);  // 0.5 s
  EXPECT_EQ(started, 1);
  Frames(15);  // 0.75 s: half way from where it was when it started
  EXPECT_NEAR(X(), 100, 1e-2);
  Frames(15);
  EXPECT_FLOAT_EQ(X(), 150);
  EXPECT_EQ(log, std::vector<std::string>{"done@60"});
  EXPECT_EQ(started, 1);
}

TEST_F(TweenTest, RelativeEndIsAnOffsetFromTheStart) {
  node->SetLocalPosition({30, 0});
  tw::LocalMoveX(node, 20, 0.5f).SetRelative().SetDelay(0.25f);
  Frames(5);
  node->SetLocalPosition({40, 0});
  Frames(60);
  EXPECT_FLOAT_EQ(X(), 60);
}

TEST_F(TweenTest, Loops) {
  struct Case {
    LoopType type;
    int loops;
    float at035, at065, end;  // loops of 0.3 s from 0 to 10, linear
  };
  const Case cases[] = {
      {LoopType::Restart, 3, 1.6667f, 1.6667f, 10},
      {LoopType::Yoyo, 3, 8.3333f, 1.6667f, 10},
      {LoopType::Incremental, 3, 11.6667f, 21.6667f, 30},
      {LoopType::Yoyo, 2, 8.3333f, 0, 0},  // an even count of yoyo loops ends where it began
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type) * 10 + c.loops);
    node->SetLocalPosition({0, 0});
    TweenHandle t = tw::LocalMoveX(node, 10, 0.3f).SetEase(Ease::Linear).SetLoops(c.loops, c.type);
    Frames(21);  // 0.35 s
    EXPECT_NEAR(X(), c.at035, 1e-2);
    Frames(18);  // 0.65 s
    EXPECT_NEAR(X(), c.at065, 1e-2);
    Frames(60);
    EXPECT_FLOAT_EQ(X(), c.end);
    EXPECT_FALSE(t.IsActive());
  }
}

TEST_F(TweenTest, BlinkShorterThanAFrameEndsOnTheRightSide) {
  // Five yoyo loops of 0.015 s end on the end value (transparent); seven from 0 to 255 end opaque.
  auto* img = node->AddComponent<Image>();
  tw::Fade(img, 0, 0.015f).SetEase(Ease::InCubic).SetLoops(5, LoopType::Yoyo);
  Frames(5);
  EXPECT_FLOAT_EQ(img->Alpha(), 0);
  img->SetAlpha(0);
  tw::Fade(img, 255, 0.015f).SetEase(Ease::InCubic).SetLoops(7, LoopType::Yoyo);
  Frames(7);
  EXPECT_FLOAT_EQ(img->Alpha(), 255);
  EXPECT_EQ(scene.Tweens().CountFor(img), 0);
}

TEST_F(TweenTest, LoopsForEverUntilKilled) {
  TweenHandle t = tw::LocalMoveX(node, 10, 1.f).SetEase(Ease::Linear).SetLoops(-1, LoopType::Yoyo);
  scene.RunFor(10.5);
  EXPECT_TRUE(t.IsActive());
  EXPECT_NEAR(X(), 5, 1e-2);
  scene.RunFor(1.0);  // 11.5 s: an odd loop, coming back
  EXPECT_NEAR(X(), 5, 1e-2);
  scene.RunFor(0.25);
  EXPECT_NEAR(X(), 2.5f, 1e-2);
  EXPECT_EQ(scene.Tweens().Kill(node), 1);
  Frames(1);
  EXPECT_NEAR(X(), 2.5f, 1e-2);
  EXPECT_EQ(scene.Tweens().ActiveCount(), 0u);
}

TEST_F(TweenTest, UpdateCallbackEveryFrameAndCompleteOnce) {
  int updates = 0, completes = 0;
  tw::Scale(node, 2.f, 0.1f).OnUpdate([&] { ++updates; }).OnComplete([&] { ++completes; });
  Frames(20);
  EXPECT_EQ(updates, 6);
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(node->localScale(), (Vec2{2, 2}));
}

TEST_F(TweenTest, SequenceRunsItsCallbacksInOrderOnTheirFrames) {
  SequenceHandle seq = tw::NewSequence(node);
  seq.AppendInterval(0.5f)
      .AppendCallback(Mark("A"))
      .Append(tw::LocalMoveX(node, 100, 0.25f)
                  .SetEase(Ease::Linear)
                  .OnStart(Mark("moveStart"))
                  .OnComplete(Mark("moveDone")))
      .AppendCallback(Mark("B"))
      .InsertCallback(0.1f, Mark("C"))
      .OnComplete(Mark("seqDone"));
  EXPECT_FLOAT_EQ(seq.Duration(), 0.75f);
  Frames(30);
  EXPECT_FLOAT_EQ(X(), 0);
  Frames(9);  // 0.65 s
  EXPECT_NEAR(X(), 60, 1e-2);
  Frames(30);
  EXPECT_FLOAT_EQ(X(), 100);
  EXPECT_EQ(log, (std::vector<std::string>{"C@6", "A@30", "moveStart@30", "moveDone@45", "B@45",
                                           "seqDone@45"}));
  EXPECT_FALSE(seq.IsActive());
  EXPECT_EQ(scene.Tweens().ActiveCount(), 0u);
}

TEST_F(TweenTest, JoinStartsWithTheLastAppendedOne) {
  auto* img = node->AddComponent<Image>();
  SequenceHandle seq = tw::NewSequence(node);
  seq.AppendInterval(0.25f)
      .Append(tw::LocalMoveX(node, 100, 0.5f).SetEase(Ease::Linear))
      .Join(tw::Scale(node, 3.f, 0.25f).SetEase(Ease::Linear))
      .Join(tw::Fade(img, 0.f, 1.f).SetEase(Ease::Linear))
      .Append(tw::LocalMoveY(node, 40, 0.5f).SetEase(Ease::Linear));
  // The move and the fade start at 0.25; the next append waits for the longest of them (1.25).
  EXPECT_FLOAT_EQ(seq.Duration(), 1.75f);
  Frames(30);  // 0.5
  EXPECT_NEAR(X(), 50, 1e-2);
  EXPECT_FLOAT_EQ(node->localScale().x, 3);
  EXPECT_NEAR(img->Alpha(), 0.75f, 1e-3);
  Frames(45);  // 1.25
  EXPECT_NEAR(Y(), 0, 1e-3);
  Frames(15);  // 1.5
  EXPECT_NEAR(Y(), 20, 1e-2);
  Frames(15);
  EXPECT_FLOAT_EQ(Y(), 40);
  EXPECT_FLOAT_EQ(img->Alpha(), 0);
}

TEST_F(TweenTest, InsertAtATimeAndPrepend) {
  SequenceHandle seq = tw::NewSequence(node);
  seq.Append(tw::LocalMoveX(node, 100, 0.5f).SetEase(Ease::Linear).OnStart(Mark("x")))
      .Insert(1.f, tw::LocalMoveY(node, 60, 0.5f).SetEase(Ease::Linear).OnStart(Mark("y")))
      .Prepend(tw::Scale(node, 2.f, 0.25f).SetEase(Ease::Linear).OnStart(Mark("scale")))
      .PrependInterval(0.25f)
      .OnComplete(Mark("done"));
  // scale 0.25-0.5, x 0.5-1.0, y 1.5-2.0
  EXPECT_FLOAT_EQ(seq.Duration(), 2.f);
  Frames(45);  // 0.75
  EXPECT_FLOAT_EQ(node->localScale().x, 2);
  EXPECT_NEAR(X(), 50, 1e-2);
  Frames(60);  // 1.75
  EXPECT_FLOAT_EQ(X(), 100);
  EXPECT_NEAR(Y(), 30, 1e-2);
  Frames(15);
  EXPECT_EQ(log, (std::vector<std::string>{"scale@15", "x@30", "y@90", "done@120"}));
}

TEST_F(TweenTest, OneLongFrameFinishesSeveralStepsExactly) {
  SequenceHandle seq = tw::NewSequence(node);
  seq.Append(tw::LocalMoveX(node, 100, 0.5f).SetEase(Ease::Linear).OnComplete(Mark("x")))
      .AppendCallback(Mark("cb"))
      .Append(tw::LocalMoveY(node, 100, 0.5f).SetEase(Ease::Linear).OnStart(Mark("yStart")))
      .Append(tw::LocalMoveX(node, -50, 0.5f).SetEase(Ease::Linear).SetRelative())
      .OnComplete(Mark("done"));
  scene.Step(0.6);  // the first step hands 0.1 s to the second
  EXPECT_FLOAT_EQ(X(), 100);
  EXPECT_NEAR(Y(), 20, 1e-3);
  EXPECT_EQ(log, (std::vector<std::string>{"x@1", "cb@1", "yStart@1"}));
  scene.Step(2.0);
  EXPECT_FLOAT_EQ(Y(), 100);
  EXPECT_FLOAT_EQ(X(), 50);  // relative to where the first move left it
  EXPECT_EQ(log.back(), "done@2");
  EXPECT_FALSE(seq.IsActive());
}

TEST_F(TweenTest, LongFrameOverRestartLoopsRunsEveryLoopsCallback) {
  int calls = 0;
  tw::NewSequence(node)
      .AppendInterval(0.5f)
      .AppendCallback([&] { ++calls; })
      .Append(tw::LocalMoveX(node, 10, 0.5f).SetEase(Ease::Linear))
      .SetLoops(3, LoopType::Restart);
  scene.Step(1.25);  // the second loop, a quarter in: x rewound to its start
  EXPECT_EQ(calls, 1);
  EXPECT_FLOAT_EQ(X(), 0);
  scene.Step(0.5);  // 1.75: the second loop's move, half way
  EXPECT_EQ(calls, 2);
  EXPECT_NEAR(X(), 5, 1e-3);
  scene.Step(5.0);
  EXPECT_EQ(calls, 3);
  EXPECT_FLOAT_EQ(X(), 10);
}

TEST_F(TweenTest, RestartLoopForEverOfAPauseAndAMove) {
  // The story's next-page indicator: 1 s pause, move to Y -100 in 0.25 s, over and over.
  node->SetLocalPosition({0, -80});
  tw::NewSequence(node)
      .AppendInterval(1.f)
      .Append(tw::LocalMoveY(node, -100, 0.25f).SetEase(Ease::Linear))
      .SetLoops(-1, LoopType::Restart);
  Frames(68);  // 1.133
  EXPECT_NEAR(Y(), -90.6667f, 1e-2);
  Frames(7);  // 1.25: the first loop has just ended; the second starts from -80 again
  Frames(1);
  EXPECT_FLOAT_EQ(Y(), -80);
  Frames(666 - 76);  // 11.1 s = 8 loops + 1.1 s: 0.1 s into that loop's move
  EXPECT_NEAR(Y(), -88, 1e-2);
}

TEST_F(TweenTest, ZeroLengthSequenceRunsEverythingInOrderOnItsFirstFrame) {
  // A switch behind a cover: opaque at once, swap, clear at once, hide.
  auto* img = node->AddComponent<Image>();
  img->SetAlpha(0);
  std::vector<float> seen;
  tw::NewSequence(node)
      .Append(tw::Fade(img, 1, 0))
      .AppendCallback([&] { seen.push_back(img->Alpha()); })
      .Append(tw::Fade(img, 0, 0))
      .AppendCallback([&] { seen.push_back(img->Alpha()); });
  Frames(1);
  EXPECT_EQ(seen, (std::vector<float>{1, 0}));
  EXPECT_EQ(scene.Tweens().ActiveCount(), 0u);
}

TEST_F(TweenTest, DelayedSequenceWithANestedSequence) {
  SequenceHandle inner = scene.Tweens().NewSequence();
  inner.AppendInterval(0.25f).Append(tw::LocalMoveX(node, 100, 0.5f).SetEase(Ease::Linear));
  SequenceHandle outer = tw::NewSequence(node);
  outer.Append(inner).AppendCallback(Mark("after")).SetDelay(0.5f);
  EXPECT_FLOAT_EQ(outer.Duration(), 0.75f);
  Frames(60);  // 1.0: 0.5 into the outer, 0.25 into the move
  EXPECT_NEAR(X(), 50, 1e-2);
  Frames(15);
  EXPECT_FLOAT_EQ(X(), 100);
  EXPECT_EQ(log, std::vector<std::string>{"after@75"});
}

TEST_F(TweenTest, YoyoSequenceWindsBack) {
  tw::NewSequence(node)
      .Append(tw::LocalMoveX(node, 100, 0.5f).SetEase(Ease::Linear))
      .Append(tw::LocalMoveY(node, 100, 0.5f).SetEase(Ease::Linear))
      .SetLoops(2, LoopType::Yoyo);
  Frames(75);  // 1.25: coming back, y half way down
  EXPECT_FLOAT_EQ(X(), 100);
  EXPECT_NEAR(Y(), 50, 1e-2);
  Frames(45);
  EXPECT_FLOAT_EQ(X(), 0);
  EXPECT_FLOAT_EQ(Y(), 0);
}

TEST_F(TweenTest, KillByTargetWithAndWithoutComplete) {
  Node* other = scene.Root()->CreateChild("Other");
  int completes = 0;
  tw::LocalMoveX(node, 100, 1.f).SetEase(Ease::Linear).OnComplete([&] { ++completes; });
  tw::Scale(node, 2.f, 1.f).SetEase(Ease::Linear);
  tw::LocalMoveX(other, 100, 1.f).SetEase(Ease::Linear);
  Frames(30);
  EXPECT_EQ(scene.Tweens().CountFor(node), 2);
  EXPECT_EQ(scene.Tweens().Kill(node), 2);
  EXPECT_EQ(scene.Tweens().CountFor(node), 0);
  Frames(30);
  EXPECT_NEAR(X(), 50, 1e-2);  // left where it was
  EXPECT_EQ(completes, 0);
  EXPECT_FLOAT_EQ(other->LocalPosition().x, 100);

  tw::LocalMoveX(node, 200, 1.f).OnComplete([&] { ++completes; });
  tw::Scale(node, 4.f, 1.f).SetDelay(2.f);  // not started yet: it starts and ends at once
  Frames(1);
  EXPECT_EQ(scene.Tweens().Kill(node, true), 2);
  EXPECT_FLOAT_EQ(X(), 200);
  EXPECT_FLOAT_EQ(node->localScale().x, 4);
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(scene.Tweens().Kill(node, true), 0);
  Frames(1);
  EXPECT_EQ(scene.Tweens().ActiveCount(), 0u);
}

TEST_F(TweenTest, KillWithCompleteOnASequenceRunsWhatIsLeftInOrder) {
  SequenceHandle seq = tw::NewSequence(node);
  seq.AppendCallback(Mark("a"))
      .Append(tw::LocalMoveX(node, 100, 1.f))
      .AppendCallback(Mark("b"))
      .AppendInterval(1.f)
      .AppendCallback(Mark("c"))
      .OnComplete(Mark("done"));
  Frames(2);
  scene.Tweens().Kill(node, true);
  EXPECT_FLOAT_EQ(X(), 100);
  EXPECT_EQ(log, (std::vector<std::string>{"a@1", "b@2", "c@2", "done@2"}));
}

TEST_F(TweenTest, KillWithCompleteOfASequenceAndItsOwnStepsOnTheSameNode) {
  tw::NewSequence(node)
      .Append(tw::LocalMoveX(node, 100, 1.f))
      .Append(tw::Scale(node, 3.f, 1.f))
      .OnComplete(Mark("done"));
  Frames(3);
  EXPECT_EQ(scene.Tweens().Kill(node, true), 1);  // the sequence; its steps went with it
  EXPECT_FLOAT_EQ(X(), 100);
  EXPECT_FLOAT_EQ(node->localScale().y, 3);
  EXPECT_EQ(log, std::vector<std::string>{"done@3"});
}

TEST_F(TweenTest, CompleteFinishesAtOnce) {
  int completes = 0;
  TweenHandle t =
      tw::LocalMoveX(node, 100, 1.f).SetLoops(3, LoopType::Yoyo).OnComplete([&] { ++completes; });
  Frames(2);
  t.Complete();
  EXPECT_FLOAT_EQ(X(), 100);
  EXPECT_EQ(completes, 1);
  EXPECT_FALSE(t.IsActive());
  EXPECT_EQ(scene.Tweens().CountFor(node), 0);
  t.Complete();
  t.Kill(true);
  EXPECT_EQ(completes, 1);
  // Looping for ever, it stops at the end of the loop it is in.
  node->SetLocalPosition({0, 0});
  TweenHandle blink = tw::LocalMoveX(node, 10, 0.5f).SetLoops(-1, LoopType::Yoyo);
  Frames(40);  // the second loop, coming back
  blink.Complete();
  EXPECT_FLOAT_EQ(X(), 0);
}

TEST_F(TweenTest, PictureIndexValueThroughGetterAndSetter) {
  // A prologue's flip-book: a value from 0 to the last picture, shown as floor(value).
  float value = 0;
  std::vector<int> shown;
  auto& tweens = scene.Tweens();
  tweens.To([&] { return value; }, [&](float v) { value = v; }, 4.f, 1.f)
      .SetEase(Ease::Linear)
      .OnUpdate([&] { shown.push_back(static_cast<int>(std::floor(value))); });
  Frames(60);
  EXPECT_EQ(shown.front(), 0);
  EXPECT_EQ(shown.back(), 4);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), 1), 15);
  // No time at all: straight to the last one whatever the curve.
  value = 0;
  tweens.To([&] { return value; }, [&](float v) { value = v; }, 4.f, 0.f).SetEase(Ease::Flash);
  Frames(1);
  EXPECT_FLOAT_EQ(value, 4);
}

TEST_F(TweenTest, TweenOnADestroyedNodeStopsWithoutTouchingIt) {
  Node* doomed = scene.Root()->CreateChild("Doomed");
  auto* img = doomed->AddComponent<Image>();
  int updates = 0;
  tw::LocalMoveX(doomed, 100, 1.f).OnUpdate([&] { ++updates; });
  tw::Fade(img, 0, 1.f);
  // A sequence owned elsewhere with a step on the doomed node carries on without that step.
  tw::NewSequence(node)
      .Append(tw::ShakePosition(doomed, 1.f, 10))
      .Join(tw::LocalMoveX(node, 100, 1.f).SetEase(Ease::Linear))
      .AppendCallback(Mark("seqEnd"));
  Frames(10);
  EXPECT_EQ(updates, 10);
  doomed->Destroy();
  Frames(1);  // gone at the end of this frame
  EXPECT_EQ(scene.Find("Doomed"), nullptr);
  EXPECT_EQ(updates, 11);
  Frames(60);  // AddressSanitizer would catch a write to the freed node
  EXPECT_EQ(updates, 11);
  EXPECT_FLOAT_EQ(X(), 100);
  EXPECT_EQ(log, std::vector<std::string>{"seqEnd@60"});
  EXPECT_EQ(scene.Tweens().ActiveCount(), 0u);
}

TEST_F(TweenTest, NodeFreedByACallbackInTheMiddleOfTheTweenPass) {
  Node* doomed = scene.Root()->CreateChild("Doomed");
  tw::LocalMoveX(node, 10, 0.1f).OnComplete([&] { scene.Root()->DetachChild(doomed); });
  tw::LocalMoveX(doomed, 100, 1.f);  // later in the same pass, on memory already freed
  Frames(30);
  EXPECT_EQ(scene.Find("Doomed"), nullptr);
  EXPECT_EQ(scene.Tweens().ActiveCount(), 0u);
}

TEST_F(TweenTest, SequenceKilledByItsOwnCallbackStopsThere) {
  SequenceHandle seq = tw::NewSequence(node);
  seq.AppendCallback(Mark("a"))
      .AppendCallback([&] { seq.Kill(); })
      .AppendCallback(Mark("never"))
      .Append(tw::LocalMoveX(node, 100, 0.1f));
  Frames(20);
  EXPECT_EQ(log, std::vector<std::string>{"a@1"});
  EXPECT_FLOAT_EQ(X(), 0);
  EXPECT_EQ(scene.Tweens().ActiveCount(), 0u);
}

TEST_F(TweenTest, AlphaFadeTowards255IsOpaqueEarly) {
  auto* img = node->AddComponent<Image>();
  auto* group = node->AddComponent<CanvasGroup>();
  img->SetAlpha(0);
  group->SetAlpha(0);
  tw::Fade(img, 255, 1.5f).SetEase(Ease::InExpo);
  tw::Fade(group, 255, 1.f).SetEase(Ease::Linear);
  Frames(30);  // 0.5 s
  EXPECT_NEAR(group->alpha, 127.5f, 1e-2);
  EXPECT_NEAR(img->Alpha(), 255 * std::pow(2.f, 10 * (1 / 3.f) - 10), 1e-3);
  Frames(30);
  EXPECT_FLOAT_EQ(group->alpha, 255);
  EXPECT_GT(img->Alpha(), 1);  // past opaque a third of the way before its end
  EXPECT_FLOAT_EQ(img->color.ClampedAlpha(), 1);
  Frames(30);
  EXPECT_FLOAT_EQ(img->Alpha(), 255);
}

TEST_F(TweenTest, ColorAndFill) {
  auto* img = node->AddComponent<Image>();
  img->color = {0, 0, 0, 1};
  img->fillAmount = 0;
  tw::ColorTo(img, {1, 0.5f, 0, 0}, 1.f).SetEase(Ease::Linear);
  tw::FillAmount(img, 1, 0.5f).SetEase(Ease::Linear);
  Frames(15);
  EXPECT_NEAR(img->fillAmount, 0.5f, 1e-3);
  Frames(15);
  EXPECT_NEAR(img->color.r, 0.5f, 1e-3);
  EXPECT_NEAR(img->color.g, 0.25f, 1e-3);
  EXPECT_NEAR(img->color.a, 0.5f, 1e-3);
  EXPECT_FLOAT_EQ(img->fillAmount, 1);
}

std::vector<Vec2> ShakeTrace(uint64_t seed) {
  Scene scene{NZ_SOURCE_DIR "/assets"};
  scene.Seed(seed);
  Node* n = scene.Root()->CreateChild("Stage");
  n->SetLocalPosition({10, 20});
  tw::ShakePosition(n, 0.5f, 10, 10, 90, false, true);
  std::vector<Vec2> out;
  for (int i = 0; i < 40; ++i) {
    scene.Step();
    out.push_back(n->LocalPosition());
  }
  return out;
}

TEST(Shake, EndsOnItsStartAndRepeatsWithTheSameSeed) {
  auto a = ShakeTrace(7), b = ShakeTrace(7), c = ShakeTrace(8);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(a[29], (Vec2{10, 20}));  // 0.5 s
  EXPECT_EQ(a.back(), (Vec2{10, 20}));
  float furthest = 0;
  for (int i = 0; i < 29; ++i) furthest = std::max(furthest, Distance(a[i], {10, 20}));
  EXPECT_GT(furthest, 3);
  EXPECT_LE(furthest, 10.01f);
}

TEST(Shake, SnappingAndNoRandomnessSwingsOnOneLine) {
  Scene scene{NZ_SOURCE_DIR "/assets"};
  Node* n = scene.Root()->CreateChild("Stage");
  scene.Tweens().Shake([n] { return n->LocalPosition(); }, [n](Vec2 v) { n->SetLocalPosition(v); },
                       1.f, {100, 0}, 10, 0, true, false);
  for (int i = 0; i < 59; ++i) {
    scene.Step();
    Vec2 p = n->LocalPosition();
    EXPECT_EQ(p.x, std::round(p.x));
    EXPECT_EQ(p.y, 0);
    EXPECT_LE(std::abs(p.x), 100);
  }
  scene.Step();
  EXPECT_EQ(n->LocalPosition(), (Vec2{0, 0}));
}

// Starts a 0.25 s move (15 frames) from a tap, from its every-frame hook or from a routine.
class Starter : public Component, public IPointerDownHandler {
  NZ_COMPONENT(Starter)
 public:
  Node* mover = nullptr;
  bool fromUpdate = false;
  void OnPointerDown(PointerEvent&) override { Go(); }
  void Update() override {
    if (!fromUpdate) return;
    fromUpdate = false;
    Go();
  }
  Routine FromRoutine() {
    co_await NextFrame();
    Go();
  }
  void Go() {
    auto seq = tw::NewSequence(mover);
    seq.Append(tw::LocalMoveX(mover, 60, 0.25f).SetEase(Ease::Linear));
  }
};

// Whoever makes it during a frame, a tween starts counting in the next one: it ends 15 frames
// after the frame it was made in, not 14.
TEST_F(TweenTest, TweenMadeDuringAFrameStartsInTheNext) {
  for (const char* who : {"tap", "update", "routine"}) {
    node->SetLocalPosition({0, 0});
    Node* button = scene.Root()->CreateChild(std::string("Button_") + who);
    button->AddComponent<Image>();
    auto* starter = button->AddComponent<Starter>();
    starter->mover = node;
    if (std::string(who) == "tap")
      scene.GetInput().PointerDown(0, Input::NodeCenterOnScreen(button));
    if (std::string(who) == "update") starter->fromUpdate = true;
    if (std::string(who) == "routine") starter->StartRoutine(starter->FromRoutine());
    Frames(1);  // the frame it is made in
    EXPECT_FLOAT_EQ(X(), 0) << who << ": no step in the frame it was made in";
    Frames(14);
    EXPECT_NEAR(X(), 56, 1e-3) << who << ": 14 of 15 steps";
    Frames(1);
    EXPECT_FLOAT_EQ(X(), 60) << who;
    EXPECT_EQ(scene.Tweens().CountFor(node), 0) << who;
    scene.GetInput().PointerUp(0, Input::NodeCenterOnScreen(button));
    button->Destroy();
    Frames(1);
  }
}

TEST_F(TweenTest, TweensMadeInACallbackStartNextFrame) {
  tw::LocalMoveX(node, 10, 0.f).OnComplete([&] {
    tw::LocalMoveX(node, 70, 1.f).SetEase(Ease::Linear);
  });
  Frames(1);
  EXPECT_FLOAT_EQ(X(), 10);
  Frames(30);
  EXPECT_NEAR(X(), 40, 1e-2);
}

TEST_F(TweenTest, PausedTweenWaits) {
  TweenHandle t = tw::LocalMoveX(node, 60, 1.f).SetEase(Ease::Linear);
  Frames(30);
  t.Pause();
  EXPECT_FALSE(scene.Tweens().AnyPlaying());
  Frames(30);
  EXPECT_NEAR(X(), 30, 1e-2);
  t.Play();
  Frames(15);
  EXPECT_NEAR(X(), 45, 1e-2);
}

TEST_F(TweenTest, DeadTweensAreRecycledAndTheirIdsDie) {
  TweenId first = tw::LocalMoveX(node, 1, 0.f).Id();
  Frames(1);
  EXPECT_FALSE(scene.Tweens().IsAlive(first));
  for (int round = 0; round < 5; ++round) {
    for (int i = 0; i < 100; ++i) tw::LocalMoveX(node, float(i), 0.05f);
    EXPECT_EQ(scene.Tweens().CountFor(node), 100);
    Frames(3);
    EXPECT_EQ(scene.Tweens().CountFor(node), 0);
  }
  EXPECT_EQ(scene.Tweens().ActiveCount(), 0u);
}

// Every way a tween ends leaves its handle reporting not alive from that frame on, and what is
// asked of the handle afterwards touches nothing (not even a tween that later reuses its slot).
TEST_F(TweenTest, HandleOfAnEndedTweenIsNotAlive) {
  struct Case {
    const char* how;
    std::function<void(TweenHandle&, Node*)> end;
    int frames;  // frames after the end is asked for before the handle is looked at
  };
  const Case cases[] = {
      {"killed through its handle", [](TweenHandle& h, Node*) { h.Kill(); }, 0},
      {"killed with its target", [this](TweenHandle&, Node* n) { scene.Tweens().Kill(n); }, 0},
      {"completed through its handle", [](TweenHandle& h, Node*) { h.Complete(); }, 0},
      {"its node destroyed", [](TweenHandle&, Node* n) { n->Destroy(); }, 1},
      {"ran to its end", [](TweenHandle&, Node*) {}, 30},  // 0.5 s left after 30 frames
  };
  for (const Case& c : cases) {
    Node* n = scene.Root()->CreateChild("Target");
    TweenHandle h = tw::LocalMoveX(n, 60, 1.f).SetEase(Ease::Linear);
    Frames(30);
    EXPECT_TRUE(h.Alive()) << c.how;
    EXPECT_TRUE(h.IsPlaying()) << c.how;
    c.end(h, n);
    if (c.frames > 1) {
      Frames(c.frames - 1);
      EXPECT_TRUE(h.Alive()) << c.how << ": one frame before its end";
      Frames(1);
    } else {
      Frames(c.frames);
    }
    EXPECT_FALSE(h.Alive()) << c.how;
    EXPECT_FALSE(h.IsPlaying()) << c.how;
    // Enough dead tweens to hand the old slot out again: the old handle must not reach it.
    for (int i = 0; i < 200; ++i) tw::LocalMoveY(node, 0, 0.f);
    Frames(1);
    TweenHandle fresh = tw::LocalMoveY(node, 100, 1.f);
    h.Kill();
    h.Pause();
    h.SetEase(Ease::InBack).SetLoops(3).OnComplete([] { ADD_FAILURE() << "dead tween completed"; });
    EXPECT_FALSE(h.Alive()) << c.how;
    EXPECT_TRUE(fresh.Alive()) << c.how;
    EXPECT_TRUE(fresh.IsPlaying()) << c.how;
    fresh.Kill();
    if (c.frames != 1) n->Destroy();
    Frames(1);
  }
}

// Handles kept past the scene that made them: asking them anything is safe and reports nothing.
TEST(TweenHandles, OutlivingTheirManagerIsSafe) {
  TweenHandle move;
  SequenceHandle seq;
  {
    Scene scene{NZ_SOURCE_DIR "/assets"};
    Node* n = scene.Root()->CreateChild("n");
    move = tw::LocalMoveX(n, 10, 1.f);
    seq = tw::NewSequence(n).AppendInterval(1.f);
    scene.Step();
    EXPECT_TRUE(move.Alive());
    EXPECT_TRUE(seq.Alive());
  }
  EXPECT_FALSE(move.Alive());
  EXPECT_FALSE(seq.Alive());
  EXPECT_FLOAT_EQ(seq.Duration(), 0.f);
  move.Pause();
  move.Play();
  move.Kill(true);
  seq.Append(move).AppendCallback([] { ADD_FAILURE() << "ran after its scene"; }).SetLoops(2);
  seq.Kill();
  EXPECT_FALSE(move.IsComplete());
}

// A paused sequence held by its handle stands still to the frame and carries on from there.
TEST_F(TweenTest, SequencePausedThroughItsHandle) {
  SequenceHandle seq = tw::NewSequence(node);
  seq.Append(tw::LocalMoveX(node, 60, 1.f).SetEase(Ease::Linear)).AppendCallback(Mark("end"));
  Frames(20);
  seq.Pause();
  Frames(40);
  EXPECT_NEAR(X(), 20, 1e-2);
  EXPECT_TRUE(seq.Alive()) << "paused is not dead";
  seq.Play();
  Frames(39);
  EXPECT_TRUE(log.empty());
  Frames(1);
  EXPECT_EQ(log, std::vector<std::string>{"end@100"});
  EXPECT_FLOAT_EQ(X(), 60);
  EXPECT_FALSE(seq.Alive());
}

TEST_F(TweenTest, NodeOutsideTheSceneGetsATweenThatNeverRuns) {
  Node loose("Loose");
  TweenHandle t = tw::LocalMoveX(&loose, 100, 0.1f);
  Frames(10);
  EXPECT_FLOAT_EQ(loose.LocalPosition().x, 0);
  t.Kill();
  TweenHandle none =
      tw::LocalMoveX(nullptr, 1, 1).SetEase(Ease::Linear);  // chained calls still work
  (void)none;
}

TEST_F(TweenTest, CannotNestATweenTwiceOrOneAlreadyRunning) {
  TweenHandle running = tw::LocalMoveX(node, 100, 1.f);
  Frames(1);
  SequenceHandle seq = tw::NewSequence(node);
  TweenHandle a = tw::Scale(node, 2, 0.5f);
  seq.Append(running).Append(a).Append(a);
  EXPECT_FLOAT_EQ(seq.Duration(), 0.5f);
}

}  // namespace
}  // namespace nz

namespace nz {
namespace {

// How long the tweens stand still, as the window reads it to leave frames out: over 300 frames
// of each shape, no frame inside a promised rest changes anything, and the rest ends on the
// frame the change comes in (never earlier than promised, never promised short where it rests).
TEST_F(TweenTest, QuietForIsARestNoFrameInsideOfChangesAnything) {
  struct Case {
    const char* what;
    std::function<void(Scene&, Node*)> start;
    int restFrames;  // frames promised quiet over the run, summed (-1: at least 1, no exact count)
  } cases[] = {
      {"the next mark: a second's rest, a quarter's drop, for ever",
       [](Scene& sc, Node* n) {
         SequenceHandle s = sc.Tweens().NewSequence();
         s.AppendInterval(1.0f).Append(tw::LocalMoveY(n, -8, 0.25f));
         s.SetLoops(-1, LoopType::Restart);
       },
       -1},
      {"a drop, then a rest to the loop's end, which winds it back",
       [](Scene& sc, Node* n) {
         SequenceHandle s = sc.Tweens().NewSequence();
         s.Append(tw::LocalMoveY(n, -8, 0.25f)).AppendInterval(0.75f);
         s.SetLoops(-1, LoopType::Restart);
       },
       -1},
      {"a move waiting out its delay, then moving",
       [](Scene&, Node* n) { tw::LocalMoveX(n, 50, 0.5f).SetDelay(2.0f); }, -1},
      {"a sequence with a callback in its rest",
       [](Scene& sc, Node* n) {
         SequenceHandle s = sc.Tweens().NewSequence();
         s.AppendInterval(0.5f).AppendCallback([] {});
         s.AppendInterval(0.5f).Append(tw::LocalMoveX(n, 10, 0.25f));
       },
       -1},
      {"a yoyo: rests going forwards, none winding back", [](Scene& sc, Node* n) {
         SequenceHandle s = sc.Tweens().NewSequence();
         s.AppendInterval(0.5f).Append(tw::LocalMoveX(n, 10, 0.25f));
         s.SetLoops(4, LoopType::Yoyo);
       },
       -1},
      {"an eased sequence", [](Scene& sc, Node* n) {
         SequenceHandle s = sc.Tweens().NewSequence();
         s.AppendInterval(0.5f).Append(tw::LocalMoveX(n, 10, 0.25f));
         s.SetEase(Ease::InQuad);
       },
       0},
      {"a move told of every step",
       [](Scene&, Node* n) { tw::LocalMoveX(n, 10, 3.f).OnUpdate([] {}); }, 0},
      {"a step with a delay of its own inside a sequence",
       [](Scene& sc, Node* n) {
         SequenceHandle s = sc.Tweens().NewSequence();
         s.Append(tw::LocalMoveX(n, 10, 0.25f).SetDelay(1.0f));
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scene.Tweens().KillAll();
    Frames(1);
    c.start(scene, node);
    int promisedUntil = 0, changeAt = 0, rested = 0, restsEnded = 0;
    for (int f = 1; f <= 300; ++f) {
      double q = scene.Tweens().QuietFor();
      if (std::isinf(q)) {  // nothing is to move again: no frame may change anything
        scene.Step();
        EXPECT_FALSE(scene.Tweens().ChangedLastUpdate()) << "frame " << f << " after the end";
        continue;
      }
      // Frame f takes the clock 1/60 s on: the change q from now comes in frame f + m - 1.
      int m = static_cast<int>(std::ceil(q * 60 - 1e-6));
      if (m >= 2 && f + m - 2 > promisedUntil) {
        promisedUntil = f + m - 2;
        changeAt = f + m - 1;
      }
      scene.Step();
      bool changed = scene.Tweens().ChangedLastUpdate();
      if (f <= promisedUntil) {
        EXPECT_FALSE(changed) << "frame " << f << " of a rest to frame " << promisedUntil;
        ++rested;
      } else if (f == changeAt) {
        EXPECT_TRUE(changed) << "the rest that ended before frame " << f << " was promised short";
        ++restsEnded;
      }
    }
    if (c.restFrames < 0) {
      EXPECT_GT(rested, 0);
      EXPECT_GT(restsEnded, 0);
    } else {
      EXPECT_EQ(rested, c.restFrames);
    }
  }
}

// A slow change with a visible step, run as the window runs it (the frames QuietFor promises
// quiet are left out, the next one takes their time): every frame run moves the value at least
// a step from the one drawn before, or ends a loop; no more than a frame's own change beyond a
// step; a handful of frames instead of all. Run frame by frame it writes what a tween without
// the step writes.
TEST_F(TweenTest, AVisibleStepDrawsASlowChangeOnlyInSteps) {
  struct Case {
    const char* what;
    Ease ease;
    float to, duration, step;
    int loops;
    int maxFramesRun;  // over the whole run of the tween (all frames: duration * 60 * loops)
  } cases[] = {
      {"linear, a quarter at a time", Ease::Linear, 100, 1.f, 25, 1, 6},
      {"the start button's breath: cubic in, yoyo", Ease::InCubic, 1, 1.5f, 0.05f, 4, 4 * 30},
      {"a slow drift out, a step of a pixel", Ease::OutQuad, 40, 2.f, 1, 1, 48},
      {"no change at all", Ease::Linear, 0, 1.f, 1, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scene.Tweens().KillAll();
    node->SetLocalPosition({0, 0});
    // The same tween without the step, in a scene of its own stepped alike.
    Scene twin{NZ_SOURCE_DIR "/assets"};
    Node* plain = twin.Root()->CreateChild("Plain");
    tw::LocalMoveX(node, c.to, c.duration)
        .SetEase(c.ease)
        .SetLoops(c.loops, LoopType::Yoyo)
        .SetVisibleStep(c.step);
    tw::LocalMoveX(plain, c.to, c.duration).SetEase(c.ease).SetLoops(c.loops, LoopType::Yoyo);
    // Frame by frame, both write the same values.
    for (int f = 0; f < 20; ++f) {
      scene.Step();
      twin.Step();
      ASSERT_EQ(X(), plain->LocalPosition().x) << "frame " << f;
    }
    // Now as the window runs it, from where the two stand.
    const double d = c.duration;
    int framesRun = 0;
    float drawn = X();
    int frame = 20;
    const int lastFrame = static_cast<int>(std::lround(d * 60 * c.loops));
    // The most a frame of the fixed step moves it (cubic's steepest slope is 3 over its length).
    const float perFrame = std::abs(c.to) * 3.f / static_cast<float>(d * 60);
    while (frame < lastFrame && framesRun < 1000) {
      double q = scene.Tweens().QuietFor();
      if (std::isinf(q)) break;
      int m = std::max(1, static_cast<int>(std::floor(q * 60 + 1e-6)));
      scene.Step(m * static_cast<double>(kStep));
      twin.Step(m * static_cast<double>(kStep));
      frame += m;
      ++framesRun;
      const float moved = std::abs(X() - drawn);
      const bool loopEnd = std::abs(std::fmod(frame, d * 60)) < 1.5 ||
                           std::abs(std::fmod(frame, d * 60) - d * 60) < 1.5;
      if (!loopEnd && frame < lastFrame) {
        EXPECT_GE(moved, c.step - 1e-3f) << "frame " << frame << " drawn for less than a step";
      }
      EXPECT_LE(moved, c.step + perFrame + 1e-3f) << "frame " << frame << " came late";
      drawn = X();
    }
    EXPECT_LE(framesRun, c.maxFramesRun);
    Frames(2);  // both ended: at the same place
    twin.Step();
    twin.Step();
    EXPECT_FLOAT_EQ(X(), plain->LocalPosition().x);
  }
}

// A tween on a node out of view (inactive) changes nothing that shows: the window may sleep to
// the end of its loop, or of its step in a sequence (the next mark left running behind a
// puzzle), and wakes for every frame again once the node is back in view. A tween given another
// target afterwards no longer speaks for the node.
TEST_F(TweenTest, ATweenOutOfViewRestsToTheEndOfItsLoop) {
  SequenceHandle mark = scene.Tweens().NewSequence();
  mark.AppendInterval(1.0f).Append(tw::LocalMoveY(node, -8, 0.25f));
  mark.SetLoops(-1, LoopType::Restart);
  Frames(70);  // 70 / 60 s: into the drop
  EXPECT_EQ(scene.Tweens().QuietFor(), 0);
  node->SetActive(false);
  EXPECT_NEAR(scene.Tweens().QuietFor(), 1.25 - 70.0 / 60, 1e-4);
  Frames(6);  // the drop's end, then the next loop's rest
  EXPECT_NEAR(scene.Tweens().QuietFor(), 1.0 - 1.0 / 60, 1e-4);
  node->SetActive(true);
  EXPECT_NEAR(scene.Tweens().QuietFor(), 1.0 - 1.0 / 60, 1e-4);  // in view, the rest is as it was
  mark.Kill();

  Node* hidden = scene.Root()->CreateChild("Hidden");
  hidden->SetActive(false);
  TweenHandle move = tw::LocalMoveX(hidden, 10, 2.f);
  Frames(31);
  EXPECT_NEAR(scene.Tweens().QuietFor(), 2 - 31.0 / 60, 1e-4);
  int other = 0;
  move.SetTarget(&other);
  EXPECT_EQ(scene.Tweens().QuietFor(), 0);
}

// A paused or finished tween never moves again; one just made waits out its delay only.
TEST_F(TweenTest, QuietForOfPausedFinishedAndNewTweens) {
  EXPECT_TRUE(std::isinf(scene.Tweens().QuietFor()));
  TweenHandle paused = tw::LocalMoveX(node, 10, 1.f);
  paused.Pause();
  EXPECT_TRUE(std::isinf(scene.Tweens().QuietFor()));
  TweenHandle later = tw::LocalMoveY(node, 10, 1.f).SetDelay(0.5f);
  EXPECT_NEAR(scene.Tweens().QuietFor(), 0.5, 1e-5);
  Frames(15);
  EXPECT_NEAR(scene.Tweens().QuietFor(), 0.25, 1e-5);
  Frames(15);
  EXPECT_EQ(scene.Tweens().QuietFor(), 0);  // under way
  Frames(60);
  EXPECT_FALSE(later.Alive());
  EXPECT_TRUE(std::isinf(scene.Tweens().QuietFor()));
}

}  // namespace
}  // namespace nz
