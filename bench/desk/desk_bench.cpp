// What a save costs the writer's desk before the screen is set up again: the story read twice
// (once to find a fault with its place, once into the held record) and the player's talk found
// again in the new story; and the places of every member, which the checker's lines and the
// story map are made from. On the sample story and on a story of 400 sections.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "content/content_reader.h"
#include "content/json_places.h"
#include "desk/story_watch.h"
#include "engine/files.h"

namespace {

std::string Sample() {
  auto text = nz::ReadFile(std::string(NZ_SOURCE_DIR) + "/content/nazotoki.json");
  return text ? *text : std::string();
}

std::string Large() {
  nlohmann::json chapters = nlohmann::json::array();
  for (int c = 0; c < 20; ++c) {
    nlohmann::json secs = nlohmann::json::array();
    for (int s = 0; s < 20; ++s) {
      nlohmann::json talks = nlohmann::json::array();
      for (int t = 0; t < 20; ++t)
        talks.push_back({{"id", s * 20 + t + 1}, {"speaker", "白石 ミオ"},
                         {"text", "窓の外では雨が降り続いている。" + std::to_string(t)},
                         {"back_image", "bg_hall"}});
      secs.push_back({{"section_id", s}, {"section_name", std::to_string(c + 1) + "-" +
                                                              std::to_string(s + 1)},
                      {"talk", talks}});
    }
    chapters.push_back({{"chapter_name", "第" + std::to_string(c + 1) + "章"}, {"section", secs}});
  }
  return nlohmann::json{{"status", nlohmann::json::object()}, {"data_android", chapters}}.dump(1);
}

void ReloadSteps(benchmark::State& state, const std::string& text) {
  nz::RemoteData before;
  nz::ReadRemoteData(text, before);
  const nz::StoryPosition at{static_cast<int>(before.Chapters().size()) - 1, 1, 3};
  for (auto _ : state) {
    nz::RemoteData check, held;
    nz::ContentReader reader;
    bool ok = reader.Read(text, check) && nz::ReadRemoteData(text, held);
    std::string moved;
    auto pos = nz::FollowPosition(before.Chapters(), held.Chapters(), at, &moved);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(pos);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

void BM_ReloadSample(benchmark::State& state) { ReloadSteps(state, Sample()); }
void BM_Reload400Sections(benchmark::State& state) { ReloadSteps(state, Large()); }

void BM_PlacesSample(benchmark::State& state) {
  const std::string text = Sample();
  for (auto _ : state) {
    nz::JsonPlaces places(text);
    benchmark::DoNotOptimize(places.Find("data_android[2].section[2].talk[5].jump"));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

BENCHMARK(BM_ReloadSample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reload400Sections)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlacesSample)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
