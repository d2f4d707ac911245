// Pointer dispatch: what a press, a release, a move and several fingers reach.
#include "engine/input.h"

#include <gtest/gtest.h>

#include "engine/scene.h"
#include "engine/ui.h"

namespace nz::test {
namespace {

// Records the pointer events it receives, tagged with its node's name.
class Catcher : public Component,
                public IPointerDownHandler,
                public IPointerUpHandler,
                public IPointerClickHandler,
                public IPointerEnterHandler,
                public IPointerExitHandler {
  NZ_COMPONENT(Catcher)
 public:
  // Has to be set before the first pointer event reaches this node, because Note dereferences it
  // unchecked. Box does so as it adds the component.
  std::vector<std::string>* log = nullptr;
  void OnPointerDown(PointerEvent&) override { Note("down"); }
  void OnPointerUp(PointerEvent&) override { Note("up"); }
  void OnPointerClick(PointerEvent&) override { Note("click"); }
  void OnPointerEnter(PointerEvent&) override { Note("enter"); }
  void OnPointerExit(PointerEvent&) override { Note("exit"); }

 private:
  // Entries read node:event, so a press on a node called front appends "front:down". The tests
  // compare whole lists, which checks the order of events as well as their targets.
  void Note(const char* what) { log->push_back(Name() + ":" + what); }
};

// Press feedback on a wrapper: takes downs and ups only.
class PressOnly : public Component, public IPointerDownHandler, public IPointerUpHandler {
  NZ_COMPONENT(PressOnly)
 public:
  std::vector<std::string>* log = nullptr;
  void OnPointerDown(PointerEvent&) override { log->push_back(Name() + ":down"); }
  void OnPointerUp(PointerEvent&) override { log->push_back(Name() + ":up"); }
};

// The log is declared before the scene, so it is destroyed after it and the pointers that handlers
// keep to it stay valid during scene teardown. The input reference comes last because it is taken
// from the scene.
struct Fixture : ::testing::Test {
  std::vector<std::string> log;
  Scene scene{""};
  Input& in = scene.GetInput();

