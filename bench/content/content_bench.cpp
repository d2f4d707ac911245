// Start-up cost of the content file: reading a large story into the records, beside a plain
// memcpy of the same bytes and beside simdjson's own parse (DOM, parser reused) of them.
//
// The story is generated: 40 chapters x 10 sections x 30 talks (about 12 MB pretty-printed, with
// Japanese text and every key a spreadsheet export writes), and a 100-talk variant (about 40 MB);
// argument 0 is the game's own sample story (content/nazotoki.json).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "content/content_reader.h"

namespace {

std::string Generate(int chapters, int sections, int talks) {
  using nlohmann::json;
  static const char* kLines[] = {
      "「この時計、三時十五分で止まっているな……」",
      "窓の外では雨が降り続いている。古い館の廊下に、誰かの足音が響いた。",
      "「犯人はこの部屋の中にいる。証拠はもう揃っているんだ」",
      "朝霧は机の上の封筒を手に取り、そっと光にかざした。",
  };
  json root;
  root["status"] = {{"isReview", 0},    {"version", "1.0.0"}, {"share_link", "https://example.com"},
                    {"hint_review", 1}, {"review_count", 5},  {"cpe_stage_id", 3}};
  root["status_android"] = {{"trap_on", 1},      {"trap_count", 3},
                            {"trap_time", 1.5},  {"interstitial_count", 4},
                            {"admob_ratio", 40}, {"adg_ratio", 60}};
  root["trap_android"] = json::array({{{"avarage", 1.5}, {"appear", 2}}});
  json data = json::array();
  int id = 0;
  for (int c = 0; c < chapters; ++c) {
    json ch = {{"chapter_name", "第" + std::to_string(c + 1) + "章 時計塔の秘密"}};
    json secs = json::array();
    for (int s = 0; s < sections; ++s) {
      json sec = {{"section_id", s},
                  {"section_name", "消えた懐中時計 その" + std::to_string(s)},
                  {"TurnID", s}};
      json list = json::array();
      for (int t = 0; t < talks; ++t) {
        ++id;
        bool puzzle = t % 10 == 9;
        list.push_back({{"id", id},
                        {"back_image", "room" + std::to_string(t % 5) + ".png"},
                        {"move", t % 7 == 0 ? "fadein" : ""},
                        {"bgm", t == 0 ? "night.mp3" : ""},
                        {"se", t % 4 == 0 ? "door" : ""},
                        {"character", "hayato"},
                        {"speaker", "朝霧 ハヤト"},
                        {"text", kLines[t % 4]},
                        {"type", puzzle ? "etoki" : ""},
                        {"status", ""},
                        {"illust", puzzle ? "puzzle1.png" : ""},
                        {"question", puzzle ? "犯人が隠した鍵はどこにある？" : ""},
                        {"answer", puzzle ? "鍵は時計の文字盤の裏に隠されていた。" : ""},
                        {"hint", puzzle ? "時計の針に注目してみよう。" : ""},
                        {"answer_x", 320},
                        {"answer_y", 410},
                        {"answer_w", 80},
                        {"answer_h", 60},
                        {"answer_image", puzzle ? "puzzle1_a.png" : ""},
                        {"jump", 0},
                        {"choice_a", ""},
                        {"choice_b", ""},
                        {"choice_c", ""},
                        {"choice_d", ""},
                        {"choice_e", ""},
                        {"choice_f", ""},
                        {"choice_a_id", 0},
                        {"choice_b_id", 0},
                        {"choice_c_id", 0},
                        {"choice_d_id", 0},
                        {"choice_e_id", 0},
                        {"choice_f_id", 0}});
      }
      sec["talk"] = std::move(list);
      secs.push_back(std::move(sec));
    }
    ch["section"] = std::move(secs);
    data.push_back(std::move(ch));
  }
  root["data_android"] = data;
  return root.dump(2);
}

// talks 0: the game's own sample story, as it ships.
const std::string& Story(int talks) {
  if (talks == 0) {
    static const std::string sample = [] {
      std::ifstream in(NZ_SOURCE_DIR "/content/nazotoki.json", std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    return sample;
  }
  static const std::string s30 = Generate(40, 10, 30);
  static const std::string s100 = Generate(40, 10, 100);
  return talks == 30 ? s30 : s100;
}

// The string with simdjson's padding spare in its capacity, as a downloaded body can be.
std::string Padded(const std::string& s) {
  std::string p;
  p.reserve(s.size() + simdjson::SIMDJSON_PADDING);
  p = s;
  return p;
}

void BM_Memcpy(benchmark::State& state) {
  const std::string& text = Story(static_cast<int>(state.range(0)));
  std::string dst(text.size(), '\0');
  for (auto _ : state) {
    std::memcpy(dst.data(), text.data(), text.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_SimdjsonDomParse(benchmark::State& state) {
  simdjson::padded_string text(Story(static_cast<int>(state.range(0))));
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element doc;
    auto err = parser.parse(text).get(doc);
    if (err) state.SkipWithError(simdjson::error_message(err));
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

// The game's path: the downloaded body (padding spare) read into fresh records, in pieces on the
// chapter helpers a large story gets (oneThread: whole, on the reading thread alone, as on a
// machine with every core busy).
void ReadRecords(benchmark::State& state, bool oneThread) {
  std::string text = Padded(Story(static_cast<int>(state.range(0))));
  nz::ContentReadOptions opt;
  opt.maxBytes = 1u << 30;
  if (oneThread) opt.parallelBytes = SIZE_MAX;
  nz::ContentReader reader(opt);
  for (auto _ : state) {
    auto data = std::make_unique<nz::RemoteData>();
    if (!reader.Read(text, *data)) state.SkipWithError("read failed");
    if (reader.ReadInPieces() == oneThread) state.SkipWithError("read on the wrong path");
    benchmark::DoNotOptimize(*data);
    // The game reads once, into a fresh heap, and keeps the records: freeing them is not part
    // of reading.
    state.PauseTiming();
    data.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
void BM_ReadRecords(benchmark::State& state) { ReadRecords(state, false); }
void BM_ReadRecordsOneThread(benchmark::State& state) { ReadRecords(state, true); }

// The same from a string without spare capacity (one padded copy first).
void BM_ReadRecordsWithCopy(benchmark::State& state) {
  const std::string& text = Story(static_cast<int>(state.range(0)));
  nz::ContentReadOptions opt;
  opt.maxBytes = 1u << 30;
  nz::ContentReader reader(opt);
  for (auto _ : state) {
    auto data = std::make_unique<nz::RemoteData>();
    if (!reader.Read(std::string_view(text), *data)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(*data);
    state.PauseTiming();
    data.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The two above taken in turns, a parse then a read, so that both meet the same load on a shared
// machine: ratio is the median of read / parse over the pairs (the time shown is the read's),
// cpu_ratio the same of the CPU time of all the process's threads.
void BM_ReadOverParse(benchmark::State& state) {
  std::string text = Padded(Story(static_cast<int>(state.range(0))));
  simdjson::padded_string copy(text);
  simdjson::dom::parser parser;
  nz::ContentReadOptions opt;
  opt.maxBytes = 1u << 30;
  nz::ContentReader reader(opt);
  std::vector<double> parses, reads, ratios, cpuRatios;
  using Clock = std::chrono::steady_clock;
  // CPU of every thread of the process: the read's helpers are counted with it.
  auto cpu = [] {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
  };
  for (auto _ : state) {
    const double c0 = cpu();
    const auto t0 = Clock::now();
    simdjson::dom::element doc;
    if (parser.parse(copy).get(doc)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(doc);
    const auto t1 = Clock::now();
    const double c1 = cpu();
    auto data = std::make_unique<nz::RemoteData>();
    if (!reader.Read(text, *data)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(*data);
    const auto t2 = Clock::now();
    const double c2 = cpu();
    // A large story goes through the helpers; the sample is read whole.
    if (reader.ReadInPieces() != (text.size() >= opt.parallelBytes))
      state.SkipWithError("read on the wrong path");
    data.reset();
    const double parse = std::chrono::duration<double>(t1 - t0).count();
    const double read = std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(read);
    parses.push_back(parse);
    reads.push_back(read);
    ratios.push_back(read / parse);
    cpuRatios.push_back((c2 - c1) / std::max(c1 - c0, 1e-9));
  }
  auto median = [](std::vector<double>& v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  state.counters["parse_ms"] = median(parses) * 1e3;
  state.counters["read_ms"] = median(reads) * 1e3;
  state.counters["ratio"] = median(ratios);
  state.counters["cpu_ratio"] = median(cpuRatios);
}

// Memory a read leaves behind: the process's resident size once the records are filled and
// the reader is gone, beyond what it was before (the text itself held on both sides), beside
// the bytes the records hold on the heap. Run on its own (--benchmark_filter=BM_ReadMemory) so
// no earlier benchmark's freed memory blurs it; a game reads its story once, so one read.
double ResidentMb() {
  std::ifstream in("/proc/self/statm");
  long pages = 0, resident = 0;
  in >> pages >> resident;
  return static_cast<double>(resident) * 4096 / 1e6;
}

void BM_ReadMemory(benchmark::State& state) {
  std::string text = Padded(Story(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    malloc_trim(0);
    const double before = ResidentMb();
    const size_t heapBefore = mallinfo2().uordblks;
    auto data = std::make_unique<nz::RemoteData>();
    {
      nz::ContentReadOptions opt;
      opt.maxBytes = 1u << 30;
      nz::ContentReader reader(opt);
      if (!reader.Read(text, *data)) state.SkipWithError("read failed");
    }
    // The threads that helped have gone by now, or go in a moment: give them that moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double grown = ResidentMb() - before;
    const double held = static_cast<double>(mallinfo2().uordblks - heapBefore) / 1e6;
    state.counters["file_MB"] = static_cast<double>(text.size()) / 1e6;
    state.counters["rss_grown_MB"] = grown;
    state.counters["records_MB"] = held;
    state.counters["grown_over_file"] = grown / (static_cast<double>(text.size()) / 1e6);
    benchmark::DoNotOptimize(*data);
  }
}

// For comparison: nlohmann's DOM parse alone (no records).
void BM_NlohmannDomParse(benchmark::State& state) {
  const std::string& text = Story(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto doc = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_Memcpy)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimdjsonDomParse)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRecords)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRecordsOneThread)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRecordsWithCopy)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOverParse)->Arg(0)->Arg(30)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ReadMemory)->Arg(0)->Arg(30)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannDomParse)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
