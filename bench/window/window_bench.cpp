// What a player's machine pays: the game in a real window (under Xvfb when there is no display)
// at a size that is not the canvas's own, measured from outside, beside a bare SDL2 program
// drawing the same kind of frame with the software renderer. The two run one after the other in
// rounds, children of this process, so a busy machine slows both alike.
//
//   bench_window [--rounds N] [--game PATH] [--width W --height H] [--no-play]
//   bench_window --bare first|typing|typing_box|zoom [--seconds S]   (the bare program itself)
//
// Figures: start -> first presented frame (exec to exit of a run that quits after it, five such
// starts a round), CPU while a story line stands fully shown, CPU per frame while lines type out,
// CPU per frame while the zoomed puzzle picture is dragged, and peak RSS on the title, in the
// story and zoomed. The game plays with sound (SDL's dummy driver). Then, each round: the title,
// a shown line, the puzzle's question dialog and the puzzle left alone 20 s each (CPU, wake-ups
// of the main and the sound thread, RSS), and the whole sample played twice (peak RSS of each
// play, by screen, and the five worst frames with what was on screen; --no-play leaves it out).
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/sdl/sdl_platform.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

const std::string kSource = NZ_SOURCE_DIR;

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// ---------------------------------------------------------------- the bare SDL2 program

const char* kLine = "土砂崩れで運休だってさ。次は明日の朝だ。峠の向こうの屋敷まで、歩くしかない。";

