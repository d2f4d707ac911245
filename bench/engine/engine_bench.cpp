// Frame costs of the engine's busiest services: tweens, timed calls and path lookups.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/clock.h"
#include "engine/component.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/scheduler.h"
#include "engine/tween.h"
#include "engine/ui.h"

namespace nz {
namespace {

// Fills the tween list, the scheduler or a node tree with a fixed load and times one step of it.
// Each function builds its scene or scheduler before the timed loop, and the loop works on that
// same state, so running tweens go on from where the last round left them. Loads that a step uses
// up, such as timed calls, are put back in every round, inside or outside the timed part depending
// on what is measured.
constexpr float kFrame = 1.f / 60.f;

// Owner for the timed calls; it only counts them, so the callbacks add next to nothing to the
// figure.
class Ticker : public Component {
 public:
  const char* ClassName() const override { return "Ticker"; }
  int calls = 0;
};

// 10,000 tweens running at once (moves, scales and fades, looping so none finishes), one frame.
void BM_UpdateRunningTweens(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Scene scene("");
  std::vector<Node*> nodes;
  for (int i = 0; i < count; ++i) {
    Node* n = scene.Root()->CreateChild("n" + std::to_string(i));
    auto* img = n->AddComponent<Image>();
    // Splits the load over three kinds of change: 10,000 tweens are 3,334 moves, 3,333 scales and
    // 3,333 fades.
    switch (i % 3) {
      case 0:
        tw::LocalMoveX(n, 300, 1.f).SetEase(Ease::OutCubic).SetLoops(-1, LoopType::Yoyo);
        break;
      case 1:
        tw::Scale(n, 1.5f, 0.5f).SetEase(Ease::InOutQuad).SetLoops(-1, LoopType::Restart);
        break;
      default:
        tw::Fade(img, 0, 0.3f).SetEase(Ease::InCubic).SetLoops(-1, LoopType::Yoyo);
        break;
    }
  }
  for (auto _ : state) scene.Tweens().Update(kFrame);
  state.SetItemsProcessed(state.iterations() * count);
  // Read after the loop, so a figure below the count asked for shows that tweens ended and less
  // work was timed.
  state.counters["tweens"] = static_cast<double>(scene.Tweens().ActiveCount());
}
BENCHMARK(BM_UpdateRunningTweens)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The tweens' own cost: 10,000 tweens on plain floats, no nodes behind them.
void BM_UpdateTweensOnFloats(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Scene scene("");
  // Sized once up front: the getters and setters below keep raw pointers into it, which growth
  // would leave dangling.
  std::vector<float> values(count);
  for (int i = 0; i < count; ++i) {
    float* v = &values[i];
    // Lengths run from 0.5 s to 0.599 s (i = 250 gives 0.55 s), so the turning points are spread
    // over several frames.
    scene.Tweens()
        .To([v] { return *v; }, [v](float x) { *v = x; }, 1.f, 0.5f + 0.001f * (i % 100))
        .SetEase(Ease::OutQuad)
        .SetLoops(-1, LoopType::Yoyo);
  }
  for (auto _ : state) scene.Tweens().Update(kFrame);
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_UpdateTweensOnFloats)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The same load as sequences of a pause, a move, a joined fade and a callback, looping for ever.
void BM_UpdateRunningSequences(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Scene scene("");
  int calls = 0;
  for (int i = 0; i < count; ++i) {
    Node* n = scene.Root()->CreateChild("s" + std::to_string(i));
    auto* img = n->AddComponent<Image>();
    // The pause spreads the callbacks over many frames: i = 10 waits 0.3 s, then moves and fades
    // together for 0.25 s, so its callback comes after 0.55 s.
    tw::NewSequence(n)
        .AppendInterval(0.1f * (i % 7))
        .Append(tw::LocalMoveY(n, -100, 0.25f))
        .Join(tw::Fade(img, 0.5f, 0.25f))
        .AppendCallback([&calls] { ++calls; })
        .SetLoops(-1, LoopType::Restart);
  }
  for (auto _ : state) scene.Tweens().Update(kFrame);
  state.SetItemsProcessed(state.iterations() * count);
  benchmark::DoNotOptimize(calls);
}
BENCHMARK(BM_UpdateRunningSequences)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Starting a tween and letting it finish: the pool hands back recycled tweens.
void BM_CreateAndFinishTweens(benchmark::State& state) {
  Scene scene("");
  Node* n = scene.Root()->CreateChild("n");
  for (auto _ : state) {
    // A length of 0 lets the single Update below end the whole batch, so no tween is left over for
    // the next round.
    for (int i = 0; i < 1000; ++i) tw::LocalMoveX(n, float(i), 0.f);
    scene.Tweens().Update(kFrame);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_CreateAndFinishTweens)->Unit(benchmark::kMicrosecond);

// 10,000 timed calls falling due in one frame (the scheduler alone).
void BM_TimedCallsFallingDue(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Clock clock;
  Scheduler scheduler(clock);
  Ticker owner;
  for (auto _ : state) {
    // Scheduling is kept out of the time. Delays reach at most 0.499 s (i = 1234 waits 0.234 s),
    // so moving the clock on by 1 s makes the whole batch due.
    state.PauseTiming();
    for (int i = 0; i < count; ++i)
      scheduler.Schedule(&owner, "Tick", 0.001 * (i % 500), [&owner] { ++owner.calls; });
    clock.Advance(1.0);
    state.ResumeTiming();
    benchmark::DoNotOptimize(scheduler.RunDue());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_TimedCallsFallingDue)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The same through components: 10,000 Invoke calls scheduled, then the frame they fall due in.
void BM_InvokeScheduleAndRun(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Scene scene("");
  std::vector<Ticker*> tickers;
  for (int i = 0; i < 100; ++i)
    tickers.push_back(scene.Root()->CreateChild("t" + std::to_string(i))->AddComponent<Ticker>());
  for (auto _ : state) {
    // Unlike the benchmark above, scheduling is timed here along with the run.
    for (int i = 0; i < count; ++i) {
      Ticker* t = tickers[i % tickers.size()];
      t->Invoke("Tick", 0.f, [t] { ++t->calls; });
    }
    scene.Step();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_InvokeScheduleAndRun)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Path lookups on a realistic tree: 40 layers of 30 children, each with a few grandchildren.
void BM_FindPath(benchmark::State& state) {
  Scene scene("");
  for (int l = 0; l < 40; ++l) {
    Node* layer = scene.Root()->CreateChild("Layer" + std::to_string(l));
    for (int c = 0; c < 30; ++c) {
      Node* child = layer->CreateChild("Child" + std::to_string(c));
      for (int g = 0; g < 3; ++g) child->CreateChild("Leaf" + std::to_string(g));
    }
  }
  std::vector<std::string> paths;
  // Takes 14 layers and 5 children of each, 70 paths in all, so the lookups roam over the tree;
  // Leaf2 is the last of its siblings.
  for (int l = 0; l < 40; l += 3)
    for (int c = 0; c < 30; c += 7)
      paths.push_back("Layer" + std::to_string(l) + "/Child" + std::to_string(c) + "/Leaf2");
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scene.Find(paths[i]));
    if (++i == paths.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindPath);

void BM_FindPathWorstCase(benchmark::State& state) {
  Scene scene("");
  for (int l = 0; l < 40; ++l) {
    Node* layer = scene.Root()->CreateChild("Layer" + std::to_string(l));
    for (int c = 0; c < 30; ++c) layer->CreateChild("Child" + std::to_string(c));
  }
  for (auto _ : state) {
    // One hit on the last child of the last layer and one miss below that layer: a search in child
    // order passes all the siblings on both levels. Two lookups a round, hence the factor 2 below.
    benchmark::DoNotOptimize(scene.Find("Layer39/Child29"));
    benchmark::DoNotOptimize(scene.Find("Layer39/Missing"));
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_FindPathWorstCase);

void BM_FindDeep(benchmark::State& state) {
  Scene scene("");
  for (int l = 0; l < 40; ++l) {
    Node* layer = scene.Root()->CreateChild("Layer" + std::to_string(l));
    for (int c = 0; c < 30; ++c) layer->CreateChild("Child" + std::to_string(c));
  }
  // Hung under the child created last, so a search in creation order meets it only at the end.
  scene.Find("Layer39/Child29")->CreateChild("btn_back");
  for (auto _ : state) benchmark::DoNotOptimize(scene.FindDeep("btn_back"));
}
BENCHMARK(BM_FindDeep)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace nz

BENCHMARK_MAIN();
