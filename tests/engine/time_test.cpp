// The clock, the order of one frame, timed calls and routines.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "engine/log.h"
#include "engine/scene.h"
#include "engine/ui.h"

namespace nz::test {
namespace {

TEST(Clock, FixedStepsAddUpExactly) {
  Scene scene("");
  for (int i = 0; i < 60; ++i) scene.Step();
  EXPECT_NEAR(scene.Time(), 1.0, 1e-9);
  EXPECT_FLOAT_EQ(scene.DeltaTime(), 1.f / 60);
  EXPECT_EQ(scene.GetClock().FrameCount(), 60u);
  scene.RunFor(4.8);
  EXPECT_EQ(scene.GetClock().FrameCount(), 60u + 288u);
  EXPECT_NEAR(scene.Time(), 5.8, 1e-9);
  scene.RunFor(1.0 / 120);  // less than a frame still runs one whole frame
  EXPECT_EQ(scene.GetClock().FrameCount(), 349u);
}

// Input, every-frame hooks, routines, tweens, timed calls, then (after drawing) end of frame.
class Orderly : public Component, public IPointerDownHandler {
  NZ_COMPONENT(Orderly)
 public:
  std::vector<std::string> log;
  bool armed = false;
  void OnPointerDown(PointerEvent&) override { log.push_back("input"); }
  void Update() override {
    if (!armed) return;
    armed = false;
    log.push_back("update");
    NZ_INVOKE(Timed, 0.f);
    StartRoutine(EndOfFrameRoutine());
  }
  void Timed() { log.push_back("timed"); }
  Routine EndOfFrameRoutine() {
    co_await EndOfFrame();
    log.push_back("end of frame");
  }
  Routine NextFrameRoutine() {
    co_await NextFrame();
    log.push_back("routine");
  }
};

class Waiter : public Component {
  NZ_COMPONENT(Waiter)
 public:
  void Go() { StartRoutine(Wait()); }
  Routine Wait() { co_await Seconds(60); }
};

TEST(Frame, OrderOfOneFrame) {
  Scene scene("");
  Node* n = scene.Root()->CreateChild("n");
  n->AddComponent<Image>();
  auto* o = n->AddComponent<Orderly>();
  scene.Step();
  float value = 0;
  scene.Tweens().To([&] { return value; }, [&](float v) { value = v; }, 1.f, 1.f).OnUpdate([&] {
    if (o->log.size() == 3) o->log.push_back("tween");
  });
  o->StartRoutine(o->NextFrameRoutine());
  o->armed = true;
  scene.GetInput().PointerDown(0, Input::NodeCenterOnScreen(n));
  scene.Update(Clock::kFixedStep);
  o->log.push_back("draw");
  scene.EndFrame();
  EXPECT_EQ(o->log, (std::vector<std::string>{"input", "update", "routine", "tween", "timed",
                                              "draw", "end of frame"}));
}

// ---------------------------------------------------------------- timed calls

class Caller : public Component {
  NZ_COMPONENT(Caller)
 public:
  std::vector<std::string>* log = nullptr;
  void Note(const std::string& s) { log->push_back(s); }
  void Ping() { Note("Ping"); }
};

TEST(TimedCalls, DueAtTheFrameThatReachesTheDelay) {
  std::vector<std::string> log;  // outlives the scene, whose teardown still logs hooks
  Scene scene("");
  auto* c = scene.Root()->CreateChild("c")->AddComponent<Caller>();
  c->log = &log;
  c->Invoke("Ping", 1.0f, [c] { c->Ping(); });
  EXPECT_EQ(scene.Timers().PendingNames(c), (std::vector<std::string>{"Ping"}));
  for (int i = 0; i < 59; ++i) scene.Step();
  EXPECT_TRUE(log.empty()) << "not before 1 s";
  scene.Step();  // frame 60: t = 1.0
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(scene.Timers().Pending(), 0u);
}

TEST(TimedCalls, SameFrameOrderAndDuplicates) {
  std::vector<std::string> log;  // outlives the scene, whose teardown still logs hooks
  Scene scene("");
  auto* c = scene.Root()->CreateChild("c")->AddComponent<Caller>();
  c->log = &log;
  c->Invoke("A", 0.5f, [c] { c->Note("A"); });
  c->Invoke("B", 0.2f, [c] { c->Note("B"); });
  c->Invoke("C", 0.5f, [c] { c->Note("C"); });
  c->Invoke("B", 0.2f, [c] { c->Note("B2"); });  // the same method twice: two calls
  c->Invoke("D", 0.f, [c] {
    c->Note("D");
    // A call scheduled from a call and already due runs in the same pass.
    c->Invoke("E", 0.f, [c] { c->Note("E"); });
  });
  scene.Step(1.0);  // one long frame: everything falls due together
  EXPECT_EQ(log, (std::vector<std::string>{"D", "B", "B2", "A", "C", "E"}));
}

TEST(TimedCalls, DroppedOnlyWhenTheComponentIsDestroyed) {
  std::vector<std::string> log;  // outlives the scene, whose teardown still logs hooks
  Scene scene("");
  Node* keep = scene.Root()->CreateChild("keep");
  Node* gone = scene.Root()->CreateChild("gone");
  auto* k = keep->AddComponent<Caller>();
  auto* g = gone->AddComponent<Caller>();
  k->log = g->log = &log;
  k->Invoke("Ping", 0.5f, [k] { k->Note("keep"); });
  g->Invoke("Ping", 0.5f, [g] { g->Note("gone"); });
  g->Invoke("Ping", 0.01f, [g] { g->Note("gone early"); });
  keep->SetActive(false);  // deactivation does not cancel
  scene.Step();            // "gone early" runs this frame
  gone->Destroy();
  EXPECT_EQ(scene.Timers().Pending(), 2u) << "dropped when destroyed, not when marked";
  scene.Step();
  EXPECT_EQ(scene.Timers().Pending(), 1u);
  scene.RunFor(1);
  EXPECT_EQ(log, (std::vector<std::string>{"gone early", "keep"}));
}

// A held call: every way of letting go of the handle before the call falls due drops the call;
// one let go of after it ran changes nothing, and a moved handle keeps the call alive.
TEST(TimedCalls, HeldCallLetGoNeverRuns) {
  struct Case {
    const char* how;
    std::function<void(TimedCall&)> letGo;
    bool runs;
  };
  TimedCall keeper;
  const Case cases[] = {
      {"kept", [](TimedCall&) {}, true},
      {"cancelled", [](TimedCall& h) { h.Cancel(); }, false},
      {"given another call", [](TimedCall& h) { h = TimedCall(); }, false},
      {"moved out and dropped", [](TimedCall& h) { TimedCall gone(std::move(h)); }, false},
      {"moved into a keeper",
       [&keeper](TimedCall& h) {
         keeper = std::move(h);
         EXPECT_FALSE(h.Pending()) << "a moved-from handle holds nothing";
       },
       true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> log;  // outlives the scene, whose teardown still logs hooks
    Scene scene("");
    auto* k = scene.Root()->CreateChild("c")->AddComponent<Caller>();
    k->log = &log;
    TimedCall h = k->InvokeHeld("Ping", 0.5f, [k] { k->Ping(); });
    EXPECT_TRUE(h.Pending()) << c.how;
    for (int i = 0; i < 29; ++i) scene.Step();  // 0.4833 s: one frame before it falls due
    c.letGo(h);
    scene.Step();  // frame 30: t = 0.5
    EXPECT_EQ(log.size(), c.runs ? 1u : 0u) << c.how;
    EXPECT_FALSE(h.Pending()) << c.how;
    h.Cancel();  // after it ran or was dropped: nothing happens
    scene.RunFor(1);
    EXPECT_EQ(log.size(), c.runs ? 1u : 0u) << c.how;
    EXPECT_EQ(scene.Timers().Pending(), 0u) << c.how;
  }
}

// A call cancelled by another call due in the same frame does not run, and the calls around it
// keep their order; a plain call beside it stands alone.
TEST(TimedCalls, CancelledFromACallDueInTheSameFrame) {
  std::vector<std::string> log;  // outlives the scene, whose teardown still logs hooks
  Scene scene("");
  auto* c = scene.Root()->CreateChild("c")->AddComponent<Caller>();
  c->log = &log;
  TimedCall later;
  c->Invoke("A", 0.2f, [&] {
    c->Note("A");
    later.Cancel();
  });
  later = c->InvokeHeld("B", 0.3f, [c] { c->Note("B"); });
  c->Invoke("C", 0.3f, [c] { c->Note("C"); });
  TimedCall self;
  self = c->InvokeHeld("D", 0.4f, [&] {
    c->Note("D");
    self.Cancel();  // cancelling the call that is running: harmless
  });
  scene.Step(1.0);
  EXPECT_EQ(log, (std::vector<std::string>{"A", "C", "D"}));
}

// The component's own handle dies with it (a member handle), and a handle kept past the scene
// holds nothing: using or dropping it then is safe.
TEST(TimedCalls, HeldCallOutlivingItsSceneIsSafe) {
  std::vector<std::string> log;
  TimedCall survivor;
  {
    auto scene = std::make_unique<Scene>("");
    auto* c = scene->Root()->CreateChild("c")->AddComponent<Caller>();
    c->log = &log;
    survivor = c->InvokeHeld("Ping", 0.5f, [c] { c->Ping(); });
    scene->Step();
    EXPECT_TRUE(survivor.Pending());
  }
  EXPECT_FALSE(survivor.Pending());
  survivor.Cancel();
  survivor = TimedCall();
  EXPECT_TRUE(log.empty());
  // Outside any scene the handle is empty and nothing is ever called.
  Caller loose;
  TimedCall none = loose.InvokeHeld("Ping", 0.f, [&] { log.push_back("loose"); });
  EXPECT_FALSE(none.Pending());
}

// ---------------------------------------------------------------- routines

// Sets a flag when the coroutine frame is freed.
struct FrameGuard {
  bool* freed;
  ~FrameGuard() { *freed = true; }
};

class Runner : public Component {
  NZ_COMPONENT(Runner)
 public:
  std::vector<std::pair<std::string, uint64_t>> log;  // what, in which frame
  bool flag = false;
  bool freed = false;
  bool* freedFlag = &freed;
  uint64_t Frame() const { return GetScene()->GetClock().FrameCount(); }
  void Note(const char* s) { log.emplace_back(s, Frame()); }

  Routine Waits() {
    Note("start");
    co_await NextFrame();
    Note("next frame");
    co_await Seconds(0.5f);
    Note("0.5 s");
    co_await Until([this] { return flag; });
    Note("until");
    co_await EndOfFrame();
    Note("end of frame");
  }
  Routine Forever() {
    FrameGuard guard{freedFlag};
    for (;;) {
      co_await NextFrame();
      Note("tick");
    }
  }
  // Frees its own node at once (not at the end of the frame): it must stop at its next wait and
  // touch nothing of the component after that.
  Routine FreesItself(bool* after) {
    FrameGuard guard{freedFlag};
    co_await NextFrame();
    Node* n = GetNode();
    n->Parent()->DetachChild(n);  // the component is gone from here on
    co_await NextFrame();
    *after = true;  // never
  }
  // Hides its own screen, as a closing dialog does, and must stop at its next wait.
  Routine HidesItself() {
    FrameGuard guard{freedFlag};
    co_await NextFrame();
    GetNode()->SetActive(false);
    Note("hidden");
    co_await NextFrame();
    Note("after");  // never
  }
};

// A picture with a routine owner of its own, awake after one frame.
Node* AddMark(Scene& scene) {
  Node* n = scene.Root()->CreateChild("mark");
  n->AddComponent<Image>();
  n->AddComponent<Waiter>();
  scene.Step();
  return n;
}

// A frame is drawn only when something on screen may have changed: the story's next mark rests
// a second, then drops for a quarter of one, for ever; only the drops draw, from the frame its
// rest ends (1.0 s: frame 60) to the one that ends the drop and puts it back (1.25 s: frame 75).
// A fade still in its delay draws nothing (2.0 s to 2.5 s: frames 120 to 150); a live routine
// draws every frame.
TEST(Frames, DrawnOnlyWhenAValueChanges) {
  struct Case {
    const char* what;
    std::function<void(Scene&, Node*)> start;
    std::vector<std::pair<int, int>> drawn;  // runs of drawn frames: first frame, how many
  } cases[] = {
      {"the next mark, rest and drop",
       [](Scene& s, Node* n) {
         SequenceHandle seq = s.Tweens().NewSequence();
         seq.AppendInterval(1.0f).Append(tw::LocalMoveY(n, -8, 0.25f));
         seq.SetLoops(-1, LoopType::Restart);
       },
       {{60, 16}, {135, 16}, {210, 16}}},
      {"a fade waiting out its delay",
       [](Scene&, Node* n) { tw::Fade(n->GetComponent<Image>(), 0, 0.5f).SetDelay(2.0f); },
       {{120, 31}}},
      {"a routine waiting", [](Scene&, Node* n) { n->GetComponent<Waiter>()->Go(); }, {{1, 225}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene("");
    Node* n = AddMark(scene);
    c.start(scene, n);
    scene.ConsumeDirty();
    std::vector<std::pair<int, int>> runs;
    for (int f = 1; f <= 225; ++f) {  // three rests and drops
      scene.Step();
      if (!scene.ConsumeDirty()) continue;
      if (!runs.empty() && runs.back().first + runs.back().second == f)
        ++runs.back().second;
      else
        runs.push_back({f, 1});
    }
    EXPECT_EQ(runs, c.drawn);
  }
}

// Whether the window may leave frames out: only while nothing can change by itself, and for no
// longer than the first timed call or tween waits.
class Hook : public Component {
  NZ_COMPONENT(Hook)
 public:
  bool mayRest = false;
  void Update() override {}
  bool MayRest() const override { return mayRest; }
};

TEST(Frames, AQuietSceneSaysForHowLong) {
  constexpr double kNever = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    std::function<void(Scene&, Node*)> start;
    double quiet;
  } cases[] = {
      {"nothing at all", [](Scene&, Node*) {}, kNever},
      {"a hook that keeps every frame",
       [](Scene&, Node* n) { n->AddComponent<Hook>(); }, 0},
      {"a hook that may rest", [](Scene&, Node* n) { n->AddComponent<Hook>()->mayRest = true; },
       kNever},
      {"a hook that may rest, on a hidden node",
       [](Scene&, Node* n) {
         n->CreateChild("off")->AddComponent<Hook>();
         n->Find("off")->SetActive(false);
       },
       kNever},
      {"a routine waiting", [](Scene&, Node* n) { n->GetComponent<Waiter>()->Go(); }, 0},
      {"a timed call in half a second",
       [](Scene& s, Node* n) { s.Timers().Schedule(n->GetComponent<Waiter>(), "Later", 0.5, [] {}); },
       0.5},
      {"a fade in its delay, and a later call",
       [](Scene& s, Node* n) {
         tw::Fade(n->GetComponent<Image>(), 0, 0.5f).SetDelay(0.75f);
         s.Timers().Schedule(n->GetComponent<Waiter>(), "Later", 2.0, [] {});
       },
       0.75},
      {"a pointer held down", [](Scene& s, Node*) { s.GetInput().PointerDown(0, {100, 100}); }, 0},
      {"a key held down", [](Scene& s, Node*) { s.GetInput().KeyDown(Key::Ctrl); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene("");
    Node* n = AddMark(scene);
    c.start(scene, n);
    scene.Step();
    double q = scene.QuietFor();
    if (std::isinf(c.quiet))
      EXPECT_TRUE(std::isinf(q)) << q;
    else if (c.quiet == 0)
      EXPECT_EQ(q, 0);
    else
      EXPECT_NEAR(q, c.quiet - 1.0 / 60, 1e-5);  // one frame of the wait has gone
  }
}

TEST(Routines, EachKindOfWait) {
  Scene scene("");
  auto* r = scene.Root()->CreateChild("r")->AddComponent<Runner>();
  RoutineId id = r->StartRoutine(r->Waits());
  ASSERT_EQ(r->log.size(), 1u) << "runs at once up to its first wait";
  EXPECT_EQ(r->log[0], (std::pair<std::string, uint64_t>{"start", 0}));
  EXPECT_TRUE(r->IsRoutineRunning(id));
  scene.Step();
  EXPECT_EQ(r->log.back(), (std::pair<std::string, uint64_t>{"next frame", 1}));
  scene.RunFor(1);
  // Waited from t = 1/60: resumes in frame 31, the first whose time reaches 31/60 s.
  EXPECT_EQ(r->log.back(), (std::pair<std::string, uint64_t>{"0.5 s", 31}));
  r->flag = true;
  scene.Update(Clock::kFixedStep);
  EXPECT_EQ(r->log.back(), (std::pair<std::string, uint64_t>{"until", 62}));
  scene.EndFrame();
  EXPECT_EQ(r->log.back(), (std::pair<std::string, uint64_t>{"end of frame", 62}));
  EXPECT_FALSE(r->IsRoutineRunning(id));
  EXPECT_EQ(scene.Routines().Count(), 0u);
}

TEST(Routines, StopWithTheirOwner) {
  struct Case {
    const char* what;
    void (*act)(Node*);
  } cases[] = {
      {"destroyed", [](Node* n) { n->Destroy(); }},
      {"deactivated", [](Node* n) { n->SetActive(false); }},
      {"parent deactivated", [](Node* n) { n->Parent()->SetActive(false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene("");
    Node* holder = scene.Root()->CreateChild("holder");
    Node* n = holder->CreateChild("n");
    auto* r = n->AddComponent<Runner>();
    bool freed = false;
    r->freedFlag = &freed;
    r->StartRoutine(r->Forever());
    scene.RunFor(0.05);  // three ticks
    c.act(n);
    scene.Step();
    EXPECT_EQ(scene.Routines().Count(), 0u);
    EXPECT_TRUE(freed) << "the coroutine frame is freed";
    if (scene.Find("holder/n")) {
      EXPECT_EQ(r->log.size(), 3u);
      n->SetActive(true);
      holder->SetActive(true);
      scene.RunFor(0.1);
      EXPECT_EQ(r->log.size(), 3u) << "not resumed by reactivation";
    }
  }
}

TEST(Routines, ARoutineThatDeactivatesItsOwnNodeStopsAtItsNextWait) {
  Scene scene("");
  Node* n = scene.Root()->CreateChild("dialog");
  auto* r = n->AddComponent<Runner>();
  r->StartRoutine(r->HidesItself());
  scene.RunFor(0.5);
  ASSERT_EQ(r->log.size(), 1u);
  EXPECT_EQ(r->log[0].first, "hidden");
  EXPECT_TRUE(r->freed);
  EXPECT_EQ(scene.Routines().Count(), 0u);
}

TEST(Routines, ARoutineThatFreesItsOwnerStopsAtItsNextWait) {
  Scene scene("");
  auto* r = scene.Root()->CreateChild("n")->AddComponent<Runner>();
  bool freed = false, after = false;
  r->freedFlag = &freed;
  r->StartRoutine(r->FreesItself(&after));
  scene.RunFor(0.5);
  EXPECT_EQ(scene.Find("n"), nullptr);
  EXPECT_TRUE(freed);
  EXPECT_FALSE(after);
  EXPECT_EQ(scene.Routines().Count(), 0u);
}

TEST(Routines, StopByIdAndRefusedWhenInactive) {
  Scene scene("");
  Node* n = scene.Root()->CreateChild("n");
  auto* r = n->AddComponent<Runner>();
  RoutineId a = r->StartRoutine(r->Forever());
  scene.Step();
  r->StopRoutine(a);
  EXPECT_FALSE(r->IsRoutineRunning(a));
  EXPECT_TRUE(r->freed);
  scene.Step();
  EXPECT_EQ(r->log.size(), 1u);

  n->SetActive(false);
  LogCapture logs;
  EXPECT_EQ(r->StartRoutine(r->Forever()), 0u);
  EXPECT_TRUE(logs.Contains("routine not started, the node is inactive"));
  n->SetActive(true);
  scene.RunFor(0.1);
  EXPECT_EQ(r->log.size(), 1u);
}

}  // namespace
}  // namespace nz::test