int Bare(const std::string& modeName, double seconds, int width, int height) {
  std::string mode = modeName;
  double t0 = Now();
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) {
    std::fprintf(stderr, "bare: %s\n", SDL_GetError());
    return 1;
  }
  IMG_Init(IMG_INIT_PNG);
  SDL_Window* win = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                     height, 0);
  SDL_Renderer* r = win ? SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  if (!r) {
    std::fprintf(stderr, "bare: %s\n", SDL_GetError());
    return 1;
  }
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
  std::string a = kSource + "/assets/";
  auto load = [&](const char* p) {
    SDL_Texture* t = IMG_LoadTexture(r, (a + p).c_str());
    if (!t) std::fprintf(stderr, "bare: %s: %s\n", p, IMG_GetError());
    return t;
  };
  float k = float(height) / 1334.f;  // canvas units to pixels
  auto px = [&](float v) { return int(std::lround(v * k)); };
  bool zoom = mode == "zoom";
  // "typing_box": the frame is drawn whole once; then each typed character is drawn from a
  // glyph rendered once, over the background under it, and only its box is sent to the window
  // (a frame where nothing is typed draws nothing): the least a program can do for a typed line.
  bool boxOnly = mode == "typing_box";
  if (boxOnly) mode = "typing";
  int frameNo = 0;
  struct Glyph {
    SDL_Texture* tex;
    SDL_Rect at;
  };
  std::vector<Glyph> glyphs;
  int typed = 0;
  SDL_Texture* bg = load(zoom ? "illust/stage/puzzle_books.png" : "illust/stage/bg_road_night.png");
  SDL_Texture* chara = zoom ? nullptr : load("illust/character/hayato_normal.png");
  SDL_Texture* box = load("ui/chatbox.png");
  SDL_Texture* name = zoom ? nullptr : load("ui/namebox_main.png");
  SDL_Texture* next = zoom ? nullptr : load("ui/next_arrow.png");
  SDL_Texture* buttons[3] = {load("ui/btn_back.png"), load("ui/btn_log.png"),
                             load("ui/btn_config.png")};
  TTF_Font* font = TTF_OpenFont(nz::sdl::FindJapaneseFont().c_str(), px(30));
  if (!font) {
    std::fprintf(stderr, "bare: no font\n");
    return 1;
  }
  int bgW = 750, bgH = 1334;
  if (bg) SDL_QueryTexture(bg, nullptr, nullptr, &bgW, &bgH);
  SDL_Texture* text = nullptr;
  int textW = 0, textH = 0, shown = -1;
  // Characters of the line: typed one a frame, as the story does.
  std::vector<size_t> ends;
  for (size_t i = 0; kLine[i];) {
    unsigned char c = kLine[i];
    i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    ends.push_back(i);
  }
  const double period = 1.0 / 60;
  double next_t = Now();
  for (int frame = 0;; ++frame) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    // The text's box, the only part a typed character changes (the arrow rests while typing).
    SDL_Rect textBox{px(20), px(1040), px(710), px(180)};
    bool partial = boxOnly && frameNo++ > 0;
    if (boxOnly && glyphs.empty()) {
      int x0 = px(55), x = x0, y = px(1050), skip = TTF_FontLineSkip(font);
      for (size_t i = 0, from = 0; i < ends.size(); from = ends[i++]) {
        std::string ch(kLine + from, ends[i] - from);
        SDL_Surface* gs = TTF_RenderUTF8_Blended(font, ch.c_str(), {255, 255, 255, 255});
        if (!gs) continue;
        if (x + gs->w > x0 + px(640)) x = x0, y += skip;
        glyphs.push_back({SDL_CreateTextureFromSurface(r, gs), {x, y, gs->w, gs->h}});
        x += gs->w;
        SDL_FreeSurface(gs);
      }
    }
    SDL_Rect changed = textBox;
    if (partial) {
      int want = std::min<int>(frame % int(glyphs.size() + 40), int(glyphs.size()));
      if (want == typed) goto next_frame;  // nothing changed: nothing drawn, nothing shown
      if (want == typed + 1) changed = glyphs[typed].at;
      typed = want;
      SDL_RenderSetClipRect(r, &changed);
    }
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    if (zoom) {
      // The picture at twice its fitted size, dragged slowly to and fro.
      float s = 2.f * float(width) / bgW;
      int sw = int(width / s), sh = int((px(900)) / s);
      int sx = int((bgW - sw) / 2 + std::sin(frame * 0.05) * (bgW - sw) / 2);
      SDL_Rect src{std::clamp(sx, 0, bgW - sw), (bgH - sh) / 2, sw, sh};
      SDL_Rect dst{0, px(200), width, px(900)};
      SDL_RenderCopy(r, bg, &src, &dst);
      SDL_Rect bar{0, 0, width, px(140)};
      SDL_RenderCopy(r, box, nullptr, &bar);
    } else {
      // The background rests a little enlarged, as the story shows it.
      int w = int(width * 1.17f), h = int(height * 1.17f);
      SDL_Rect dst{(width - w) / 2, (height - h) / 2, w, h};
      SDL_RenderCopy(r, bg, nullptr, &dst);
      SDL_Rect c{px(150), px(330), px(450), px(900)};
      SDL_RenderCopy(r, chara, nullptr, &c);
      SDL_Rect b{px(20), px(985), px(710), px(325)}, n{px(45), px(945), px(295), px(60)};
      SDL_RenderCopy(r, box, nullptr, &b);
      SDL_RenderCopy(r, name, nullptr, &n);
      int want = mode == "typing" && !boxOnly ? frame % int(ends.size() + 40) : int(ends.size());
      if (boxOnly) want = shown;  // its glyphs are drawn one by one below
      want = std::min<int>(want, int(ends.size()));
      if (want != shown) {
        if (text) SDL_DestroyTexture(text);
        text = nullptr;
        shown = want;
        if (want > 0) {
          std::string s(kLine, ends[want - 1]);
          SDL_Surface* ts = TTF_RenderUTF8_Blended_Wrapped(font, s.c_str(), {255, 255, 255, 255},
                                                           px(640));
          if (ts) {
            text = SDL_CreateTextureFromSurface(r, ts);
            textW = ts->w, textH = ts->h;
            SDL_FreeSurface(ts);
          }
        }
      }
      if (boxOnly) {
        for (int i = 0; i < typed; ++i) SDL_RenderCopy(r, glyphs[i].tex, nullptr, &glyphs[i].at);
      } else if (text) {
        SDL_Rect t{px(55), px(1050), textW, textH};
        SDL_RenderCopy(r, text, nullptr, &t);
      }
      SDL_Rect nx{px(670), px(1220) + (boxOnly ? 0 : int(std::sin(frame * 0.1) * px(6))), px(32),
                  px(28)};
      SDL_RenderCopy(r, next, nullptr, &nx);
    }
    for (int i = 0; i < 3; ++i) {
      SDL_Rect d{i == 0 ? px(20) : px(550 + (i - 1) * 100), px(30), px(80), px(80)};
      SDL_RenderCopy(r, buttons[i], nullptr, &d);
    }
    if (partial) {
      SDL_RenderFlush(r);
      SDL_UpdateWindowSurfaceRects(win, &changed, 1);
    } else {
      SDL_RenderPresent(r);
    }
  next_frame:
    if (mode == "first" || Now() - t0 > seconds) break;
    next_t += period;
    double now = Now();
    if (next_t > now) std::this_thread::sleep_for(std::chrono::duration<double>(next_t - now));
  }
  if (text) SDL_DestroyTexture(text);
  TTF_CloseFont(font);
  SDL_DestroyRenderer(r);
  SDL_DestroyWindow(win);
  TTF_Quit();
  IMG_Quit();
  SDL_Quit();
  return 0;
}

