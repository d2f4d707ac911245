// Nodes and rect transforms, active flags and hooks, the component registry, find by path.
#include <gtest/gtest.h>

#include "engine/input.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "probe.h"

namespace nz::test {

NZ_REGISTER_COMPONENT(Probe);

namespace {

void ExpectRect(Rect r, float x, float y, float w, float h) {
  EXPECT_NEAR(r.x, x, 1e-3f);
  EXPECT_NEAR(r.y, y, 1e-3f);
  EXPECT_NEAR(r.w, w, 1e-3f);
  EXPECT_NEAR(r.h, h, 1e-3f);
}

TEST(RectTransform, CanvasIsCentredYUp) {
  Scene scene("");
  Node* root = scene.Root();
  EXPECT_EQ(root->Name(), "Canvas");
  ExpectRect(root->CanvasRect(), -375, -667, 750, 1334);
  // A node at the default anchors sits at the centre; screen space has its origin bottom-left.
  Node* n = root->CreateChild("n");
  ExpectRect(n->CanvasRect(), -50, -50, 100, 100);
  Vec2 c = Input::NodeCenterOnScreen(n);
  EXPECT_FLOAT_EQ(c.x, 375);
  EXPECT_FLOAT_EQ(c.y, 667);
  // y up: a positive anchored y moves toward the top of the screen.
  n->SetAnchoredPosition({0, 100});
  EXPECT_FLOAT_EQ(Input::NodeCenterOnScreen(n).y, 767);
}

TEST(RectTransform, AnchorsPivotPositionAndSize) {
  Scene scene("");
  Node* root = scene.Root();
  struct Case {
    const char* what;
    Vec2 aMin, aMax, pivot, pos, size;
    Rect expect;  // in canvas space
  } cases[] = {
      {"centre", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {100, 50}, {-50, -25, 100, 50}},
      {"top-right corner, pivot top-right",
       {1, 1},
       {1, 1},
       {1, 1},
       {-10, -20},
       {100, 50},
       {265, 597, 100, 50}},
      {"bottom-left, pivot bottom-left",
       {0, 0},
       {0, 0},
       {0, 0},
       {5, 6},
       {10, 10},
       {-370, -661, 10, 10}},
      {"stretch with margins",
       {0, 0},
       {1, 1},
       {.5f, .5f},
       {0, 0},
       {-100, -200},
       {-325, -567, 650, 1134}},
      {"stretch across, fixed height at the top",
       {0, 1},
       {1, 1},
       {.5f, 1},
       {0, 0},
       {0, 120},
       {-375, 547, 750, 120}},
      {"pivot moves the rectangle, not the anchor",
       {.5f, .5f},
       {.5f, .5f},
       {0, 1},
       {0, 0},
       {100, 50},
       {0, -50, 100, 50}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Node* n = root->CreateChild(c.what);
    n->SetAnchors(c.aMin, c.aMax);
    n->SetPivot(c.pivot);
    n->SetAnchoredPosition(c.pos);
    n->SetSizeDelta(c.size);
    ExpectRect(n->CanvasRect(), c.expect.x, c.expect.y, c.expect.w, c.expect.h);
    EXPECT_NEAR(n->Size().x, c.expect.w, 1e-3f);
  }
}

TEST(RectTransform, NestedScaledNodes) {
  Scene scene("");
  Node* a = scene.Root()->CreateChild("A");
  a->SetSizeDelta({200, 100});
  a->SetAnchoredPosition({50, 0});
  a->SetLocalScale({2, 2});
  Node* b = a->CreateChild("B");
  b->SetAnchors({0, 0}, {0, 0});
  b->SetPivot({0, 0});
  b->SetAnchoredPosition({10, 10});
  b->SetSizeDelta({20, 20});
  // B's corner is 10,10 from A's lower-left (-100,-50) in A's space, doubled and shifted by A.
  ExpectRect(b->CanvasRect(), -130, -80, 40, 40);
  EXPECT_NEAR(b->LocalPosition().x, -90, 1e-4f);
  EXPECT_NEAR(b->LocalPosition().y, -40, 1e-4f);

  // A child stretched across A follows A's size.
  Node* s = a->CreateChild("S");
  s->SetAnchors({0, .5f}, {1, .5f});
  s->SetSizeDelta({-50, 80});
  EXPECT_FLOAT_EQ(s->Size().x, 150);
  EXPECT_FLOAT_EQ(s->Size().y, 80);
  a->SetSizeDelta({300, 100});
  EXPECT_FLOAT_EQ(s->Size().x, 250);

  // SetSize and SetLocalPosition adjust sizeDelta and anchoredPosition, whatever the anchors.
  s->SetSize({100, 10});
  EXPECT_FLOAT_EQ(s->sizeDelta().x, -200);
  EXPECT_FLOAT_EQ(s->Size().x, 100);
  b->SetLocalPosition({0, 0});
  EXPECT_NEAR(b->anchoredPosition().x, 150, 1e-4f);
  EXPECT_NEAR(b->anchoredPosition().y, 50, 1e-4f);
  ExpectRect(b->CanvasRect(), 50, 0, 40, 40);

  // Canvas to local and back.
  Vec2 local = b->CanvasToLocal({60, 10});
  EXPECT_NEAR(local.x, 5, 1e-4f);
  EXPECT_NEAR(local.y, 5, 1e-4f);
}

TEST(RectTransform, RotationGivesTheBoundingBox) {
  Scene scene("");
  Node* n = scene.Root()->CreateChild("n");
  n->SetSizeDelta({100, 50});
  n->SetLocalRotation(90);
  ExpectRect(n->CanvasRect(), -25, -50, 50, 100);
}

// ---------------------------------------------------------------- active flags and hooks

TEST(Hooks, LifeOfOneComponent) {
  std::vector<std::string> log;  // outlives the scene, whose teardown still logs hooks
  Scene scene("");
  Node* n = scene.Root()->CreateChild("n");
  auto* p = n->AddComponent<Probe>();
  p->out = &log;
  // AddComponent on a live node wakes it at once; the log pointer is set after, so note it now.
  log = {"Awake", "OnEnable"};
  scene.Step();
  scene.Step();
  n->SetActive(false);
  scene.Step();  // no Update while inactive
  n->SetActive(true);
  scene.Step();
  p->SetEnabled(false);
  scene.Step();
  p->SetEnabled(true);
  scene.Pause(true);
  scene.Pause(false);
  scene.Quit();
  scene.Quit();  // once only
  n->Destroy();
  EXPECT_EQ(scene.Find("n"), n);  // still there until the end of the frame
  scene.Step();
  EXPECT_EQ(scene.Find("n"), nullptr);
  std::vector<std::string> want = {"Awake",     "OnEnable",  "Start",       "Update",
                                   "Update",    "OnDisable", "OnEnable",    "Update",
                                   "OnDisable", "OnEnable",  "Pause(true)", "Pause(false)",
                                   "Quit",      "Update",    "OnDisable",   "OnDestroy"};
  EXPECT_EQ(log, want);
}

// Most components draw or hold something and have no per-frame work; the scene stops visiting
// those, but one first shown late still gets its Start, and the busy ones keep their Update.
class StartOnly : public Component {
  NZ_COMPONENT(StartOnly)
 public:
  void Start() override { startedAt.push_back(*frame); }
  const int* frame = nullptr;
  std::vector<int> startedAt;
};

NZ_REGISTER_COMPONENT(StartOnly);

TEST(Hooks, ComponentsWithoutUpdateStillStartWhenFirstActive) {
  std::vector<std::string> log;
  Scene scene("");
  Node* early = scene.Root()->CreateChild("early");
  Node* late = scene.Root()->CreateChild("late");
  late->SetActive(false);
  int frame = 0;
  auto* a = early->AddComponent<StartOnly>();
  auto* b = late->AddComponent<StartOnly>();
  a->frame = b->frame = &frame;
  auto* p = early->AddComponent<Probe>();
  p->out = &log;
  log.clear();
  for (; frame < 6; ++frame) {
    if (frame == 3) late->SetActive(true);
    scene.Step();
  }
  EXPECT_EQ(a->startedAt, (std::vector<int>{0}));
  EXPECT_EQ(b->startedAt, (std::vector<int>{3}));
  EXPECT_EQ(std::count(log.begin(), log.end(), "Update"), 6);
}

TEST(Hooks, ActiveFlagsFollowTheHierarchy) {
  std::vector<std::string> log;  // outlives the scene, whose teardown still logs hooks
  Scene scene("");
  Node* parent = scene.Root()->CreateChild("parent");
  parent->SetActive(false);
  Node* child = parent->CreateChild("child");
  Node* grandchild = child->CreateChild("grandchild");
  auto* pc = child->AddComponent<Probe>();
  pc->out = &log;
  pc->tag = "c";
  auto* pg = grandchild->AddComponent<Probe>();
  pg->out = &log;
  pg->tag = "g";
  EXPECT_TRUE(child->ActiveSelf());
  EXPECT_FALSE(child->ActiveInHierarchy());
  scene.Step();
  EXPECT_TRUE(log.empty()) << "nothing wakes under an inactive parent";

  grandchild->SetActive(false);
  parent->SetActive(true);
  EXPECT_EQ(log, (std::vector<std::string>{"c:Awake", "c:OnEnable"}));
  EXPECT_FALSE(grandchild->ActiveInHierarchy());
  log.clear();
  grandchild->SetActive(true);
  EXPECT_EQ(log, (std::vector<std::string>{"g:Awake", "g:OnEnable"}));
  log.clear();
  parent->SetActive(false);
  EXPECT_EQ(log, (std::vector<std::string>{"c:OnDisable", "g:OnDisable"}));
  log.clear();
  // Moving a node under an active parent enables it there.
  Node* other = scene.Root()->CreateChild("other");
  child->SetParent(other);
  EXPECT_EQ(log, (std::vector<std::string>{"c:OnEnable", "g:OnEnable"}));
  EXPECT_EQ(child->Path(), "Canvas/other/child");
}

// A screen that hides itself as it wakes: the components after it must not be enabled.
class HidesOnAwake : public Component {
  NZ_COMPONENT(HidesOnAwake)
 public:
  void Awake() override { GetNode()->SetActive(false); }
};

TEST(Hooks, AwakeThatDeactivatesItsNode) {
  std::vector<std::string> log;
  Scene scene("");
  Node* n = scene.Root()->CreateChild("n");
  n->SetActive(false);
  n->AddComponent<HidesOnAwake>();
  auto* p = n->AddComponent<Probe>();
  p->out = &log;
  n->SetActive(true);
  EXPECT_FALSE(n->ActiveSelf());
  EXPECT_FALSE(p->IsActiveAndEnabled());
  EXPECT_EQ(log, (std::vector<std::string>{})) << "woken only once the node is active";
  scene.Step();
  EXPECT_TRUE(log.empty());
}

// A screen opened during the frame's pass: what it wakes takes its turn by age, as if it had been
// awake all along. One made before the opener waits for the next frame; one made after it goes
// in this very frame; one made by the opener itself waits a frame. The opener is visited once.
class Opener : public Component {
  NZ_COMPONENT(Opener)
 public:
  std::vector<std::string>* out = nullptr;
  Node* older = nullptr;
  Node* younger = nullptr;
  int frame = 0;
  void Update() override {
    out->push_back(std::to_string(frame) + ":opener:Update");
    if (frame++ != 1) return;
    older->SetActive(true);
    younger->SetActive(true);
    auto* made = GetNode()->AddComponent<Probe>();
    made->out = out;
    made->tag = "made";
  }
};

TEST(Hooks, AScreenOpenedDuringTheFrameTakesItsTurnByAge) {
  std::vector<std::string> log;
  Scene scene("");
  auto probe = [&](const char* name, const char* tag) {
    Node* n = scene.Root()->CreateChild(name);
    n->SetActive(false);
    auto* p = n->AddComponent<Probe>();
    p->out = &log;
    p->tag = tag;
    return n;
  };
  Node* older = probe("older", "older");
  auto* opener = scene.Root()->CreateChild("opener")->AddComponent<Opener>();
  Node* younger = probe("younger", "younger");
  opener->out = &log;
  opener->older = older;
  opener->younger = younger;
  for (int f = 0; f < 3; ++f) scene.Step();
  std::vector<std::string> want = {
      "0:opener:Update",
      // (the one made wakes at once, before its log is handed to it)
      "1:opener:Update", "older:Awake", "older:OnEnable", "younger:Awake", "younger:OnEnable",
      "younger:Start", "younger:Update",
      "older:Start", "older:Update", "2:opener:Update", "younger:Update", "made:Start",
      "made:Update"};
  EXPECT_EQ(log, want);
}

// A component switched off and on again during the frame's pass (its own Update doing it, or one
// before it doing it to one after it) is still visited once that frame, and an earlier one
// switched off by a later one is not visited at all the next frame.
class Toggler : public Component {
  NZ_COMPONENT(Toggler)
 public:
  std::vector<Component*> flip;  // switched off and on in Update
  Component* off = nullptr;      // switched off in Update
  int updates = 0;
  void Update() override {
    ++updates;
    for (Component* c : flip) {
      c->SetEnabled(false);
      c->SetEnabled(true);
    }
    if (off) off->SetEnabled(false);
  }
};

TEST(Hooks, SwitchedOffAndOnDuringThePassUpdatesOncePerFrame) {
  Scene scene("");
  Node* n = scene.Root()->CreateChild("n");
  auto* first = n->AddComponent<Toggler>();
  auto* self = n->AddComponent<Toggler>();
  auto* later = n->AddComponent<Toggler>();
  auto* last = n->AddComponent<Toggler>();
  self->flip = {self};
  first->flip = {later};
  scene.Step();
  EXPECT_EQ(first->updates, 1);
  EXPECT_EQ(self->updates, 1);
  EXPECT_EQ(later->updates, 1);
  last->off = first;  // from the next frame's pass on, the first one is off
  scene.Step();
  scene.Step();
  EXPECT_EQ(first->updates, 2);
  EXPECT_EQ(self->updates, 3);
  EXPECT_EQ(later->updates, 3);
  EXPECT_EQ(last->updates, 3);
  first->SetEnabled(true);
  scene.Step();
  EXPECT_EQ(first->updates, 3);
}

// Whether a node shows is kept with it: every way a node or one above it can change is seen at
// once, below as well.
TEST(Hooks, ActiveInHierarchyFollowsEveryMove) {
  Scene scene("");
  Node* off = scene.Root()->CreateChild("off");
  off->SetActive(false);
  Node* on = scene.Root()->CreateChild("on");
  Node* a = on->CreateChild("a");
  Node* b = a->CreateChild("b");
  Node* c = b->CreateChild("c");
  auto state = [&] {
    return std::vector<bool>{a->ActiveInHierarchy(), b->ActiveInHierarchy(),
                             c->ActiveInHierarchy()};
  };
  using V = std::vector<bool>;
  EXPECT_EQ(state(), (V{true, true, true}));
  a->SetParent(off);  // under an inactive node
  EXPECT_EQ(state(), (V{false, false, false}));
  b->SetActive(false);  // inside a hidden subtree
  off->SetActive(true);
  EXPECT_EQ(state(), (V{true, false, false}));
  b->SetParent(on);  // hidden itself, moved
  EXPECT_EQ(state(), (V{true, false, false}));
  b->SetActive(true);
  EXPECT_EQ(state(), (V{true, true, true}));
  on->SetActive(false);
  EXPECT_EQ(state(), (V{true, false, false}));
  auto held = on->DetachChild(b);  // out of the tree: its own root
  EXPECT_EQ(state(), (V{true, true, true}));
  Node* d = c->CreateChild("d");
  EXPECT_TRUE(d->ActiveInHierarchy());
  off->AddChild(std::move(held));
  off->SetActive(false);
  EXPECT_EQ(state(), (V{false, false, false}));
  EXPECT_FALSE(d->ActiveInHierarchy());
}

TEST(Hooks, DestroyingASubtree) {
  std::vector<std::string> log;  // outlives the scene, whose teardown still logs hooks
  Scene scene("");
  Node* a = scene.Root()->CreateChild("a");
  Node* b = a->CreateChild("b");
  Node* sleeping = a->CreateChild("sleeping");
  sleeping->SetActive(false);
  for (auto [n, tag] : {std::pair{a, "a"}, {b, "b"}, {sleeping, "s"}}) {
    auto* p = n->AddComponent<Probe>();
    p->out = &log;
    p->tag = tag;
  }
  log.clear();
  // Marking a child and its parent in one frame destroys each once.
  b->Destroy();
  a->Destroy();
  scene.EndFrame();
  // The never-woken component gets no OnDestroy; children go before their parent.
  EXPECT_EQ(log,
            (std::vector<std::string>{"b:OnDisable", "b:OnDestroy", "a:OnDisable", "a:OnDestroy"}));
  EXPECT_EQ(scene.Root()->ChildCount(), 0u);
}

// A node freed directly while marked for destruction must not be freed a second time.
TEST(Hooks, NodeFreedWhileMarked) {
  Scene scene("");
  Node* a = scene.Root()->CreateChild("a");
  a->Destroy();
  auto held = scene.Root()->DetachChild(a);
  held.reset();
  Node* b = scene.Root()->CreateChild("b");  // may reuse a's memory
  scene.EndFrame();
  EXPECT_EQ(scene.Find("b"), b);
}

TEST(Hooks, SceneFileComponentsReadSettingsBeforeAnyAwake) {
  SharedLog().clear();
  Scene scene("");
  std::string err;
  nlohmann::json doc = {
      {"nodes",
       {{{"name", "A"}, {"components", {{{"type", "Probe"}, {"tag", "a"}}}}},
        {{"name", "B"}, {"active", false}, {"components", {{{"type", "Probe"}, {"tag", "b"}}}}},
        {{"name", "C"}, {"components", {{{"type", "Probe"}, {"tag", "c"}}}}}}}};
  ASSERT_TRUE(scene.LoadSceneJson(doc, "test.json", nullptr, &err)) << err;
  EXPECT_EQ(SharedLog(),
            (std::vector<std::string>{"a:LoadSettings", "b:LoadSettings", "c:LoadSettings",
                                      "a:Awake", "a:OnEnable", "c:Awake", "c:OnEnable"}));
  scene.Step();
  EXPECT_EQ(SharedLog().back(), "c:Update");
  EXPECT_EQ(SharedLog()[SharedLog().size() - 4], "a:Start");
}

// ---------------------------------------------------------------- registry and lookups

TEST(Components, RegistryAndFetching) {
  EXPECT_TRUE(ComponentRegistry::Has("Probe"));
  EXPECT_TRUE(ComponentRegistry::Has("Image"));
  EXPECT_TRUE(ComponentRegistry::Has("SoundManager"));
  EXPECT_FALSE(ComponentRegistry::Has("NoSuchThing"));
  EXPECT_EQ(ComponentRegistry::Create("NoSuchThing"), nullptr);
  auto made = ComponentRegistry::Create("Probe");
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->ClassName(), "Probe");

  Scene scene("");
  Node* layer = scene.Root()->CreateChild("Layer");
  layer->SetActive(false);
  Node* btn = layer->CreateChild("btn");
  auto* img = btn->AddComponent<Image>();
  auto* probe = btn->AddComponent(std::move(made));
  EXPECT_EQ(btn->GetComponent<Image>(), img);
  EXPECT_EQ(btn->GetComponent<Graphic>(), img);  // by base class
  EXPECT_EQ(btn->GetComponent<Text>(), nullptr);
  EXPECT_EQ(btn->GetComponent("Probe"), probe);
  EXPECT_EQ(btn->GetComponent("probe"), nullptr);  // exact class name
  EXPECT_EQ(btn->GetComponent("Graphic"), nullptr);
  // Scene-wide lookups include inactive nodes; node lookups below it skip them unless asked.
  EXPECT_EQ(scene.FindComponent("Probe"), probe);
  EXPECT_EQ(scene.FindComponent<Probe>(), probe);
  EXPECT_EQ(layer->GetComponentInChildren<Probe>(), nullptr);
  EXPECT_EQ(layer->GetComponentInChildren<Probe>(true), probe);
  EXPECT_EQ(btn->GetComponentInParent<Canvas>(), scene.Root()->GetComponent<Canvas>());
  EXPECT_EQ(probe->GetComponent<Image>(), img);
  EXPECT_EQ(probe->Name(), "btn");
}

TEST(Components, FindByPath) {
  Scene scene("");
  Node* chat = scene.Root()->CreateChild("ChatBox");
  Node* box = chat->CreateChild("NameBoX");
  Node* name = box->CreateChild("CharacterName");
  Node* twin = chat->CreateChild("NameBoX");  // the first of two same names wins
  (void)twin;
  struct Case {
    const char* path;
    Node* want;
  } cases[] = {
      {"ChatBox/NameBoX/CharacterName", name},
      {"Canvas/ChatBox/NameBoX/CharacterName", name},
      {"Canvas", scene.Root()},
      {"ChatBox/NameBoX", box},
      {"ChatBox/namebox", nullptr},
      {"ChatBox/Missing/CharacterName", nullptr},
      {"CharacterName", nullptr},
      {"ChatBox/NameBoX/CharacterName/", name},
  };
  for (const auto& c : cases) EXPECT_EQ(scene.Find(c.path), c.want) << c.path;
  EXPECT_EQ(chat->Find("NameBoX/CharacterName"), name);
  EXPECT_EQ(scene.FindDeep("CharacterName"), name);
  box->SetActive(false);
  EXPECT_EQ(scene.Find("ChatBox/NameBoX/CharacterName"), name) << "inactive nodes are found";
}

TEST(Components, NoNodeMovesUnderItsOwnDescendant) {
  Scene scene("");
  Node* a = scene.Root()->CreateChild("a");
  Node* b = a->CreateChild("b");
  LogCapture logs;
  a->SetParent(b);
  a->SetParent(a);
  EXPECT_EQ(a->Parent(), scene.Root());
  EXPECT_EQ(b->Parent(), a);
  EXPECT_TRUE(logs.Contains("cannot move a node under"));
}

TEST(Components, SiblingOrder) {
  Scene scene("");
  Node* r = scene.Root();
  Node* a = r->CreateChild("a");
  Node* b = r->CreateChild("b");
  Node* c = r->CreateChild("c");
  a->SetAsLastSibling();
  EXPECT_EQ(r->Child(2), a);
  EXPECT_EQ(b->SiblingIndex(), 0);
  c->SetAsFirstSibling();
  EXPECT_EQ(r->Child(0), c);
  b->SetSiblingIndex(99);  // clamped
  EXPECT_EQ(r->Child(2), b);
}

}  // namespace
}  // namespace nz::test
