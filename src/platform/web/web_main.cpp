// The game in a phone's browser. The page (web/index.html, library_web.js) has already put the
// player's saved data (IndexedDB) under /data and the asset package under /assets when main
// runs; main builds the same scene as the desktop and hands the frame loop to the browser.
//
// Frames: the browser's animation frames drive the game. A frame draws only when the scene
// changed, and when the scene says nothing can change for a while (a line shown in full) the
// loop stops until then, or until the player touches the page; a hidden tab gets no frames.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/clock.h"
#include "engine/files.h"
#include "engine/http.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/scene.h"
#include "platform/sdl/graphics_impl.h"
#include "platform/headless/input_script.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/web/web_services.h"

extern "C" {
// library_web.js
void nz_web_output_size(int* width, int* height);
char* nz_web_content_url();
void nz_web_present(const uint8_t* rgba, int width, int height, int x, int y, int w, int h);
void nz_web_rest(double ms);
void nz_web_ready();
double nz_web_param(const char* name);
void nz_web_shot_ready();
}

namespace {

constexpr const char* kDataDir = "/data";

struct WebGame {
  nz::Scene scene{"/assets"};
  std::optional<nz::Prefs> prefs;
  std::unique_ptr<nz::HttpClient> http;
  std::unique_ptr<nz::sdl::Graphics> gfx;
  std::unique_ptr<nz::IAudio> audio;
  std::unique_ptr<nz::web::WebServices> services;
  int outW = 0, outH = 0;
  double scale = 1, ox = 0, oy = 0;
  double last = 0;      // ms of the last frame run
  double leftOut = 0;   // seconds the loop rested before this frame
  bool resting = false;
  bool hidden = false;
  bool wholeNext = true;  // the page's canvas holds nothing yet
  bool titleUp = false;
  bool secondShown = false;
  // The tests' page parameters: every frame one step of the game clock, the network costing
  // no game time (as a headless run does), and the game standing still once the clock reaches
  // shotAt (the frame then shown is the one a desktop --screenshot at that time writes).
  bool fixedSteps = false;
  double shotAt = -1;
  bool shotDone = false;
  std::vector<uint32_t> rgba;  // the changed area as the page's R, G, B, A bytes
  std::unordered_map<int, int> fingers;  // the page's pointer id -> the game's pointer id
};
WebGame* g = nullptr;

// Output pixels to the canvas's screen coordinates, letterboxed as the drawing is.
nz::Vec2 ToScreen(double px, double py) {
  return {static_cast<float>((px - g->ox) / g->scale),
          static_cast<float>(nz::kCanvasHeight - (py - g->oy) / g->scale)};
}

void Present() {
  auto* impl = dynamic_cast<nz::sdl::GraphicsImpl*>(g->gfx.get());
  SDL_Surface* s = impl ? impl->OffscreenSurface() : nullptr;
  if (!s) return;
  const nz::sdl::DrawStats& st = g->gfx->LastDrawStats();
  int x = st.redrawX, y = st.redrawY, w = st.redrawW, h = st.redrawH;
  if (g->wholeNext) x = 0, y = 0, w = s->w, h = s->h;
  g->wholeNext = false;
  if (w <= 0 || h <= 0) return;
  // The surface holds ARGB words (B, G, R, A in memory); the page wants R, G, B, A bytes.
  // As words: red and blue trade places, green stays, the page gets opaque pixels.
  g->rgba.resize(size_t(w) * h);
  for (int row = 0; row < h; ++row) {
    const auto* src = static_cast<const uint32_t*>(s->pixels) + size_t(y + row) * (s->pitch / 4) + x;
    uint32_t* dst = g->rgba.data() + size_t(row) * w;
    for (int i = 0; i < w; ++i) {
      uint32_t p = src[i];
      dst[i] = 0xFF000000u | (p & 0x0000FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
    }
  }
  nz_web_present(reinterpret_cast<const uint8_t*>(g->rgba.data()), s->w, s->h, x, y, w, h);
}

void Frame() {
  double now = emscripten_get_now();
  // A long stall (a debugger, a busy phone) must not fast-forward the story; the time the loop
  // rested through is time that passed all the same.
  double dt = std::clamp((now - g->last) / 1000.0, 0.0, 0.1 + g->leftOut);
  g->last = now;
  g->leftOut = 0;
  nz::Scene& scene = g->scene;
  if (g->shotDone) return;
  if (g->fixedSteps) {
    if (g->http->Pending() > 0 && !g->http->WaitForResults(0)) return;
    dt = nz::Clock::kFixedStep;
  }
  scene.Update(dt);
  if (!g->secondShown && scene.Time() >= 1.0) {
    // The title's first look for the story: its start button takes a press from here once
    // the story is in hand (the benchmark's mark).
    g->secondShown = true;
    EM_ASM({ Module.nzTimes.titleAt1s = performance.now(); });
  }
  bool dirty = scene.ConsumeDirty();
  bool shotDue = g->shotAt >= 0 && scene.GetClock().Reached(g->shotAt);
  if (dirty || g->wholeNext || shotDue) {
    g->gfx->Draw(scene);
    Present();
    if (!g->titleUp && scene.Time() > 0) {
      g->titleUp = true;
      nz_web_ready();
    }
  }
  scene.EndFrame();
  if (shotDue) {
    g->shotDone = true;
    nz_web_shot_ready();
    return;
  }
  if (scene.QuitRequested()) {
    scene.Pause(true);
    scene.Quit();
    emscripten_cancel_main_loop();
    return;
  }
  // Nothing can change for a while: no frames until then, or until the player does something.
  double quiet = 0;
  if (!g->fixedSteps) quiet = scene.RestAfterFrame(dirty);
  if (g->shotAt >= 0) quiet = std::min(quiet, g->shotAt - scene.Time());
  if (quiet >= 2 * nz::Clock::kFixedStep) {
    double ms = (quiet - nz::Clock::kFixedStep) * 1000.0;
    g->resting = true;
    g->leftOut = quiet;
    emscripten_pause_main_loop();
    nz_web_rest(ms);
  }
}

void Wake() {
  if (!g || g->hidden) return;
  if (g->resting) {
    g->resting = false;
    emscripten_resume_main_loop();
  }
}

}  // namespace

extern "C" {

// The rest is over (its time came, or the page had input): frames again.
EMSCRIPTEN_KEEPALIVE void nz_web_wake() { Wake(); }

// The page's pointers in output pixels. kind 0 down, 1 move, 2 up; touch says whether it is a
// finger (the mouse is pointer 0, fingers take the lowest free id above it, as on the desktop).
EMSCRIPTEN_KEEPALIVE void nz_web_pointer(int kind, int pageId, int touch, double px, double py) {
  if (!g) return;
  nz::Input& in = g->scene.GetInput();
  nz::Vec2 p = ToScreen(px, py);
  int id = 0;
  if (touch) {
    auto it = g->fingers.find(pageId);
    if (kind == 0) {
      if (it != g->fingers.end()) return;
      id = 1;
      for (bool taken = true; taken;) {
        taken = false;
        for (auto& [f, used] : g->fingers) taken = taken || used == id;
        if (taken) ++id;
      }
      g->fingers[pageId] = id;
    } else {
      if (it == g->fingers.end()) return;
      id = it->second;
      if (kind == 2) g->fingers.erase(it);
    }
  }
  if (kind == 0) in.PointerDown(id, p);
  else if (kind == 1) in.PointerMove(id, p);
  else in.PointerUp(id, p);
  Wake();
}

EMSCRIPTEN_KEEPALIVE void nz_web_wheel(double px, double py, double dx, double dy, int ctrl) {
  if (!g) return;
  g->scene.GetInput().Wheel(ToScreen(px, py), {float(dx), float(dy)}, ctrl != 0);
  Wake();
}

// 0 space, 1 enter, 2 escape, 3 ctrl, 4 a.
EMSCRIPTEN_KEEPALIVE void nz_web_key(int key, int down) {
  if (!g) return;
  static const nz::Key keys[] = {nz::Key::Space, nz::Key::Enter, nz::Key::Escape, nz::Key::Ctrl,
                                 nz::Key::A};
  if (key < 0 || key > 4) return;
  if (down) g->scene.GetInput().KeyDown(keys[key]);
  else g->scene.GetInput().KeyUp(keys[key]);
  g->scene.MarkDirty();
  Wake();
}

// A hidden tab stands still, as a phone app in the background does: the story must not go on
// while the player is away, and the page asks for no frames.
EMSCRIPTEN_KEEPALIVE void nz_web_visible(int visible) {
  if (!g) return;
  bool hidden = !visible;
  if (hidden == g->hidden) return;
  g->hidden = hidden;
  g->scene.Pause(hidden);
  if (g->audio) hidden ? g->audio->PauseAll() : g->audio->ResumeAll();
  if (hidden) {
    if (!g->resting) emscripten_pause_main_loop();
    g->resting = true;
  } else {
    g->last = emscripten_get_now();
    g->wholeNext = true;
    g->scene.MarkDirty();
    g->resting = false;
    emscripten_resume_main_loop();
  }
}

// The page is going away (closed, reloaded, navigated): as a phone app sent to the background,
// the game saves; the page then hands the files to IndexedDB at once.
EMSCRIPTEN_KEEPALIVE void nz_web_leaving() {
  if (!g || g->hidden) return;
  g->hidden = true;
  g->scene.Pause(true);
}

// The page was resized (a rotated phone): the canvas keeps its pixels and the browser scales it
// to fit, still letterboxed and portrait.
EMSCRIPTEN_KEEPALIVE void nz_web_redraw() {
  if (!g) return;
  g->wholeNext = true;
  g->scene.MarkDirty();
  Wake();
}

// For the tests: where a node is, in the canvas's pixels (x, y; -1 when it is not there), and
// the game clock.
EMSCRIPTEN_KEEPALIVE const double* nz_web_node_center(const char* path) {
  static double xy[2];
  xy[0] = xy[1] = -1;
  if (!g) return xy;
  nz::Node* n = nz::headless::FindScriptNode(g->scene, path);
  if (!n) return xy;
  nz::Vec2 p = nz::Input::NodeCenterOnScreen(n);
  xy[0] = g->ox + p.x * g->scale;
  xy[1] = g->oy + (nz::kCanvasHeight - p.y) * g->scale;
  return xy;
}

EMSCRIPTEN_KEEPALIVE double nz_web_node_scale(const char* path) {
  nz::Node* n = g ? nz::headless::FindScriptNode(g->scene, path) : nullptr;
  return n ? n->localScale().x : -1;
}

// A piece of the font the page fetched for the story's rarer characters.
EMSCRIPTEN_KEEPALIVE void nz_web_add_font(const char* path) {
  auto* impl = g ? dynamic_cast<nz::sdl::GraphicsImpl*>(g->gfx.get()) : nullptr;
  std::string err;
  if (!impl) return;
  if (impl->AddFallbackFont(path, &err))
    nz::Log().info("font piece added: {}", path);
  else
    nz::Log().warn("font piece refused: {}", err);
}

// Whether the text font draws the character (the bundled face or a piece added since).
EMSCRIPTEN_KEEPALIVE int nz_web_draws(int cp) {
  auto* impl = g ? dynamic_cast<nz::sdl::GraphicsImpl*>(g->gfx.get()) : nullptr;
  return impl && impl->Draws(static_cast<char32_t>(cp)) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE double nz_web_time() { return g ? g->scene.Time() : -1; }

}  // extern "C"

int main() {
  nz::SetConsoleVerbose(false);
  // The log stays in memory: in /data every line would be another write to IndexedDB.
  nz::OpenLogFile("/tmp/nazotoki.log");
  g = new WebGame();
  nz::Notice("data: {} (IndexedDB)", kDataDir);
  nz::Scene& scene = g->scene;
  scene.GetTrace().SetKeepInMemory(false);
  if (nz_web_param("trace") > 0) scene.GetTrace().OpenFile("/tmp/trace.jsonl");
  if (double seed = nz_web_param("seed"); seed >= 0) scene.Seed(static_cast<uint64_t>(seed));
  g->fixedSteps = nz_web_param("fixed") > 0;
  g->shotAt = nz_web_param("shot");
  g->prefs.emplace(std::string(kDataDir) + "/prefs.sqlite");
  g->prefs->SetWriteObserver([](const std::string& key, const std::string& value) {
    g->scene.GetTrace().Event("pref", {{"key", key}, {"value", value}});
  });
  nz::HttpSettings httpSettings;
  httpSettings.onResult = [](const nz::HttpResult& r) {
    g->scene.GetTrace().Event("http", {{"url", r.url}, {"status", r.transportOk ? r.status : 0}});
  };
  g->http = std::make_unique<nz::HttpClient>(httpSettings);

  nz_web_output_size(&g->outW, &g->outH);
  nz::sdl::GraphicsOptions go;
  go.window = false;
  go.outputWidth = g->outW;
  go.outputHeight = g->outH;
  go.partialRedraw = true;
  go.fontFile = "/fonts/game.otf";
  std::string err;
  g->gfx = nz::sdl::Graphics::Create(go, &err);
  if (!g->gfx) {
    nz::Log().critical("cannot draw: {}", err);
    return 1;
  }
  g->gfx->Attach(scene);
  EM_ASM({
    var waiting = Module['nzFontsWaiting'] || [];
    while (waiting.length) Module['ccall']('nz_web_add_font', null, ['string'], [waiting.shift()]);
  });
  g->scale = std::min(g->outW / nz::kCanvasWidth, g->outH / nz::kCanvasHeight);
  g->ox = std::floor((g->outW - nz::kCanvasWidth * g->scale) / 2);
  g->oy = std::floor((g->outH - nz::kCanvasHeight * g->scale) / 2);
  g->audio = nz::sdl::CreateAudio();
  g->services = std::make_unique<nz::web::WebServices>(scene);

  nz::SceneServices& svc = scene.Services();
  svc.http = g->http.get();
  svc.prefs = &*g->prefs;
  svc.audio = g->audio.get();
  svc.services = g->services.get();
  svc.textLayout = g->gfx.get();
  svc.dataDir = kDataDir;
  char* url = nz_web_content_url();
  svc.contentUrl = url ? url : "";
  std::free(url);

  if (!scene.LoadSceneFile("/assets/scenes/main.json", nullptr, &err)) {
    nz::Log().critical("cannot load the scene: {}", err);
    return 1;
  }
  g->last = emscripten_get_now();
  emscripten_set_main_loop(Frame, 0, 0);
  return 0;
}