// ---------------------------------------------------------------- measuring a child from outside

// CPU seconds of every thread of the process so far (nanosecond counters of the scheduler).
double CpuSeconds(pid_t pid) {
  double total = 0;
  std::string dir = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream in(dir + "/" + e->d_name + "/schedstat");
      double ns = 0;
      if (in >> ns) total += ns / 1e9;
    }
    closedir(d);
  }
  return total;
}

// A memory figure of the process's status in MB: "VmHWM" (the peak resident set so far) or
// "VmRSS" (now).
double StatusMb(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) return std::atof(line.c_str() + key.size() + 1) / 1024;
  return 0;
}
double PeakRssMb(pid_t pid) { return StatusMb(pid, "VmHWM"); }
double RssMb(pid_t pid) { return StatusMb(pid, "VmRSS"); }

// Times a thread has been switched to so far (each wake-up is one): the main thread (its id is
// the process's), or the first whose name starts with `prefix`; -1 when there is none.
long Wakes(pid_t pid, const std::string& prefix) {
  std::string dir = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  for (auto& e : fs::directory_iterator(dir, ec)) {
    if (prefix.empty()) {
      if (e.path().filename().string() != std::to_string(pid)) continue;
    } else {
      std::ifstream comm(e.path() / "comm");
      std::string name;
      std::getline(comm, name);
      if (name.rfind(prefix, 0) != 0) continue;
    }
    std::ifstream st(e.path() / "status");
    long n = 0;
    for (std::string line; std::getline(st, line);)
      if (line.find("ctxt_switches:") != std::string::npos)
        n += std::atol(line.c_str() + line.find(':') + 1);
    return n;
  }
  return -1;
}

pid_t Spawn(const std::vector<std::string>& args, const std::string& log) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

double Median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Spawns and waits; the wall seconds it took, or NAN.
double Timed(const std::vector<std::string>& args, const std::string& log) {
  double t0 = Now();
  pid_t pid = Spawn(args, log);
  if (pid <= 0) return NAN;
  int st = 0;
  waitpid(pid, &st, 0);
  double t = Now() - t0;
  return WIFEXITED(st) && WEXITSTATUS(st) == 0 ? t : NAN;
}

// CPU seconds per wall second of a child over [from, to] seconds after its start; the child is
// left to finish.
double CpuRate(pid_t pid, double start, double from, double to) {
  while (Now() - start < from) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  double c0 = CpuSeconds(pid), w0 = Now();
  while (Now() - start < to) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return (CpuSeconds(pid) - c0) / (Now() - w0);
}

// ---------------------------------------------------------------- the game's scripted run

std::string Json(double t, const std::string& rest) {
  char b[32];
  std::snprintf(b, sizeof b, "{\"t\":%.3f,", t);
  return b + rest + "}\n";
}

// The story tapped forward: a few lines, a rest on a fully shown line (25.5 - 29.5 s), lines
// typed out one a second (30 - 40 s), then quickly on to the first puzzle.
std::string StoryScript(double until) {
  std::string s = Json(20.0, "\"tap\":\"TopLayer/btn_start\"");
  for (double t = 21.6; t < 24.5; t += 0.3) s += Json(t, "\"tap\":\"NovelLayer/NextButton\"");
  for (double t = 30.0; t < 40.0; t += 1.0) s += Json(t, "\"tap\":\"NovelLayer/NextButton\"");
  for (double t = 40.3; t < until; t += 0.3) s += Json(t, "\"tap\":\"NovelLayer/NextButton\"");
  return s;
}

// The puzzle: question closed, a pinch to zoom in, then the picture dragged to and fro.
std::string PuzzleScript(double p) {
  std::string s = Json(p + 2.2, "\"tap\":\"Dialogs/QuestionDialog/btn_close\"");
  s += Json(p + 3.5, "\"touches\":[[275,800],[475,800]]");
  s += Json(p + 3.6, "\"touches\":[[225,800],[525,800]]");
  s += Json(p + 3.7, "\"touches\":[]");
  for (int i = 0; i <= 300; ++i) {
    double x = 375 + 150 * std::sin(i * 0.05);
    s += Json(p + 4.5 + i / 60.0, "\"touches\":[[" + std::to_string(int(x)) + ",700]]");
  }
  s += Json(p + 9.6, "\"touches\":[]");
  return s;
}

