// The `nazotoki` command: the game in a window, or headless for tests and previews.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include <unistd.h>

#include "desk/story_watch.h"
#include "engine/files.h"
#include "engine/http.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/scene.h"
#include "platform/headless/headless.h"
#include "platform/headless/input_script.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/sdl/services.h"
#include "puzzle/diagnosis_preview.h"

namespace fs = std::filesystem;

namespace {

struct Options {
  bool headless = false;
  std::string dataDir, contentUrl, houseAdUrl, assets, input, trace, renderer = "auto", font;
  double runFor = -1;
  std::vector<std::string> screenshots;
  uint64_t seed = 0;
  bool seedGiven = false;
  double adFill = 1.0;
  bool fullscreen = false;
  bool demo = false;
  bool verbose = false;
  std::string screen;
  bool watch = false;     // the writer's desk: the story read again when saved
  std::string startAt;    // CHAPTER-SECTION-TALK
};

struct Shot {
  double t;
  std::string file;
  bool done = false;
};

// Where the assets are when --assets is not given: beside the executable (an installed game),
// then the source tree it was built from.
std::string FindAssets(const char* argv0) {
  std::error_code ec;
  fs::path exe = fs::canonical(fs::path(argv0), ec);
  std::vector<fs::path> candidates;
  if (!ec) {
    candidates.push_back(exe.parent_path() / "assets");
    candidates.push_back(exe.parent_path().parent_path() / "assets");
  }
  candidates.push_back(fs::path(NZ_SOURCE_DIR) / "assets");
  candidates.push_back("assets");
  for (const auto& c : candidates) {
    if (fs::exists(c / "scenes" / "main.json", ec)) return c.string();
  }
  return (fs::path(NZ_SOURCE_DIR) / "assets").string();
}

// Log lines become trace events. Lines logged on other threads (the HTTP worker) wait for the
// main thread, which owns the trace.
class LogToTrace {
 public:
  explicit LogToTrace(nz::Trace& trace)
      : _trace(trace),
        _main(std::this_thread::get_id()),
        _capture([this](spdlog::level::level_enum level, const std::string& msg) {
          OnLine(level, msg);
        }) {}
  void Drain() {
    std::vector<std::pair<std::string, std::string>> lines;
    {
      std::lock_guard<std::mutex> lock(_mu);
      lines.swap(_queued);
    }
    for (auto& [level, msg] : lines) _trace.Event("log", {{"level", level}, {"msg", msg}});
  }

