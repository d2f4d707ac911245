// Scopes: what one stretch (a screen's entry, a talk) started ends with it, all at once.
#include "engine/scope.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/node.h"
#include "engine/scene.h"
#include "engine/tween.h"

namespace nz::test {
namespace {

class Stretcher : public Component {
  NZ_COMPONENT(Stretcher)
 public:
  std::vector<std::string>* log = nullptr;
  Scope steps{*this};
  void Note(const std::string& s) { log->push_back(s); }
  Routine Ticks() {
    for (;;) {
      co_await Seconds(0.25f);
      Note("tick");
    }
  }
};

// Everything a stretch can start, each falling due at 0.5 s (frame 30), and each way the stretch
// ends one frame before that: nothing of it runs. Left alone, everything runs on frame 30.
TEST(Scope, EndingAStretchEndsAllItStarted) {
  struct Case {
    const char* how;
    std::function<void(Stretcher&)> end;
    bool runs;
  };
  const Case cases[] = {
      {"left alone", [](Stretcher&) {}, true},
      {"closed", [](Stretcher& s) { s.steps.Close(); }, false},
      {"opened again for the next stretch", [](Stretcher& s) { s.steps.Open(); }, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> log;
    Scene scene("");
    Node* n = scene.Root()->CreateChild("n");
    auto* s = n->AddComponent<Stretcher>();
    s->log = &log;
    s->steps.Open();
    s->steps.Invoke("Call", 0.5f, [s] { s->Note("call"); });
    s->steps.Hold(tw::LocalMoveX(n, 30, 0.5f)).OnComplete([s] { s->Note("tween"); });
    SequenceHandle seq = tw::NewSequence(n);
    seq.AppendInterval(0.5f).AppendCallback(s->steps.Bind([s] { s->Note("bound"); }));
    s->steps.StartRoutine(s->Ticks());
    EXPECT_TRUE(s->steps.IsOpen());
    EXPECT_EQ(s->steps.Pending(), 3u) << c.how;  // the call, the tween and the routine
    for (int i = 0; i < 29; ++i) scene.Step();   // one frame before 0.5 s
    ASSERT_EQ(log, std::vector<std::string>{"tick"}) << c.how;
    const float x = n->LocalPosition().x;
    c.end(*s);
    scene.Step();  // frame 30
    if (c.runs) {
      EXPECT_EQ(log, (std::vector<std::string>{"tick", "tick", "tween", "bound", "call"})) << c.how;
      EXPECT_FLOAT_EQ(n->LocalPosition().x, 30.f) << c.how;
      EXPECT_EQ(s->steps.Pending(), 1u) << c.how;  // the routine goes on
    } else {
      EXPECT_EQ(log, std::vector<std::string>{"tick"}) << c.how;
      EXPECT_FLOAT_EQ(n->LocalPosition().x, x) << c.how << ": a tween ended stays where it was";
      EXPECT_EQ(s->steps.Pending(), 0u) << c.how;
      EXPECT_EQ(scene.Timers().Pending(), 0u) << c.how;
    }
    scene.RunFor(1);
    EXPECT_EQ(log.size(), c.runs ? 9u : 1u) << c.how;  // four more ticks, or nothing more
  }
}

// A step of the stretch may end it (the call that leaves the screen and enters it again), and
// what it starts after opening the next stretch belongs to that one and runs.
TEST(Scope, AStepEndingItsOwnStretchIsSafe) {
  std::vector<std::string> log;
  Scene scene("");
  Node* n = scene.Root()->CreateChild("n");
  auto* s = n->AddComponent<Stretcher>();
  s->log = &log;
  s->steps.Open();
  s->steps.Invoke("Again", 0.2f, [s] {
    s->Note("again");
    s->steps.Open();
    s->steps.Invoke("Next", 0.1f, [s] { s->Note("next"); });
  });
  s->steps.Invoke("Stale", 0.25f, [s] { s->Note("stale"); });
  SequenceHandle seq = tw::NewSequence(n);
  seq.AppendInterval(0.25f).AppendCallback([s] { s->Note("stale sequence"); });
  s->steps.Hold(seq);
  scene.RunFor(1);
  EXPECT_EQ(log, (std::vector<std::string>{"again", "next"}));
  EXPECT_TRUE(s->steps.IsOpen());
  // A bound callback that ends its own stretch runs to its end.
  s->steps.Bind([s] {
    s->Note("bound ends it");
    s->steps.Close();
  })();
  EXPECT_EQ(log.back(), "bound ends it");
  EXPECT_FALSE(s->steps.IsOpen());
}

// A stretch a component's destruction cuts short: nothing of it runs afterwards, and callbacks
// bound to it that outlive it do nothing.
TEST(Scope, DiesWithItsOwner) {
  std::vector<std::string> log;
  std::function<void()> bound;
  Scene scene("");
  Node* n = scene.Root()->CreateChild("n");
  Node* other = scene.Root()->CreateChild("other");
  auto* s = n->AddComponent<Stretcher>();
  s->log = &log;
  s->steps.Open();
  s->steps.Invoke("Call", 0.5f, [&log] { log.push_back("call"); });
  s->steps.Hold(tw::LocalMoveX(other, 30, 0.5f));
  bound = s->steps.Bind([&log] { log.push_back("bound"); });
  n->Destroy();
  scene.Step();  // destroyed at the end of this frame
  const float x = other->LocalPosition().x;
  scene.RunFor(1);
  bound();
  EXPECT_TRUE(log.empty());
  EXPECT_FLOAT_EQ(other->LocalPosition().x, x) << "the tween on a node it did not own ended too";
  EXPECT_LT(x, 30.f);
}

}  // namespace
}  // namespace nz::test