  // A node with an Image (a raycast target), centred at (x, y) on screen.
  Node* Box(Node* parent, const std::string& name, Vec2 screenCentre, Vec2 size,
            bool catcher = true) {
    Node* n = parent->CreateChild(name);
    n->SetSizeDelta(size);
    Vec2 parentCentre = parent == scene.Root() ? Vec2{375, 667} : Input::NodeCenterOnScreen(parent);
    // A new node keeps centred anchors and pivot, so its anchored position is the offset from its
    // parent's centre. Under the root, a centre of (200, 667) becomes (-175, 0). This relies on
    // the parent being unscaled and unrotated.
    n->SetAnchoredPosition(screenCentre - parentCentre);
    n->AddComponent<Image>();
    if (catcher) n->AddComponent<Catcher>()->log = &log;
    return n;
  }
  // Press and release both come before the single Step, so a whole tap fits in one frame.
  void Tap(Vec2 p) {
    in.PointerDown(0, p);
    in.PointerUp(0, p);
    scene.Step();
  }
};

TEST_F(Fixture, TopMostTargetWins) {
  Node* back = Box(scene.Root(), "back", {375, 667}, {400, 400});
  Box(scene.Root(), "front", {375, 667}, {100, 100});
  Tap({375, 667});
  EXPECT_EQ(log,
            (std::vector<std::string>{"front:enter", "front:down", "front:up", "front:click"}));
  log.clear();
  Tap({300, 667});  // outside front, inside back
  // The pointer still counts as over front after the first tap was released, so the second tap
  // starts with front:exit.
  EXPECT_EQ(log, (std::vector<std::string>{"front:exit", "back:enter", "back:down", "back:up",
                                           "back:click"}));
  log.clear();
  // Drawn later is on top: moving back to the end of the list puts it over front.
  back->SetAsLastSibling();
  Tap({375, 667});
  // There is no back:enter here because the previous tap left the pointer over back, and back is
  // again the topmost node at the new point.
  EXPECT_EQ(log, (std::vector<std::string>{"back:down", "back:up", "back:click"}));
  EXPECT_EQ(in.Raycast({10, 10}), nullptr);
}

TEST_F(Fixture, ClickOnlyWhenDownAndUpHitTheSameElement) {
  Box(scene.Root(), "a", {200, 667}, {100, 100});
  Box(scene.Root(), "b", {500, 667}, {100, 100});
  in.PointerDown(0, {200, 667});
  scene.Step();
  in.PointerUp(0, {500, 667});
  scene.Step();
  // The release goes to the node that was pressed, not to the one under the pointer, so a gets the
  // up and b gets nothing. With different nodes at the two ends, neither is clicked.
  EXPECT_EQ(log, (std::vector<std::string>{"a:enter", "a:down", "a:up"}));
  log.clear();
  // Away and back before the release still clicks.
  in.PointerDown(0, {200, 667});
  // Node a spans 150 to 250 across and 617 to 717 up, so this point and the release point are both
  // inside it.
  in.PointerMove(0, {205, 670});
  in.PointerUp(0, {195, 660});
  scene.Step();
  EXPECT_EQ(log.back(), "a:click");
}

TEST_F(Fixture, EventsBubbleToTheNearestHandlerAndTextsTakeNoTaps) {
  Node* panel = Box(scene.Root(), "panel", {375, 667}, {300, 300});
  Node* icon = Box(panel, "icon", {375, 667}, {50, 50}, false);  // image, no handler
  Node* label = icon->CreateChild("label");
  label->SetSizeDelta({300, 300});
  label->AddComponent<Text>()->text = "tap";
  EXPECT_EQ(in.Raycast({375, 667}), icon);
  // The label covers the same 300 by 300 area as the panel. At y 780 the point is above the icon,
  // which ends at 692, but still within the label and the panel.
  EXPECT_EQ(in.Raycast({375, 780}), panel) << "the text over the panel takes no taps";
  Tap({375, 667});
  // The icon is what the raycast hits, but it has no handler, so each event climbs to the panel
  // and is logged under the panel's name.
  EXPECT_EQ(log,
            (std::vector<std::string>{"panel:enter", "panel:down", "panel:up", "panel:click"}));
}

TEST_F(Fixture, PressFeedbackAroundAButtonStillClicks) {
  Node* wrap = scene.Root()->CreateChild("wrap");
  // The wrapper has no Image, so presses reach it only by bubbling up from the button inside it.
  wrap->AddComponent<PressOnly>()->log = &log;
  Node* btn = Box(wrap, "btn", {375, 667}, {100, 100}, false);
  int clicks = 0;
  btn->AddComponent<Button>()->AddListener([&] { ++clicks; });
  Tap({375, 667});
  EXPECT_EQ(clicks, 1);
  // Each kind of event finds its own handler: the click stops at the Button, while the down and up
  // of the same tap carry on to the wrapper.
  EXPECT_EQ(log, (std::vector<std::string>{"wrap:down", "wrap:up"}));
}

TEST_F(Fixture, ButtonsRespectInteractableAndCanvasGroups) {
  Node* layer = scene.Root()->CreateChild("layer");
  layer->SetAnchors({0, 0}, {1, 1});
  // With anchors at opposite corners, a zero size delta makes the layer exactly as large as the
  // canvas. Its centre is then (375, 667), and the button gets a zero offset.
  layer->SetSizeDelta({0, 0});
  Node* btn = Box(layer, "btn", {375, 667}, {100, 100}, false);
  auto* button = btn->AddComponent<Button>();
  int clicks = 0;
  button->AddListener([&] { ++clicks; });
  button->interactable = false;
  Tap({375, 667});
  EXPECT_EQ(clicks, 0);
  button->interactable = true;
  auto* group = layer->AddComponent<CanvasGroup>();
  group->interactable = false;
  Tap({375, 667});
  EXPECT_EQ(clicks, 0) << "a group above that is not interactable";
  group->interactable = true;
  Tap({375, 667});
  // The counter is never reset, so a total of 1 also shows that the two blocked taps were not
  // delivered late.
  EXPECT_EQ(clicks, 1);
}

TEST_F(Fixture, CanvasGroupThatDoesNotBlockRaycastsLetsTapsThrough) {
  Box(scene.Root(), "behind", {375, 667}, {400, 400});
  Node* overlay = Box(scene.Root(), "overlay", {375, 667}, {400, 400});
  auto* group = overlay->AddComponent<CanvasGroup>();
  EXPECT_EQ(in.Raycast({375, 667}), overlay);
  group->blocksRaycasts = false;
  EXPECT_EQ(in.Raycast({375, 667})->Name(), "behind");
  // Each setting is restored before the next one is tried, so only one cause at a time can let the
  // ray through to the node behind.
  group->blocksRaycasts = true;
  overlay->SetActive(false);
  EXPECT_EQ(in.Raycast({375, 667})->Name(), "behind") << "inactive nodes take nothing";
  overlay->SetActive(true);
  overlay->GetComponent<Image>()->raycastTarget = false;
  EXPECT_EQ(in.Raycast({375, 667})->Name(), "behind");
}

TEST_F(Fixture, RectMaskClipsWhereChildrenTakeTaps) {
  Node* behind = Box(scene.Root(), "behind", {375, 667}, {700, 700});
  Node* view = Box(scene.Root(), "view", {375, 667}, {200, 200}, false);
  // Stops the view's own Image from being hit, leaving only the row and the node behind as
  // possible answers.
  view->GetComponent<Image>()->raycastTarget = false;
  view->AddComponent<RectMask>();
  Node* row = Box(view, "row", {375, 667}, {600, 50});  // wider than the mask
  EXPECT_EQ(in.Raycast({375, 667}), row);
  // The view spans 275 to 475 across and the row 75 to 675, so x 600 is within the row but outside
  // the mask. Disabling the mask below makes the same point hit the row.
  EXPECT_EQ(in.Raycast({600, 667}), behind) << "outside the mask the row is not there";
  view->GetComponent<RectMask>()->SetEnabled(false);
  EXPECT_EQ(in.Raycast({600, 667}), row);
}

TEST_F(Fixture, MouseHoverAndFingerEnterExit) {
  Box(scene.Root(), "a", {200, 667}, {100, 100});
  Box(scene.Root(), "b", {500, 667}, {100, 100});
  in.PointerMove(0, {200, 667});
  in.PointerMove(0, {210, 667});
  in.PointerMove(0, {500, 667});
  in.PointerMove(0, {10, 10});
  scene.Step();
  // The move from 200 to 210 stays inside a, so it adds no second enter. The last move lands on
  // empty space and only produces b:exit.
  EXPECT_EQ(log, (std::vector<std::string>{"a:enter", "a:exit", "b:enter", "b:exit"}));
  log.clear();
  in.PointerDown(3, {200, 667});
  in.PointerMove(3, {500, 667});
  in.PointerUp(3, {500, 667});
  scene.Step();
  // The finger slides onto b, yet the up still belongs to a, where the press began, and no click
  // follows. Lifting the finger also ends its hover, hence the closing b:exit, which pointer 0
  // does not get after a tap.
  EXPECT_EQ(log,
            (std::vector<std::string>{"a:enter", "a:down", "a:exit", "b:enter", "a:up", "b:exit"}));
}

TEST_F(Fixture, MultiTouchList) {
  in.PointerDown(1, {100, 100});
  in.PointerDown(2, {600, 900});
  scene.Step();
  // ASSERT rather than EXPECT, since the lines below index the list and must not run if it is too
  // short.
  ASSERT_EQ(in.TouchCount(), 2);
  EXPECT_EQ(in.Touches()[0].phase, Touch::Phase::Began);
  EXPECT_EQ(in.Touches()[1].position, (Vec2{600, 900}));
  in.PointerMove(2, {610, 880});
  scene.Step();
  EXPECT_EQ(in.Touches()[0].phase, Touch::Phase::Stationary);
  EXPECT_EQ(in.Touches()[1].phase, Touch::Phase::Moved);
  // The delta is the movement since the previous Step: (610, 880) minus (600, 900) gives (10,
  // -20). It falls back to zero after a Step without movement.
  EXPECT_EQ(in.Touches()[1].deltaPosition, (Vec2{10, -20}));
  in.PointerUp(1, {100, 100});
  scene.Step();
  // A lifted finger stays in the list for one frame with phase Ended, so the count drops only
  // after the next Step.
  ASSERT_EQ(in.TouchCount(), 2);
  EXPECT_EQ(in.Touches()[0].phase, Touch::Phase::Ended);
  EXPECT_EQ(in.Touches()[1].deltaPosition, (Vec2{0, 0}));
  scene.Step();
  ASSERT_EQ(in.TouchCount(), 1);
  EXPECT_EQ(in.Touches()[0].id, 2);

  // Input scripts set the whole list at once; an empty list lifts every finger.
  in.PointerUp(2, {610, 880});
  in.SetTouches({{300, 600}, {450, 700}});
  scene.Step();
  // The second Step lets finger 2, lifted just above, pass through its Ended frame and leave the
  // list before the count is checked.
  scene.Step();
  ASSERT_EQ(in.TouchCount(), 2);
  in.SetTouches({{320, 600}, {450, 700}});
  scene.Step();
  // Touches are matched by their place in the list: the first went from x 300 to 320, while the
  // second kept its point.
  EXPECT_EQ(in.Touches()[0].phase, Touch::Phase::Moved);
  EXPECT_EQ(in.Touches()[1].phase, Touch::Phase::Stationary);
  in.SetTouches({});
  scene.Step();
  scene.Step();
  EXPECT_EQ(in.TouchCount(), 0);
}

TEST_F(Fixture, DraggingAScrollViewCancelsTheClickOnItsRow) {
  Node* view = Box(scene.Root(), "view", {375, 667}, {300, 300}, false);
  view->AddComponent<RectMask>();
  Node* content = view->CreateChild("content");
  content->SetAnchors({0, 1}, {1, 1});
  content->SetPivot({0.5f, 1});
  content->SetSizeDelta({0, 900});
  auto* scroll = view->AddComponent<ScrollRect>();
  scroll->content = content;
  scroll->viewport = view;
  // The view covers y 517 to 817 and the content hangs from its top edge, so this row fills the
  // top 100 units of the visible area and the press at 767 hits its centre.
  Node* row = Box(content, "row", {375, 767}, {300, 100});
  int clicks = 0;
  row->AddComponent<Button>()->AddListener([&] { ++clicks; });
  in.PointerDown(0, {375, 767});
  in.PointerMove(0, {375, 817});
  in.PointerMove(0, {375, 867});
  in.PointerUp(0, {375, 867});
  scene.Step();
  EXPECT_EQ(clicks, 0);
  // The drag counts from where it began (past the threshold), not from the press.
  EXPECT_FLOAT_EQ(content->anchoredPosition().y, 50);
  // Dragged past the end it is held at the bottom edge of the content.
  in.PointerDown(0, {375, 767});
  in.PointerMove(0, {375, 777});
  in.PointerMove(0, {375, 1334});
  in.PointerUp(0, {375, 1334});
  scene.Step();
  // The limit is the content height less the view height, 900 - 300 = 600. Starting at 50, the
  // move from 777 to 1334 would add 557 and reach 607, so it is held at 600, where the normalized
  // position is 0.
  EXPECT_FLOAT_EQ(content->anchoredPosition().y, 600);
  EXPECT_FLOAT_EQ(scroll->NormalizedPosition().y, 0);
}

TEST_F(Fixture, ANodeDestroyedWhilePressedIsForgotten) {
  Node* a = Box(scene.Root(), "a", {375, 667}, {100, 100});
  in.PointerDown(0, {375, 667});
  scene.Step();
  a->Destroy();
  // The node is removed at the end of this frame, while the pointer is still down. The later
  // release must then find no target, so neither an up nor a click is logged.
  scene.Step();
  in.PointerUp(0, {375, 667});
  scene.Step();
  EXPECT_EQ(log, (std::vector<std::string>{"a:enter", "a:down"}));
}

}  // namespace
}  // namespace nz::test