std::optional<double> LayerTime(const std::string& trace, const std::string& layer) {
  std::ifstream in(trace);
  std::string line, want = "\"name\":\"" + layer + "\"";
  while (std::getline(in, line))
    if (line.find("\"ev\":\"layer\"") != std::string::npos && line.find(want) != std::string::npos)
      return std::atof(line.c_str() + line.find("\"t\":") + 4);
  return std::nullopt;
}

struct GameFigures {
  double idle = NAN, typing = NAN, zoomed = NAN;  // CPU seconds per second
  double rssTitle = NAN, rssStory = NAN, rssZoomed = NAN;
  bool onTime = false;
};

struct Setup {
  std::string game, work, content;
  double playAt = 0;
  std::vector<std::string> Args(const std::string& tag, const std::string& script,
                                double runFor) const {
    fs::remove_all(work + "/data_" + tag);
    return {game,       "--data-dir",  work + "/data_" + tag,  "--content-url", content,
            "--input",  script,        "--trace",              work + "/trace_" + tag + ".jsonl",
            "--seed",   "3",           "--run-for",            std::to_string(runFor)};
  }
};

GameFigures GameRun(const Setup& s, int round) {
  GameFigures f;
  std::string tag = "win" + std::to_string(round);
  double end = s.playAt + 10;
  std::string trace = s.work + "/trace_" + tag + ".jsonl";
  double start = Now();
  pid_t pid = Spawn(s.Args(tag, s.work + "/window.jsonl", end), s.work + "/" + tag + ".log");
  if (pid <= 0) return f;
  // Game time runs from the first frame, a little after the start.
  auto at = [&](double t) {
    while (Now() - start < t + 0.15) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  at(19.5);
  f.rssTitle = PeakRssMb(pid);
  f.idle = CpuRate(pid, start, 25.65, 29.65);
  f.typing = CpuRate(pid, start, 30.15, 40.15);
  at(s.playAt - 0.5);
  f.rssStory = PeakRssMb(pid);
  f.zoomed = CpuRate(pid, start, s.playAt + 5.15, s.playAt + 9.15);
  at(s.playAt + 9.5);
  f.rssZoomed = PeakRssMb(pid);
  int st = 0;
  waitpid(pid, &st, 0);
  auto play = LayerTime(trace, "PlayLayer");
  f.onTime = play && std::fabs(*play - s.playAt) < 1.0;
  if (!f.onTime)
    std::fprintf(stderr, "bench_window: round %d reached the puzzle at %.2f s, not %.2f s\n",
                 round, play ? *play : -1.0, s.playAt);
  return f;
}


// ---------------------------------------------------------------- screens at rest, with sound

// What a screen left alone costs over a span: CPU of every thread, and how often the main
// thread and the sound thread wake.
struct Rest {
  double cpu = NAN, mainWakes = NAN, soundWakes = NAN, rss = NAN;
};

Rest RestOver(pid_t pid, double start, double from, double to) {
  while (Now() - start < from) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Rest r;
  double c0 = CpuSeconds(pid), w0 = Now();
  long m0 = Wakes(pid, ""), s0 = Wakes(pid, "SDLAudio");
  while (Now() - start < to) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  double w = Now() - w0;
  long m1 = Wakes(pid, ""), s1 = Wakes(pid, "SDLAudio");
  r.cpu = (CpuSeconds(pid) - c0) / w;
  r.mainWakes = (m1 - m0) / w;
  // No sound thread at all (no device) counts as none waking.
  r.soundWakes = s0 < 0 || s1 < 0 ? 0 : (s1 - s0) / w;
  r.rss = RssMb(pid);
  return r;
}

constexpr double kRestSeconds = 20;

// The title left alone after its entrance, a line of the story fully shown (its music playing),
// the puzzle's question dialog, and the puzzle picture: 20 s each.
struct ScreensTimes {
  double title = 20.5, line = 46.5, dialog = 0, puzzle = 0, end = 0;
};

std::string ScreensStory(double until) {
  std::string s = Json(41.0, "\"tap\":\"TopLayer/btn_start\"");
  for (double t = 42.6; t < 45.5; t += 0.3) s += Json(t, "\"tap\":\"NovelLayer/NextButton\"");
  for (double t = 67.0; t < until; t += 0.3) s += Json(t, "\"tap\":\"NovelLayer/NextButton\"");
  return s;
}

// A frame that took long, and what the player saw then.
struct SlowFrame {
  double t, ms;
  std::string screen, run;
};

// The screens the trace says were up, in order.
std::vector<std::pair<double, std::string>> Layers(const std::string& trace) {
  std::vector<std::pair<double, std::string>> out;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    if (line.find("\"ev\":\"layer\"") == std::string::npos) continue;
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_object()) out.emplace_back(j.value("t", 0.0), j.value("name", std::string()));
  }
  return out;
}

