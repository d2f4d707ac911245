// Zoom and pan of the puzzle picture on the fixed clock: two-finger pinches, the linear spring
// back, the desktop wheel, the scroll view's clamping, and taps on a zoomed, panned picture.
#include "engine/scene.h"
#include "puzzle_fixture.h"
#include "state/records.h"

namespace nz::test {
namespace {

class ZoomTest : public PuzzleTest {
 protected:
  void SetUp() override {
    PuzzleTest::SetUp();
    if (HasFatalFailure()) return;
    Enter(kFootprint);
    pinch->RangeScale = {0.8f, 4.f};
    pinch->RangeLimitedScale = {1.f, 3.f};
    pinch->TweenSecond = 0.25f;
  }
  // Two fingers level with each other, `apart` units apart around x = 375 on the picture.
  void Fingers(float apart, int count = 2) {
    std::vector<Vec2> t = {{375 - apart / 2, 800}, {375 + apart / 2, 800}};
    if (count == 3) t.push_back({375, 600});
    if (count == 1) t.resize(1);
    if (count == 0) t.clear();
    scene->GetInput().SetTouches(t);
    Step();
  }
  void Release() {
    scene->GetInput().SetTouches({});
    Step();  // the lifted fingers still count in the frame they leave
    Step();
  }
  Rect ContentRect() { return pinch->content->CanvasRect(); }
  Rect ViewRect() { return pinch->content->Parent()->CanvasRect(); }
};

TEST_F(ZoomTest, SpreadingFrom200To300GivesOneAndAHalf) {
  Fingers(200);
  EXPECT_TRUE(pinch->IsPinch());
  EXPECT_FLOAT_EQ(pinch->scale, 1.f) << "the starting frame only measures";
  Fingers(300);
  EXPECT_FLOAT_EQ(pinch->scale, 1.5f);
  EXPECT_FLOAT_EQ(pinch->wrapper->localScale().x, 1.5f);
  EXPECT_FLOAT_EQ(pinch->content->sizeDelta().x, 750 * 1.5f);
  // A second pinch starts from the scale the first left.
  Release();
  Fingers(100);
  Fingers(200);
  EXPECT_FLOAT_EQ(pinch->scale, 3.f);
}

TEST_F(ZoomTest, PinchIsHeldWithinRangeScale) {
  Fingers(100);
  Fingers(1000);
  EXPECT_FLOAT_EQ(pinch->scale, 4.f);
  Fingers(10);
  EXPECT_FLOAT_EQ(pinch->scale, 0.8f);
}

TEST_F(ZoomTest, ThirdFingerKeepsThePinchOneFingerEndsIt) {
  Fingers(200);
  Fingers(300, 3);
  EXPECT_TRUE(pinch->IsPinch());
  Fingers(400, 3);
  EXPECT_FLOAT_EQ(pinch->scale, 2.f) << "the first two fingers measure";
  Fingers(400, 1);
  Step();
  EXPECT_FALSE(pinch->IsPinch());
}

TEST_F(ZoomTest, FingersLandingInDifferentFramesStartWhenThereAreTwo) {
  scene->GetInput().SetTouches({{300, 800}});
  Step();
  EXPECT_FALSE(pinch->IsPinch());
  scene->GetInput().SetTouches({{300, 800}, {500, 800}});
  Step();
  EXPECT_TRUE(pinch->IsPinch());
  EXPECT_FLOAT_EQ(pinch->scale, 1.f);
}

TEST_F(ZoomTest, ReleasedAboveTheLimitFallsLinearlyToIt) {
  Fingers(200);
  Fingers(720);  // 3.6
  ASSERT_FLOAT_EQ(pinch->scale, 3.6f);
  Release();
  ASSERT_TRUE(pinch->IsSpringingBack());
  // 0.6 over 0.25 s: 0.04 a frame, the first one in the frame the fingers are gone.
  float last = pinch->scale;
  EXPECT_NEAR(last, 3.56f, 1e-4);
  int frames = 1;
  while (pinch->IsSpringingBack() && frames < 100) {
    Step();
    if (pinch->IsSpringingBack() || pinch->scale != last) {
      EXPECT_NEAR(last - pinch->scale, 0.04f, 1e-4) << "frame " << frames;
      ++frames;
    }
    last = pinch->scale;
  }
  EXPECT_NEAR(frames * kFrame, 0.25, kFrame + 1e-6);
  EXPECT_NEAR(pinch->scale, 3.f, 0.04f + 1e-4);
  EXPECT_LE(pinch->scale, 3.f + 1e-4);
  Run(1);
  EXPECT_EQ(pinch->scale, last) << "not snapped afterwards";
}

TEST_F(ZoomTest, ReleasedBelowTheLimitRisesToIt) {
  Fingers(200);
  Fingers(180);  // 0.9
  Release();
  Run(0.5);
  EXPECT_NEAR(pinch->scale, 1.f, 0.02f);
  EXPECT_GE(pinch->scale, 0.98f);
}

TEST_F(ZoomTest, ReleasedInsideTheRangeStaysPut) {
  Fingers(200);
  Fingers(400);
  Release();
  EXPECT_FALSE(pinch->IsSpringingBack());
  Run(1);
  EXPECT_FLOAT_EQ(pinch->scale, 2.f);
}

// A player looking at the picture: nothing changes until a finger or the wheel comes, so the
// window may leave frames out; never while fingers are down or the picture springs back.
TEST_F(ZoomTest, ThePictureStandsStillBetweenTouches) {
  Run(2);
  // The fixture comes straight in, past the title's start button, whose slow fade a tap on it
  // would have ended.
  scene->Tweens().KillAll();
  Step();
  EXPECT_GT(scene->QuietFor(), 0.1);
  Fingers(200);
  EXPECT_EQ(scene->QuietFor(), 0);
  Fingers(720);
  Release();
  ASSERT_TRUE(pinch->IsSpringingBack());
  EXPECT_EQ(scene->QuietFor(), 0);
  Run(0.5);
  ASSERT_FALSE(pinch->IsSpringingBack());
  EXPECT_GT(scene->QuietFor(), 0.1);
}

TEST_F(ZoomTest, ThePinchZoomsWhileADialogIsOpen) {
  Record<PlayGate>(GM()).isPlaying = false;
  play->ShowQuestion();
  Fingers(200);
  Fingers(300);
  EXPECT_FLOAT_EQ(pinch->scale, 1.5f);
}

TEST_F(ZoomTest, LiftingPinchFingersIsNoTap) {
  Fingers(200);
  Fingers(200);
  Release();
  Run(5);
  EXPECT_EQ(Count("se", "id", "etoki_tap"), 0);
  EXPECT_EQ(LayerTime("MissLayer"), -1);
}

TEST_F(ZoomTest, WheelZoomsAboutThePointerWithinTheLimitedRange) {
  Vec2 at{200, 900};
  Vec2 before = play->TapToIllustrationPixels(at);
  scene->GetInput().Wheel(at, {0, 1}, false);
  Step();
  EXPECT_NEAR(pinch->scale, PinchScalingManager::kWheelStep, 1e-5);
  Vec2 after = play->TapToIllustrationPixels(at);
  EXPECT_NEAR(after.x, before.x, 0.01);
  EXPECT_NEAR(after.y, before.y, 0.01);
  scene->GetInput().Wheel(at, {0, 1}, true);  // ctrl + wheel, as a touchpad pinches
  Step();
  EXPECT_NEAR(pinch->scale, PinchScalingManager::kWheelStep * PinchScalingManager::kWheelStep,
              1e-4);
  for (int i = 0; i < 20; ++i) {
    scene->GetInput().Wheel(at, {0, 1}, false);
    Step();
  }
  EXPECT_FLOAT_EQ(pinch->scale, 3.f);
  for (int i = 0; i < 30; ++i) {
    scene->GetInput().Wheel(at, {0, -1}, false);
    Step();
  }
  EXPECT_FLOAT_EQ(pinch->scale, 1.f);
  // The view is back to showing the whole picture, exactly.
  EXPECT_EQ(ContentRect(), ViewRect());
}

TEST_F(ZoomTest, WheelOverTheBarDoesNothing) {
  scene->GetInput().Wheel({375, 1300}, {0, 1}, false);
  Step();
  EXPECT_FLOAT_EQ(pinch->scale, 1.f);
}

TEST_F(ZoomTest, DraggingPansAndTheViewStaysCovered) {
  pinch->ZoomAbout({0, 0}, 2.f);
  Input& in = scene->GetInput();
  in.PointerDown(0, {375, 750});
  Step();
  in.PointerMove(0, {395, 750});  // past the drag threshold: the drag starts here
  Step();
  in.PointerMove(0, {495, 700});
  Step();
  Rect moved = ContentRect();
  EXPECT_NEAR(moved.Center().x, ViewRect().Center().x + 100, 0.01) << "the picture follows";
  in.PointerMove(0, {2000, -500});
  Step();
  in.PointerUp(0, {2000, -500});
  Step();
  Rect c = ContentRect(), v = ViewRect();
  EXPECT_LE(c.x, v.x + 0.01);
  EXPECT_GE(c.XMax(), v.XMax() - 0.01);
  EXPECT_LE(c.y, v.y + 0.01);
  EXPECT_GE(c.YMax(), v.YMax() - 0.01);
  EXPECT_EQ(Count("se", "id", "etoki_tap"), 0) << "a drag is no tap";
  // Zooming out again keeps it covered too.
  pinch->ResetScaling();
  EXPECT_EQ(ContentRect(), ViewRect());
}

TEST_F(ZoomTest, ATapOnTheZoomedPictureHitsWhatIsShown) {
  pinch->ZoomAbout({0, 0}, 2.f);
  // Pixel (200, 300) was at screen (200, 918); doubled about the view's middle
  // (375, 750.5) it is now at (25, 1085.5).
  Tap({200, 918});
  Run(4.9);
  EXPECT_GE(LayerTime("MissLayer"), 0) << "where the answer was before zooming";
  Enter(kFootprint);
  pinch->ZoomAbout({0, 0}, 2.f);
  Tap({25, 1085.5f});
  Run(4.9);
  EXPECT_GE(LayerTime("ClearLayer"), 0);
}

TEST_F(ZoomTest, EveryFreshPuzzleAndEveryOutcomeStartsAtScaleOne) {
  pinch->ZoomAbout({0, 0}, 2.5f);
  Enter(kClocks);
  EXPECT_FLOAT_EQ(pinch->scale, 1.f);
  pinch->ZoomAbout({0, 0}, 2.5f);
  play->ShowMissLayer();
  EXPECT_FLOAT_EQ(pinch->scale, 1.f);
  EXPECT_EQ(ContentRect(), ViewRect());
}

}  // namespace
}  // namespace nz::test
