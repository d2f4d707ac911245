// What a story line's layout costs: the phrase scores alone, and the whole layout (phrases,
// kinsoku, the short-last-line pass) of the sample's longest line at the large size.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/phrases.h"
#include "platform/sdl/text_layout.h"

namespace {

const std::string kLine =
    "書斎の窓から入り、月読の時計を持ち出した。大広間のガラス戸から戻るとき振り子時計にぶつかり、"
    "時計は八時四十分で止まった。";

void BM_PhraseStarts(benchmark::State& state) {
  auto chars = nz::sdl::ParseRichText(kLine, true, false);
  std::u32string text;
  for (auto& c : chars) text += c.cp;
  for (auto _ : state) benchmark::DoNotOptimize(nz::phrases::PhraseStarts(text));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_PhraseStarts);

void BM_LayoutLongestLine(benchmark::State& state) {
  auto chars = nz::sdl::ParseRichText(kLine, true, false);
  nz::sdl::LayoutParams p;
  p.fontSize = 38;
  p.width = 640;
  p.lineHeight = 69;
  auto adv = [](const nz::sdl::StyledChar& c) { return c.cp < 0x80 ? 19.f : 38.f; };
  for (auto _ : state) benchmark::DoNotOptimize(nz::sdl::LayoutChars(chars, p, adv));
}
BENCHMARK(BM_LayoutLongestLine);

}  // namespace

BENCHMARK_MAIN();