std::string ScreenAt(const std::vector<std::pair<double, std::string>>& layers, double t) {
  std::string at = "-";
  for (auto& [lt, name] : layers)
    if (lt <= t + 1e-6) at = name;
  return at;
}

std::vector<SlowFrame> SlowFrames(const std::string& log, const std::string& trace,
                                  const std::string& run) {
  auto layers = Layers(trace);
  std::vector<SlowFrame> out;
  std::ifstream in(log);
  double t, ms;
  for (std::string line; std::getline(in, line);) {
    if (std::sscanf(line.c_str(), "%lf %lf", &t, &ms) != 2) continue;  // "m" lines: memory
    // A frame between two screens shows the one it enters: name both. The very first frame
    // (the window coming up) is start-up, timed on its own.
    std::string before = ScreenAt(layers, t - 0.05), now = ScreenAt(layers, t);
    if (now == "-") continue;
    out.push_back({t, ms, before == now ? now : before + " -> " + now, run});
  }
  return out;
}

// The whole sample played twice in one sitting by tapping on (its puzzles read as plain talks,
// so the taps carry it to the end; the puzzle screens are in the screens run): RSS sampled
// every quarter second, by the screen up at the time.
struct PlayFigures {
  double peak1 = NAN, peak2 = NAN, end1 = NAN;
  std::map<std::string, double> byScreen;  // highest RSS while each screen was up, first play
  std::vector<SlowFrame> slow;
  bool reached = false;
};

std::string PlayScript(double until) {
  const char* taps[] = {"Layers/NovelLayer/NextButton",
                        "Layers/NovelLayer/DialogBox/QuestionDialog/btn_choice_B",
                        "Dialogs/ChoiceDialog/btn_3rd", "GoodClearLayer/btn_next",
                        "GoodClearLayer/Trap/btn_close", "TopLayer/btn_start"};
  std::string s = Json(20.0, "\"tap\":\"TopLayer/btn_start\"");
  for (double t = 21.6; t < until; t += 0.3)
    for (int k = 0; k < 6; ++k)
      s += Json(t + 0.05 * k, std::string("\"tap\":\"") + taps[k] + "\"");
  return s;
}

std::string OwnDir() {
  std::error_code ec;
  return fs::canonical("/proc/self/exe", ec).parent_path().string();
}

