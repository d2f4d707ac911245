// Press feedback, flick classification and the polled touch.
#include <gtest/gtest.h>

#include "engine/log.h"
#include "ui/click.h"
#include "ui/touch_manager.h"
#include "ui_fixture.h"

namespace nz::test {
namespace {

using CT = CustomClickEvent::CallbackType;
using Anim = CustomClickEvent::Animation;

// A bare scene with one pressable element in the middle of the screen.
struct PressScene {
  // Everything posted through Down and Up lands in this scene's input and is worked off by the
  // next Step, so a test must run frames before it looks at a result.
  Scene scene{AssetsDir()};
  Node* btn = nullptr;
  // The scale is set before a test adds its CustomClickEvent, so the component finds it in place
  // as the scale to shrink from and return to.
  explicit PressScene(Vec2 scale = {1, 1}) {
    btn = scene.Root()->CreateChild("btn");
    btn->SetSizeDelta({200, 100});
    btn->SetLocalScale(scale);
    btn->AddComponent<Image>();
  }
  void Down() { scene.GetInput().PointerDown(0, Input::NodeCenterOnScreen(btn)); }
  void Up() { scene.GetInput().PointerUp(0, Input::NodeCenterOnScreen(btn)); }
  // One Step is one frame of 1/60 s, so 6 frames make the 0.1 s that the press animation takes.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) scene.Step();
  }
};

TEST(PressFeedback, ClickOnlyButtonShrinksByATenthWhileHeldAndComesBack) {
  PressScene p;
  auto* c = p.btn->AddComponent<CustomClickEvent>();
  int clicks = 0;
  c->RegisterCallback(
      CT::PointerClick, [&] { ++clicks; }, Anim::Default);
  p.Down();
  // One frame takes the press and two animate, a third of the way. Only open bounds are checked,
  // so the easing curve may change without breaking this.
  p.Frames(3);  // 0.05 s
  float mid = p.btn->localScale().x;
  EXPECT_LT(mid, 1.f);
  EXPECT_GT(mid, 0.9f);
  // 3 + 4 = 7 frames: the press's own and six of animation.
  p.Frames(4);  // 0.1 s counted from the frame after the press
  EXPECT_FLOAT_EQ(p.btn->localScale().x, 0.9f);
  EXPECT_FLOAT_EQ(p.btn->localScale().y, 0.9f);
  // Holding on must neither shrink further nor spring back, and no click may be counted before the
  // release.
  p.Frames(10);
  EXPECT_FLOAT_EQ(p.btn->localScale().x, 0.9f);
  EXPECT_EQ(clicks, 0);
  p.Up();
  // The click is counted in the frame that takes the release; the way back to full size needs six
  // more.
  p.Frames(1);
  EXPECT_EQ(clicks, 1);
  p.Frames(6);  // 0.1 s after the frame of the release
  EXPECT_FLOAT_EQ(p.btn->localScale().x, 1.f);
  EXPECT_FLOAT_EQ(p.btn->localScale().y, 1.f);
}

TEST(PressFeedback, ShrinkIsTakenFromTheScaleTheElementWasCreatedWith) {
  // Unequal axes tell subtraction from multiplication: 0.1 comes off each, giving 1.9 and 1.4,
  // where a factor of 0.9 would give 1.8 and 1.35.
  PressScene p({2.f, 1.5f});
  p.btn->AddComponent<CustomClickEvent>();
  p.Down();
  p.Frames(7);  // the press's frame, then 0.1 s
  EXPECT_FLOAT_EQ(p.btn->localScale().x, 1.9f);
  EXPECT_FLOAT_EQ(p.btn->localScale().y, 1.4f);
  p.Up();
  p.Frames(7);
  EXPECT_FLOAT_EQ(p.btn->localScale().x, 2.f);
}

TEST(PressFeedback, AReleaseDuringTheShrinkEndsBackOnTheOriginalScale) {
  PressScene p;
  p.btn->AddComponent<CustomClickEvent>();
  p.Down();
  // The release arrives while the shrink is still running, so the way back has to win over it.
  p.Frames(2);
  p.Up();
  // Twelve frames are 0.2 s, longer than either animation, so a shrink left running would have
  // shown its 0.9 by now.
  p.Frames(12);
  EXPECT_FLOAT_EQ(p.btn->localScale().x, 1.f);
}

// The animation played on a press depends on the registration for PointerDown, and a kind nobody
// registered still plays the default shrink. None and Original both read 1 here because the
// element starts at its original scale.
TEST(PressFeedback, DownAndUpAnimationsFollowTheirRegistration) {
  struct Case {
    const char* what;
    bool registerDown;
    Anim downAnim;
    float heldScale;  // after the press has had its 0.1 s
  } cases[] = {
      {"unregistered: shrink", false, Anim::Default, 0.9f},
      {"Default: shrink", true, Anim::Default, 0.9f},
      {"None: no animation", true, Anim::None, 1.f},
      {"Original: back to the original", true, Anim::Original, 1.f},
  };
  for (auto& k : cases) {
    PressScene p;
    auto* c = p.btn->AddComponent<CustomClickEvent>();
    int downs = 0;
    // The first row skips this, which is why its callback count must stay 0 although the button
    // shrinks.
    if (k.registerDown)
      c->RegisterCallback(
          CT::PointerDown, [&] { ++downs; }, k.downAnim);
    p.Down();
    p.Frames(7);
    EXPECT_FLOAT_EQ(p.btn->localScale().x, k.heldScale) << k.what;
    EXPECT_EQ(downs, k.registerDown ? 1 : 0) << k.what;
  }
}

TEST(PressFeedback, ASecondRegistrationOfAKindKeepsTheFirstAndIsAnError) {
  PressScene p;
  auto* c = p.btn->AddComponent<CustomClickEvent>();
  std::string ran;
  LogCapture log;
  // The return value reports whether the callback was taken: true for the first, false for the
  // second, which is dropped and does not replace the first.
  EXPECT_TRUE(c->RegisterCallback(
      CT::PointerClick, [&] { ran += "a"; }, Anim::Default));
  EXPECT_FALSE(c->RegisterCallback(
      CT::PointerClick, [&] { ran += "b"; }, Anim::Default));
  EXPECT_TRUE(log.Contains("PointerClick is already registered"));
  p.Down();
  p.Frames(1);
  p.Up();
  p.Frames(1);
  EXPECT_EQ(ran, "a");
  // After this the same press and release adds nothing, so the string stays at one "a".
  c->DeleteCallback();
  p.Down();
  p.Frames(1);
  p.Up();
  p.Frames(1);
  EXPECT_EQ(ran, "a");
}

TEST(PressFeedback, QZButtonGivesFeedbackWithAllFiveKindsRegistered) {
  PressScene p;
  auto* q = p.btn->AddComponent<QZ_Button>();
  // The component gets a frame before it is asked which callbacks it has registered.
  p.Frames(1);
  for (auto k :
       {CT::PointerEnter, CT::PointerDown, CT::PointerUp, CT::PointerClick, CT::PointerExit})
    EXPECT_TRUE(q->HasCallback(k));
  p.Down();
  p.Frames(7);  // the press's frame, then 0.1 s
  // 0.9 also shows that its own PointerDown registration keeps the shrink; with None or Original
  // the scale would be 1, as in the table above.
  EXPECT_FLOAT_EQ(p.btn->localScale().x, 0.9f);
}

// ---------------------------------------------------------------- flicks

struct FlickScene {
  Scene scene{AssetsDir()};
  ModelManager* mm = nullptr;
  int rights = 0, lefts = 0;
  FlickScene() {
    mm = scene.Root()->CreateChild("Managers")->AddComponent<ModelManager>();
    // The manager gets one frame before Initialize, which then sets the state the tests start
    // from, IsFlick off included.
    scene.Step();
    mm->Initialize();
    // The callbacks capture this object's address, so a FlickScene must stay where it was built
    // and not be copied or moved.
    mm->AddGestureCallback(FlickDirection::Right, [this] { ++rights; });
    mm->AddGestureCallback(FlickDirection::Left, [this] { ++lefts; });
  }
};

// The larger axis decides and must exceed 30: 300 to 331 is 31 and flicks right, 300 to 330 is not
// enough. Equal axes give "touch", a plain tap with 0 and 0 included. A start above y = 1150
// clears Direction and runs nothing.
TEST(Flick, ClassificationTable) {
  struct Case {
    // y grows upwards: from 500 to 800 is "up".
    Vec2 start, end;
    // Needed because a move too small to classify keeps the old Direction and runs its callback
    // again: 20 across after "right" counts one more right.
    const char* before;  // Direction before the flick
    const char* after;
    int rights, lefts;
  } cases[] = {
      {{100, 600}, {300, 620}, "", "right", 1, 0},      {{400, 600}, {200, 590}, "", "left", 0, 1},
      {{300, 500}, {310, 800}, "", "up", 0, 0},         {{300, 800}, {290, 500}, "", "down", 0, 0},
      {{300, 600}, {331, 600}, "", "right", 1, 0},       // just past 30
      {{300, 600}, {330, 600}, "left", "left", 0, 1},    // 30 is not past it: keeps, runs left
      {{300, 600}, {320, 605}, "right", "right", 1, 0},  // small move keeps the last flick
      {{300, 600}, {305, 620}, "left", "left", 0, 1},    // small vertical move keeps it too
      {{300, 600}, {340, 640}, "right", "touch", 0, 0},  // |dx| = |dy|
      {{300, 600}, {300, 600}, "left", "touch", 0, 0},   // a tap
      {{100, 1200}, {300, 1200}, "right", "", 0, 0},     // starts near the top
      {{100, 1150}, {300, 1150}, "", "right", 1, 0},     // 1150 itself still counts
      // Only where the press started counts, not where it ended.
      {{100, 1200}, {400, 1100}, "left", "", 0, 0},      // from the top down past 1150
      {{100, 1151}, {400, 1120}, "left", "", 0, 0},      // just above the line
      {{100, 1100}, {400, 1200}, "", "right", 1, 0},     // from below up past 1150
      {{100, 1150}, {400, 1250}, "", "right", 1, 0},
  };
  for (auto& k : cases) {
    FlickScene f;
    f.mm->Direction = k.before;
    // Called directly, so neither touches nor IsFlick play a part in the table.
    f.mm->Classify(k.start, k.end);
    std::string label = std::to_string(k.start.x) + "," + std::to_string(k.start.y) + " -> " +
                        std::to_string(k.end.x) + "," + std::to_string(k.end.y);
    EXPECT_EQ(f.mm->Direction, k.after) << label;
    // Both counters are compared in every row, so a callback run for the wrong side shows up too;
    // "up" and "down" leave both at 0.
    EXPECT_EQ(f.rights, k.rights) << label;
    EXPECT_EQ(f.lefts, k.lefts) << label;
  }
}

TEST(Flick, RecognisedFromRealTouchesOnlyWhileIsFlick) {
  FlickScene f;
  // UpdateTask is called by hand after each Step, so the manager sees press, move and release in
  // separate frames.
  auto drag = [&](Vec2 a, Vec2 b) {
    f.scene.GetInput().PointerDown(0, a);
    f.scene.Step();
    f.mm->UpdateTask();
    f.scene.GetInput().PointerMove(0, b);
    f.scene.Step();
    f.mm->UpdateTask();
    f.scene.GetInput().PointerUp(0, b);
    f.scene.Step();
    f.mm->UpdateTask();
  };
  drag({100, 600}, {400, 600});
  EXPECT_EQ(f.rights, 0);  // IsFlick is off after Initialize
  EXPECT_EQ(f.mm->Direction, "");
  f.mm->IsFlick = true;
  drag({100, 600}, {400, 600});
  EXPECT_EQ(f.rights, 1);
  EXPECT_EQ(f.mm->touchStartPos, Vec2(100, 600));
  EXPECT_EQ(f.mm->touchEndPos, Vec2(400, 600));
  drag({500, 600}, {200, 600});
  EXPECT_EQ(f.lefts, 1);
  // Press and release within one frame.
  f.scene.GetInput().PointerDown(0, {100, 600});
  // Both events wait for the same Step. Direction was "left" from the drag before, so "touch" can
  // only come from this tap, whose distance is 0 on both axes.
  f.scene.GetInput().PointerUp(0, {100, 600});
  f.scene.Step();
  f.mm->UpdateTask();
  EXPECT_EQ(f.mm->Direction, "touch");
}

TEST(Flick, GestureRegistrationsKeepTheFirstAndCanBeRemoved) {
  FlickScene f;
  std::string ran;
  // FlickScene has already registered a Right callback, and the first one is kept, so it must go
  // before the test can add its own.
  f.mm->RemoveGetstureCallback(FlickDirection::Right);
  f.mm->AddGestureCallback(FlickDirection::Right, [&] { ran += "a"; });
  f.mm->AddGestureCallback(FlickDirection::Right, [&] { ran += "b"; });
  f.mm->Classify({100, 600}, {300, 600});
  EXPECT_EQ(ran, "a");
  f.mm->RemoveGetstureCallback(FlickDirection::Right);
  f.mm->RemoveGetstureCallback(FlickDirection::Right);  // absent: nothing
  // The move is still a flick to the right, but with no callback left it adds nothing to the
  // string.
  f.mm->Classify({100, 600}, {300, 600});
  EXPECT_EQ(ran, "a");
}

TEST(Flick, InitializeMeasuresTheScreen) {
  FlickScene f;
  // Switched on first so that the second Initialize, after the one in FlickScene, has something to
  // reset.
  f.mm->IsFlick = true;
  f.mm->Initialize();
  EXPECT_FALSE(f.mm->IsFlick);
  EXPECT_EQ(f.mm->ScreenSize, Vec2(750, 1334));
  EXPECT_TRUE(f.mm->IsVivration);
  // The smaller number comes first in both calls. For 9 and 24: 24 mod 9 = 6, 9 mod 6 = 3, 6 mod 3
  // = 0, so 3.
  EXPECT_EQ(ModelManager::Gcd(750, 1334), 2);
  EXPECT_EQ(ModelManager::Gcd(9, 24), 3);
}

// ---------------------------------------------------------------- polled touch

TEST(TouchPoll, FollowsTheFirstTouchAndKeepsTheLastPositionWhenNoneIsLeft) {
  Scene scene(AssetsDir());
  TouchManager t;
  scene.GetInput().PointerDown(0, {120, 340});
  scene.Step();
  // The manager is no component here: it learns of a touch only through update, called after each
  // Step.
  t.update(scene.GetInput());
  EXPECT_TRUE(t._touch_flag);
  EXPECT_EQ(t._touch_position, Vec2(120, 340));
  EXPECT_EQ(t._touch_phase, TouchManager::kBegan);
  // A frame without new input turns Began into Stationary.
  scene.Step();
  t.update(scene.GetInput());
  EXPECT_EQ(t._touch_phase, TouchManager::kStationary);
  scene.GetInput().PointerMove(0, {150, 360});
  scene.Step();
  t.update(scene.GetInput());
  EXPECT_EQ(t._touch_phase, TouchManager::kMoved);
  // The release is at a new place: the phase is Ended, not Moved, and the position still follows
  // to (160, 370).
  scene.GetInput().PointerUp(0, {160, 370});
  scene.Step();
  t.update(scene.GetInput());
  EXPECT_EQ(t._touch_phase, TouchManager::kEnded);
  // The first frame without a touch clears only the flag; position and phase keep their last
  // values, so a reader must check the flag first.
  scene.Step();
  t.update(scene.GetInput());
  EXPECT_FALSE(t._touch_flag);
  EXPECT_EQ(t._touch_position, Vec2(160, 370));
  EXPECT_EQ(t._touch_phase, TouchManager::kEnded);
  TouchManager copy = t.getTouch();
  EXPECT_EQ(copy._touch_position, t._touch_position);
  // Built without a position, the touch sits at (0, 0).
  EXPECT_EQ(TouchManager(true, 2)._touch_position, Vec2(0, 0));
}

}  // namespace
}  // namespace nz::test