 private:
  void OnLine(spdlog::level::level_enum level, const std::string& msg) {
    auto name = spdlog::level::to_string_view(level);
    std::string lv(name.data(), name.size());
    if (std::this_thread::get_id() == _main && !_inEvent) {
      // A trace write never logs, but guard against re-entry all the same.
      _inEvent = true;
      _trace.Event("log", {{"level", lv}, {"msg", msg}});
      _inEvent = false;
      return;
    }
    std::lock_guard<std::mutex> lock(_mu);
    _queued.emplace_back(lv, msg);
  }
  nz::Trace& _trace;
  std::thread::id _main;
  std::mutex _mu;
  std::vector<std::pair<std::string, std::string>> _queued;
  bool _inEvent = false;
  nz::LogCapture _capture;
};

// The sound library reports a machine without a sound card straight on the console, in a
// dozen lines of its own. While f runs the console is caught: those lines go to the log (the
// one warning that matters says the same), anything else caught is put back on the console.
template <class F>
auto WithLibraryChatterInTheLog(F f) {
  std::fflush(stderr);
  FILE* caught = std::tmpfile();
  int console = caught ? dup(STDERR_FILENO) : -1;
  if (console < 0 || dup2(fileno(caught), STDERR_FILENO) < 0) {
    if (console >= 0) close(console);
    if (caught) std::fclose(caught);
    return f();
  }
  auto result = f();
  std::fflush(stderr);
  dup2(console, STDERR_FILENO);
  close(console);
  std::rewind(caught);
  char buf[1024];
  while (std::fgets(buf, sizeof buf, caught)) {
    std::string line(buf);
    if (line.rfind("ALSA lib ", 0) == 0) {
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      nz::Log().debug("audio: {}", line);
    } else {
      std::fputs(line.c_str(), stderr);
    }
  }
  std::fclose(caught);
  return result;
}

int Run(const Options& opt, const char* argv0) {
  nz::SetConsoleVerbose(opt.verbose);
  std::string assets = opt.assets.empty() ? FindAssets(argv0) : opt.assets;
  if (!opt.demo && !fs::exists(fs::path(assets) / "scenes" / "main.json")) {
    std::fprintf(stderr, "nazotoki: no scenes/main.json under the assets folder %s\n",
                 assets.c_str());
    return 1;
  }

  std::vector<Shot> shots;
  for (const auto& s : opt.screenshots) {
    auto colon = s.find(':');
    char* end = nullptr;
    double t = colon == std::string::npos ? -1 : std::strtod(s.c_str(), &end);
    if (colon == std::string::npos || end != s.c_str() + colon || t < 0 || colon + 1 >= s.size()) {
      std::fprintf(stderr, "nazotoki: --screenshot wants SECONDS:FILE.png, got \"%s\"\n",
                   s.c_str());
      return 2;
    }
    shots.push_back({t, s.substr(colon + 1)});
  }

  std::vector<nz::headless::ScriptAction> actions;
  if (!opt.input.empty()) {
    auto text = nz::ReadFile(opt.input);
    if (!text) {
      std::fprintf(stderr, "nazotoki: cannot read input script %s\n", opt.input.c_str());
      return 2;
    }
    std::string err;
    if (!nz::headless::ParseInputScript(*text, &actions, &err)) {
      std::fprintf(stderr, "nazotoki: input script %s: %s\n", opt.input.c_str(), err.c_str());
      return 2;
    }
  }

  double endAt = opt.runFor;
  if (opt.headless && endAt < 0) {
    // Without --run-for a headless run ends shortly after the last thing it was asked to do.
    double last = -1;
    for (const auto& a : actions) last = std::max(last, a.t);
    for (const auto& s : shots) last = std::max(last, s.t);
    if (last < 0) {
      std::fprintf(stderr, "nazotoki: --headless needs --run-for (or --input/--screenshot)\n");
      return 2;
    }
    endAt = last + 0.5;
  }

  std::optional<nz::StoryPosition> startAt;
  if (!opt.startAt.empty()) {
    startAt.emplace();
    std::string why;
    if (!nz::ParseStartAt(opt.startAt, *startAt, &why)) {
      std::fprintf(stderr, "nazotoki: --start-at: %s\n", why.c_str());
      return 2;
    }
  }
  // A scene looked at out of order must not move a player's saved place: a scratch folder.
  std::optional<nz::ScratchFolder> scratch;
  if (startAt && opt.dataDir.empty()) scratch.emplace("nazotoki-start-at");
  std::string dataDir =
      scratch ? scratch->Path() : opt.dataDir.empty() ? nz::DefaultDataDir() : opt.dataDir;
  if (!nz::EnsureDir(dataDir)) {
    std::fprintf(stderr, "nazotoki: cannot create the data directory %s\n", dataDir.c_str());
    return 1;
  }
  nz::OpenLogFile((fs::path(dataDir) / "nazotoki.log").string());
  nz::Notice("data: {} (the log is nazotoki.log there)", dataDir);

  nz::Scene scene(assets);
  nz::Trace& trace = scene.GetTrace();
  trace.SetKeepInMemory(false);
  if (!opt.trace.empty() && !trace.OpenFile(opt.trace)) {
    std::fprintf(stderr, "nazotoki: cannot write the trace %s\n", opt.trace.c_str());
    return 1;
  }
  LogToTrace logTrace(trace);
  if (opt.seedGiven) scene.Seed(opt.seed);

  // The preference store is opened (created, the first time) while the window comes up.
  std::optional<nz::Prefs> prefs;
  std::thread opening([&prefs, path = (fs::path(dataDir) / "prefs.sqlite").string()] {
    prefs.emplace(path);
  });
  struct Joined {  // the store is ready whichever way this function is left
    std::thread& t;
    ~Joined() {
      if (t.joinable()) t.join();
    }
  } joined{opening};
  nz::HttpSettings httpSettings;
  httpSettings.onResult = [&trace](const nz::HttpResult& r) {
    trace.Event("http", {{"url", r.url}, {"status", r.transportOk ? r.status : 0}});
  };
  nz::HttpClient http(httpSettings);

  std::unique_ptr<nz::sdl::Graphics> gfx;
  if (!opt.headless || !shots.empty()) {
    nz::sdl::GraphicsOptions go;
    go.window = !opt.headless;
    go.renderer = opt.renderer;
    go.fontFile = opt.font;
    go.fullscreen = opt.fullscreen;
    std::string err;
    gfx = nz::sdl::Graphics::Create(go, &err);
    if (!gfx) {
      std::fprintf(stderr, "nazotoki: %s\n", err.c_str());
      return 1;
    }
    gfx->Attach(scene);
  }
  std::unique_ptr<nz::IAudio> audio;
  std::unique_ptr<nz::IServices> services;
  nz::headless::Services* headlessServices = nullptr;
  if (opt.headless) {
    audio = std::make_unique<nz::SilentAudio>();
    auto hs = std::make_unique<nz::headless::Services>(scene);
    headlessServices = hs.get();
    services = std::move(hs);
  } else {
    audio = WithLibraryChatterInTheLog([] { return nz::sdl::CreateAudio(); });
    services = nz::sdl::CreateServices(scene);
  }

  opening.join();
  logTrace.Drain();  // what the store and the font said while they opened
  prefs->SetWriteObserver([&trace](const std::string& key, const std::string& value) {
    trace.Event("pref", {{"key", key}, {"value", value}});
  });

  nz::SceneServices& svc = scene.Services();
  svc.http = &http;
  svc.prefs = &*prefs;
  svc.audio = audio.get();
  svc.services = services.get();
  if (gfx) svc.textLayout = gfx.get();
  svc.dataDir = dataDir;
  svc.contentUrl = opt.contentUrl;  // empty: the settings' URL (the bundled story by default)
  svc.houseAdUrl = opt.houseAdUrl;  // empty: the settings' house-ad server (none by default)
  svc.adFill = opt.adFill;
  svc.adSeed = opt.seed;

  std::string err;
  if (opt.demo) {
    // The renderer's own showcase, painted in code: needs no assets.
    if (!gfx) {
      std::fprintf(stderr, "nazotoki: --demo draws: use it with a window or --screenshot\n");
      return 2;
    }
    nz::sdl::BuildDemoScene(scene);
  } else if (!scene.LoadSceneFile((fs::path(assets) / "scenes" / "main.json").string(), nullptr, &err)) {
    std::fprintf(stderr, "nazotoki: %s\n", err.c_str());
    return 1;
  }
  if (!opt.screen.empty() && !nz::StartScreenPreview(scene, opt.screen)) {
    std::fprintf(stderr, "nazotoki: --screen: no screen named \"%s\"\n", opt.screen.c_str());
    return 2;
  }

  nz::WritersDesk desk(scene, opt.watch, startAt);
  int exitCode = 0;
  nz::headless::ScriptPlayer player(std::move(actions), scene, headlessServices);
  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  double leftOut = 0;  // seconds of frames the last wait left out
  bool closedByPlayer = false;
  for (;;) {
    if (!opt.headless && !gfx->PumpEvents(scene)) {
      closedByPlayer = true;
      break;
    }
    if (!opt.headless && gfx->AppPaused()) {
      // In the background the game stands still, as a phone app does: the story must not go
      // on while the player is away. Only a come-back reminder may fall due meanwhile.
      if (auto* desktop = dynamic_cast<nz::sdl::DesktopServices*>(scene.Platform()))
        desktop->DeliverDueReminders();
      gfx->WaitFrame();
      last = Clock::now();
      leftOut = 0;
      continue;
    }
    player.ApplyDue();
    // Headless, a request takes no game time: what arrives, arrives in the next frame, so the
    // same run gives the same trace on an idle machine and a loaded one. A server that stalls
    // holds the run up until it is cut by the transfer limits.
    if (opt.headless && http.Pending() > 0) http.WaitForResults(60000);
    double dt = nz::Clock::kFixedStep;
    if (!opt.headless) {
      auto now = Clock::now();
      // A long stall (a dragged window, a debugger) must not fast-forward the story; frames
      // left out while it stood still are time that passed all the same.
      dt = std::clamp(std::chrono::duration<double>(now - last).count(), 0.0, 0.1 + leftOut);
      last = now;
    }
    scene.Update(dt);
    if (!desk.Frame()) {
      exitCode = 2;
      break;
    }
    logTrace.Drain();
    bool shotDue = false;
    for (auto& s : shots) shotDue |= !s.done && scene.GetClock().Reached(s.t);
    bool dirty = scene.ConsumeDirty();
    if (gfx && (shotDue || (!opt.headless && dirty))) gfx->Draw(scene);
    for (auto& s : shots) {
      if (s.done || !scene.GetClock().Reached(s.t)) continue;
      s.done = true;
      if (!gfx->SavePNG(s.file)) nz::Log().error("cannot write screenshot {}", s.file);
    }
    scene.EndFrame();
    if (scene.QuitRequested()) break;
    if (endAt >= 0 && scene.GetClock().Reached(endAt)) {
      if (!opt.headless) gfx->Present();  // a timed run in a window ends on a frame shown
      break;
    }
    if (!opt.headless) {
      // A frame that changed nothing, or only what tweens wrote (a slow change drawn in steps
      // draws in the frame before its rest), with no screenshot or timed end coming: the frames
      // after it that cannot change anything either need not be run.
      double quiet = 0;
      if (!shotDue) quiet = scene.RestAfterFrame(dirty);
      for (auto& s : shots)
        if (!s.done) quiet = std::min(quiet, s.t - scene.Time());
      if (endAt >= 0) quiet = std::min(quiet, endAt - scene.Time());
      quiet = std::min(quiet, player.NextAt() - scene.Time());
      leftOut = gfx->WaitFrame(std::max(0.0, quiet));
    }
  }
  (void)closedByPlayer;
  // Leaving the game the way a player closing the app does: it goes to the background first
  // (unless it already is there, minimised or sent away by the script).
  bool inBackground = player.Paused() || (gfx && !opt.headless && gfx->AppPaused());
  if (!inBackground) scene.Pause(true);
  scene.Quit();
  logTrace.Drain();
  trace.Event("quit");
  trace.Close();
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  CLI::App app{"Nazotoki: a mystery told as a visual novel, with picture puzzles."};
  app.add_flag("--headless", opt.headless, "No window or audio; 60 frames per game second");
  app.add_option("--data-dir", opt.dataDir, "Where the preference store and save files live");
  app.add_option("--content-url", opt.contentUrl, "URL of the content file (http, https, file)");
  app.add_option("--house-ad-url", opt.houseAdUrl, "The house-ad server (http, https)");
  app.add_option("--assets", opt.assets, "The assets folder");
  app.add_option("--run-for", opt.runFor, "Quit after this many game seconds")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--input", opt.input, "Timed input script (JSON lines)");
  app.add_option("--trace", opt.trace, "Write what happened as JSON lines");
  app.add_option("--screenshot", opt.screenshots, "SECONDS:FILE.png, the frame at that time")
      ->allow_extra_args(false);
  auto* seed = app.add_option("--seed", opt.seed, "Seed for every random draw");
  app.add_option("--ad-fill", opt.adFill, "How often an ad request fills, 0 to 1 (default 1)")
      ->check(CLI::Range(0.0, 1.0));
  app.add_option("--renderer", opt.renderer, "auto, software or opengl")
      ->check(CLI::IsMember({"auto", "software", "opengl"}));
  app.add_option("--font", opt.font, "A font file to draw text with");
  app.add_flag("--fullscreen", opt.fullscreen, "Start in full screen (F11 toggles)");
  app.add_option("--screen", opt.screen, "Go to this screen (a layer name) once the title is up");
  app.add_flag("--watch", opt.watch,
               "Read the story file again whenever it is saved (F5: now), keeping the place");
  app.add_option("--start-at", opt.startAt,
                 "Open the story at CHAPTER-SECTION-TALK, counted from 1 (a scratch data folder "
                 "unless --data-dir)");
  app.add_flag("--demo", opt.demo, "Show the renderer's demo scene instead of the game");
  app.add_flag("--verbose", opt.verbose,
               "Show every log line on the console (it always gets warnings and the essentials)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return 2;
  }
  opt.seedGiven = seed->count() > 0;
  return Run(opt, argv[0]);
}