// An X server of our own when there is no display: a 1500-pixel-high screen, on which the game
// opens its window 675 x 1200.
pid_t StartXvfb(const std::string& work) {
  if (const char* d = std::getenv("DISPLAY"); d && *d) return 0;
  for (int n = 91; n < 120; ++n) {
    std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    if (fs::exists(lock)) continue;
    std::string disp = ":" + std::to_string(n);
    pid_t pid = Spawn({"/usr/bin/Xvfb", disp, "-screen", "0", "1600x1500x24", "-nolisten", "tcp"},
                      work + "/xvfb.log");
    if (pid <= 0) return -1;
    std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
    for (int i = 0; i < 200 && !fs::exists(sock); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    setenv("DISPLAY", disp.c_str(), 1);
    return pid;
  }
  return -1;
}

constexpr int kStartsPerRound = 5;

int Orchestrate(int rounds, std::string game, int width, int height, bool withPlay) {
  if (game.empty()) game = OwnDir() + "/nazotoki";
  if (!fs::exists(game)) {
    std::fprintf(stderr, "bench_window: no game at %s\n", game.c_str());
    return 1;
  }
  std::string work = (fs::temp_directory_path() / ("bench_window." + std::to_string(getpid()))).string();
  fs::create_directories(work);
  Setup s{game, work, "file://" + kSource + "/content/nazotoki.json"};
  // Where the puzzle starts: a quick headless run of the same taps tells.
  {
    std::ofstream(work + "/story.jsonl") << StoryScript(120);
    auto args = s.Args("headless", work + "/story.jsonl", 120);
    args.insert(args.begin() + 1, "--headless");
    Timed(args, work + "/headless.log");
    auto play = LayerTime(work + "/trace_headless.jsonl", "PlayLayer");
    if (!play) {
      std::fprintf(stderr, "bench_window: the story never reached a puzzle (see %s)\n",
                   work.c_str());
      return 1;
    }
    s.playAt = *play;
    std::ofstream(work + "/window.jsonl") << StoryScript(s.playAt - 0.2) << PuzzleScript(s.playAt);
    std::ofstream(work + "/first.jsonl") << "";
  }
  ScreensTimes sc;
  {
    std::ofstream(work + "/screens_probe.jsonl") << ScreensStory(200);
    auto args = s.Args("headless", work + "/screens_probe.jsonl", 200);
    args.insert(args.begin() + 1, "--headless");
    Timed(args, work + "/headless.log");
    auto play = LayerTime(work + "/trace_headless.jsonl", "PlayLayer");
    if (!play) {
      std::fprintf(stderr, "bench_window: the screens run never reached a puzzle\n");
      return 1;
    }
    sc.dialog = *play + 1.5;
    sc.puzzle = *play + 23.5;
    sc.end = *play + 24 + kRestSeconds;
    std::ofstream(work + "/screens.jsonl")
        << ScreensStory(*play - 0.2)
        << Json(*play + 22, "\"tap\":\"Dialogs/QuestionDialog/btn_close\"");
  }
  // The whole play: its end (the title back after the last section) learnt headless too.
  double playEnd1 = 0, playEnd2 = 0;
  std::string playContent = "file://" + work + "/no_puzzles.json";
  if (withPlay) {
    std::ifstream in(kSource + "/content/nazotoki.json");
    auto d = nlohmann::json::parse(in, nullptr, false);
    for (const char* key : {"data", "data_android"})
      if (d.is_object() && d.contains(key))
        for (auto& c : d[key])
          for (auto& sec : c["section"])
            for (auto& t : sec["talk"])
              if (t.value("type", std::string()) == "etoki") t["type"] = "";
    std::ofstream(work + "/no_puzzles.json") << d.dump();
    std::ofstream(work + "/play.jsonl") << PlayScript(420);
    Setup p = s;
    p.content = playContent;
    auto args = p.Args("headless", work + "/play.jsonl", 420);
    args.insert(args.begin() + 1, "--headless");
    Timed(args, work + "/headless.log");
    int titles = 0;
    for (auto& [t, name] : Layers(work + "/trace_headless.jsonl"))
      if (name == "TopLayer" && ++titles == 2) playEnd1 = t;
      else if (name == "TopLayer" && titles == 3) playEnd2 = t;
    if (!playEnd2) {
      std::fprintf(stderr, "bench_window: the whole play did not come round twice; left out\n");
      withPlay = false;
    }
  }
  std::vector<SlowFrame> slow;
  pid_t xvfb = StartXvfb(work);
  if (xvfb < 0) {
    std::fprintf(stderr, "bench_window: no display and no Xvfb\n");
    return 1;
  }
  // The game with sound: SDL's dummy driver opens a device and runs its sound thread as a
  // sound card's would, writing the mix nowhere. The bare program draws and plays nothing.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::string self = OwnDir() + "/bench_window";
  std::string w = std::to_string(width), h = std::to_string(height);
  std::map<std::string, std::vector<double>> v;
  for (int r = 0; r < rounds; ++r) {
    // A start takes a tenth of a second, so each round times several, alternating, and the
    // figures take the median of all.
    for (int k = 0; k < kStartsPerRound; ++k) {
      v["first_game"].push_back(
          Timed(s.Args("first", work + "/first.jsonl", 0), work + "/first.log"));
      v["first_bare"].push_back(Timed({self, "--bare", "first", "--width", w, "--height", h},
                                      work + "/bare_first.log"));
    }
    double t0 = Now();
    pid_t bare = Spawn({self, "--bare", "typing", "--seconds", "7", "--width", w, "--height", h},
                       work + "/bare_typing.log");
    v["typing_bare"].push_back(CpuRate(bare, t0, 1.5, 6.5));
    waitpid(bare, nullptr, 0);
    t0 = Now();
    bare = Spawn({self, "--bare", "zoom", "--seconds", "7", "--width", w, "--height", h},
                 work + "/bare_zoom.log");
    v["zoom_bare"].push_back(CpuRate(bare, t0, 1.5, 6.5));
    waitpid(bare, nullptr, 0);
    t0 = Now();
    bare = Spawn({self, "--bare", "typing_box", "--seconds", "7", "--width", w, "--height", h},
                 work + "/bare_typing_box.log");
    v["typing_box_bare"].push_back(CpuRate(bare, t0, 1.5, 6.5));
    waitpid(bare, nullptr, 0);
    GameFigures g = GameRun(s, r);
    v["idle"].push_back(g.idle);
    v["typing_game"].push_back(g.typing);
    v["zoom_game"].push_back(g.zoomed);
    v["rss_title"].push_back(g.rssTitle);
    v["rss_story"].push_back(g.rssStory);
    v["rss_zoomed"].push_back(g.rssZoomed);
    {
      // The screens left alone, with sound.
      std::string tag = "screens" + std::to_string(r), log = work + "/frames_" + tag + ".txt";
      setenv("NZ_FRAME_LOG", log.c_str(), 1);
      double start = Now();
      pid_t pid = Spawn(s.Args(tag, work + "/screens.jsonl", sc.end), work + "/" + tag + ".log");
      unsetenv("NZ_FRAME_LOG");
      const double lag = 0.15;  // game time runs from the first frame
      auto rest = [&](const char* name, double from) {
        Rest x = RestOver(pid, start, from + lag, from + lag + kRestSeconds);
        v[std::string("cpu_") + name].push_back(x.cpu);
        v[std::string("main_") + name].push_back(x.mainWakes);
        v[std::string("sound_") + name].push_back(x.soundWakes);
        v[std::string("rss_") + name].push_back(x.rss);
        return x;
      };
      Rest a = rest("title", sc.title), b = rest("line", sc.line), c = rest("dialog", sc.dialog),
           d = rest("puzzle", sc.puzzle);
      v["rss_screens_peak"].push_back(PeakRssMb(pid));
      waitpid(pid, nullptr, 0);
      auto f = SlowFrames(log, work + "/trace_" + tag + ".jsonl", "screens");
      slow.insert(slow.end(), f.begin(), f.end());
      std::fprintf(stderr,
                   "round %d screens: title %.4f core (%.1f/%.1f wakes/s), line %.4f (%.1f/%.1f), "
                   "dialog %.4f (%.1f/%.1f), puzzle %.4f (%.1f/%.1f)\n",
                   r + 1, a.cpu, a.mainWakes, a.soundWakes, b.cpu, b.mainWakes, b.soundWakes, c.cpu,
                   c.mainWakes, c.soundWakes, d.cpu, d.mainWakes, d.soundWakes);
    }
    if (withPlay) {
      std::string tag = "play" + std::to_string(r), log = work + "/frames_" + tag + ".txt";
      Setup p = s;
      p.content = playContent;
      setenv("NZ_FRAME_LOG", log.c_str(), 1);
      double start = Now();
      pid_t pid = Spawn(p.Args(tag, work + "/play.jsonl", playEnd2 + 2), work + "/" + tag + ".log");
      unsetenv("NZ_FRAME_LOG");
      std::vector<std::pair<double, double>> rss;  // game time, MB
      for (int st = 0; waitpid(pid, &st, WNOHANG) == 0;) {
        rss.emplace_back(Now() - start - 0.15, RssMb(pid));
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
      }
      auto layers = Layers(work + "/trace_" + tag + ".jsonl");
      PlayFigures pf;
      pf.peak1 = pf.peak2 = 0;
      for (auto& [t, mb] : rss) {
        if (t < playEnd1) {
          pf.peak1 = std::max(pf.peak1, mb);
          if (std::string at = ScreenAt(layers, t); at != "-") {  // "-": before the first screen
            double& m = pf.byScreen[at];
            m = std::max(m, mb);
          }
        } else if (t < playEnd2) {
          pf.peak2 = std::max(pf.peak2, mb);
        }
      }
      for (auto& [screen, mb] : pf.byScreen) v["play_" + screen].push_back(mb);
      v["play_peak1"].push_back(pf.peak1);
      v["play_peak2"].push_back(pf.peak2);
      auto f = SlowFrames(log, work + "/trace_" + tag + ".jsonl", "whole play");
      v["play_slow"].push_back(double(std::count_if(f.begin(), f.end(),
                                                    [](auto& x) { return x.ms > 1000.0 / 60; })));
      slow.insert(slow.end(), f.begin(), f.end());
      std::fprintf(stderr, "round %d whole play: peak %.1f MB first play, %.1f MB second\n", r + 1,
                   pf.peak1, pf.peak2);
    }
    auto lastStarts = [&](const char* k) {
      return Median(std::vector<double>(v[k].end() - kStartsPerRound, v[k].end()));
    };
    std::fprintf(stderr, "round %d: first %.3f/%.3f s (median of %d), idle %.3f, typing %.2f/%.2f ms, zoom %.2f/%.2f ms, rss %.0f/%.0f/%.0f MB\n",
                 r + 1, lastStarts("first_game"), lastStarts("first_bare"), kStartsPerRound, g.idle,
                 g.typing * 1000 / 60, v["typing_bare"].back() * 1000 / 60, g.zoomed * 1000 / 60,
                 v["zoom_bare"].back() * 1000 / 60, g.rssTitle, g.rssStory, g.rssZoomed);
  }
  if (xvfb > 0) {
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
  }
  auto m = [&](const char* k) { return Median(v[k]); };
  double ms = 1000.0 / 60;  // CPU seconds per second -> ms per frame at 60 frames a second
  std::printf("window %dx%d, software renderer, %d rounds (medians); game %s\n", width, height,
              rounds, game.c_str());
  std::printf("| figure | game | bare SDL2 | ratio |\n|---|---|---|---|\n");
  std::printf("| start -> first frame | %.3f s | %.3f s | %.2fx |\n", m("first_game"),
              m("first_bare"), m("first_game") / m("first_bare"));
  std::printf("| CPU idle on a story line, text fully shown | %.3f core | - | - |\n", m("idle"));
  std::printf("| CPU per frame while typing | %.2f ms | %.2f ms (whole window) / %.2f ms (text box only) | %.2fx / %.2fx |\n",
              m("typing_game") * ms, m("typing_bare") * ms, m("typing_box_bare") * ms,
              m("typing_game") / m("typing_bare"), m("typing_game") / m("typing_box_bare"));
  std::printf("| zoomed puzzle frame | %.2f ms | %.2f ms | %.2fx |\n", m("zoom_game") * ms,
              m("zoom_bare") * ms, m("zoom_game") / m("zoom_bare"));
  std::printf("| peak RSS: title / story / zoomed puzzle | %.0f / %.0f / %.0f MB | - | - |\n",
              m("rss_title"), m("rss_story"), m("rss_zoomed"));
  std::printf("\nscreens left alone %.0f s each, with sound (the bare floor: nothing to draw, nothing woken)\n",
              kRestSeconds);
  std::printf("| screen | CPU | main thread wakes/s | sound thread wakes/s | RSS |\n|---|---|---|---|---|\n");
  for (const char* k : {"title", "line", "dialog", "puzzle"})
    std::printf("| %s | %.4f core | %.1f | %.1f | %.1f MB |\n", k, m(("cpu_" + std::string(k)).c_str()),
                m(("main_" + std::string(k)).c_str()), m(("sound_" + std::string(k)).c_str()),
                m(("rss_" + std::string(k)).c_str()));
  std::printf("peak RSS over the screens run: %.1f MB\n", m("rss_screens_peak"));
  if (withPlay) {
    std::printf("\nwhole play, twice in one sitting: peak RSS %.1f MB first play, %.1f MB second; "
                "frames over 16.7 ms: %.0f (median of rounds)\n",
                m("play_peak1"), m("play_peak2"), m("play_slow"));
    std::printf("| screen (first play) | highest RSS |\n|---|---|\n");
    for (auto& [k, vals] : v)
      if (k.rfind("play_", 0) == 0 && k != "play_peak1" && k != "play_peak2" && k != "play_slow")
        std::printf("| %s | %.1f MB |\n", k.c_str() + 5, Median(vals));
  }
  std::sort(slow.begin(), slow.end(), [](auto& a, auto& b) { return a.ms > b.ms; });
  std::printf("\nfive worst frames (main thread, wake to frame shown), all rounds:\n");
  std::printf("| ms | run | game time | on screen |\n|---|---|---|---|\n");
  for (size_t i = 0; i < slow.size() && i < 5; ++i)
    std::printf("| %.1f | %s | %.2f s | %s |\n", slow[i].ms, slow[i].run.c_str(), slow[i].t,
                slow[i].screen.c_str());
  fs::remove_all(work);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string bare, game;
  int rounds = 3, width = 675, height = 1200;
  bool withPlay = true;
  double seconds = 5;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--bare")
      bare = next();
    else if (a == "--seconds")
      seconds = std::atof(next().c_str());
    else if (a == "--rounds")
      rounds = std::max(1, std::atoi(next().c_str()));
    else if (a == "--no-play")
      withPlay = false;
    else if (a == "--game")
      game = next();
    else if (a == "--width")
      width = std::atoi(next().c_str());
    else if (a == "--height")
      height = std::atoi(next().c_str());
    else {
      std::fprintf(stderr, "usage: bench_window [--rounds N] [--game PATH]\n");
      return 2;
    }
  }
  if (!bare.empty()) return Bare(bare, seconds, width, height);
  return Orchestrate(rounds, game, width, height, withPlay);
}
