// The window: creating it and its renderer (or the offscreen surface), turning SDL's events into
// the scene's input, pause and quit, and pacing frames at 60 Hz.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <malloc.h>
#include <optional>
#include <thread>

#include "engine/log.h"
#include "platform/sdl/audio.h"
#include "platform/sdl/graphics_impl.h"
// Last: with X11 it brings Xlib's macros along.
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif

namespace nz::sdl {

namespace {

// A quit signal may land on any thread, and SDL only notes it for the next time it is asked for
// events: each one also writes a byte to a pipe the frame's wait watches, so a game at rest
// need not wake to look.
int gSignalPipe[2] = {-1, -1};
struct sigaction gSdlHandler[2];
constexpr int kQuitSignals[2] = {SIGINT, SIGTERM};

void OnQuitSignal(int sig, siginfo_t* info, void* ctx) {
  int saved = errno;
  for (int k = 0; k < 2; ++k) {
    if (kQuitSignals[k] != sig) continue;
    const struct sigaction& old = gSdlHandler[k];
    if (old.sa_flags & SA_SIGINFO) {
      if (old.sa_sigaction) old.sa_sigaction(sig, info, ctx);
    } else if (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN && old.sa_handler) {
      old.sa_handler(sig);
    }
  }
  char b = 1;
  [[maybe_unused]] ssize_t n = write(gSignalPipe[1], &b, 1);
  errno = saved;
}

}  // namespace

int WatchQuitSignals() {
  if (gSignalPipe[0] < 0 && pipe2(gSignalPipe, O_NONBLOCK | O_CLOEXEC) != 0) return -1;
  for (int k = 0; k < 2; ++k) {
    // SDL set up again installs its handler again: ours goes back in front of the new one.
    struct sigaction now {};
    sigaction(kQuitSignals[k], nullptr, &now);
    if ((now.sa_flags & SA_SIGINFO) && now.sa_sigaction == OnQuitSignal) continue;
    // A signal the program was told to ignore stays ignored.
    if (!(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN) continue;
    gSdlHandler[k] = now;
    struct sigaction sa {};
    sa.sa_sigaction = OnQuitSignal;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(kQuitSignals[k], &sa, nullptr);
  }
  return gSignalPipe[0];
}

namespace {

// Where the OpenGL in reach is a software rasterizer, SDL's own software renderer is far cheaper.
bool OpenGLIsSoftware(std::string* what) {
  const char* drv = SDL_GetCurrentVideoDriver();
  if (!drv || !std::strcmp(drv, "dummy") || !std::strcmp(drv, "offscreen")) {
    *what = drv ? drv : "no video driver";
    return true;
  }
  if (const char* sw = std::getenv("LIBGL_ALWAYS_SOFTWARE"); sw && *sw && std::strcmp(sw, "0")) {
    *what = "LIBGL_ALWAYS_SOFTWARE";
    return true;
  }
  // No GPU render node: whatever OpenGL there is rasterises on the CPU. Knowing it this way
  // spares starting llvmpipe just to ask it its name (a good part of a second under Xvfb).
  bool renderNode = false;
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator("/dev/dri", ec))
    renderNode = renderNode || e.path().filename().string().starts_with("renderD");
  if (!renderNode) {
    *what = "no GPU (no /dev/dri/renderD*)";
    return true;
  }
  SDL_Window* w = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!w) {
    *what = "no OpenGL window";
    return true;
  }
  bool soft = true;
  if (SDL_GLContext c = SDL_GL_CreateContext(w)) {
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* r = getString ? getString(0x1F01 /* GL_RENDERER */) : nullptr;
    *what = r ? reinterpret_cast<const char*>(r) : "unknown OpenGL";
    soft = !r;
    for (const char* s : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR", "swrast"})
      if (what->find(s) != std::string::npos) soft = true;
    SDL_GL_DeleteContext(c);
  } else {
    *what = "no OpenGL context";
  }
  SDL_DestroyWindow(w);
  return soft;
}

}  // namespace

std::unique_ptr<Graphics> Graphics::Create(const GraphicsOptions& options, std::string* error) {
  auto g = std::make_unique<GraphicsImpl>(options);
  std::string err;
  if (!g->Init(&err)) {
    if (error) *error = err;
    return nullptr;
  }
  return g;
}

bool GraphicsImpl::Init(std::string* error) {
  if (TTF_Init() != 0) {
    *error = std::string("cannot start SDL_ttf: ") + TTF_GetError();
    return false;
  }
  _ttfInit = true;
  IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG | IMG_INIT_WEBP);
  _fonts = std::make_unique<FontSet>();
  std::string fontFile = _opts.fontFile.empty() ? FindJapaneseFont() : _opts.fontFile;
  std::string fontError;
  bool fontOk = false;
  auto openFont = [&] { fontOk = _fonts->Open(fontFile, &fontError); };
  // A window: the font's faces are looked up while SDL starts its video (mostly waiting on the
  // display), so the first frame comes that much sooner. Nothing else uses the font meanwhile.
  std::thread fontThread;
  if (_opts.window)
    fontThread = std::thread(openFont);
  else
    openFont();
  auto fontReady = [&] {
    if (fontThread.joinable()) fontThread.join();
    if (!fontOk) *error = fontError;
    return fontOk;
  };

  if (_opts.window) {
    // Pictures come and go as the player moves between screens: with a fixed threshold their
    // pixels are mapped apart and handed back to the system when let go, instead of the heap
    // growing to the largest set ever held and keeping it.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      std::string why = std::string("cannot open a window (no display?): ") + SDL_GetError();
      if (fontReady()) *error = why;  // a missing font is told first, as it always was
      return false;
    }
    _videoInit = true;
    if (!fontReady()) return false;  // no window shown for a game that cannot write
    std::string want = _opts.renderer;
    if (want != "software" && want != "opengl") {
      std::string what;
      want = OpenGLIsSoftware(&what) ? "software" : "opengl";
      Log().info("renderer: {} (OpenGL here: {})", want, what);
    }
    // Without this hint the software renderer still presents through an OpenGL texture.
    if (want == "software") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

    const SDL_Rect at = DefaultWindowRect();
    const int w = at.w, h = at.h;
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (want == "opengl") flags |= SDL_WINDOW_OPENGL;
    _window =
        SDL_CreateWindow("Nazotoki", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!_window) {
      *error = std::string("cannot open a window: ") + SDL_GetError();
      return false;
    }
    SDL_SetWindowMinimumSize(_window, 250, 444);
    if (want == "opengl") {
      SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
      _renderer =
          SDL_CreateRenderer(_window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
      if (!_renderer) Log().warn("no OpenGL renderer ({}), drawing in software", SDL_GetError());
    }
    if (!_renderer) _renderer = SDL_CreateRenderer(_window, -1, SDL_RENDERER_SOFTWARE);
    if (!_renderer) {
      *error = std::string("cannot create a renderer: ") + SDL_GetError();
      return false;
    }
    SDL_RendererInfo info;
    SDL_GetRendererInfo(_renderer, &info);
    _rendererName = (info.flags & SDL_RENDERER_SOFTWARE) || !std::strcmp(info.name, "software")
                        ? "software"
                        : "opengl";
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (SDL_GetWindowWMInfo(_window, &wm) && wm.subsystem == SDL_SYSWM_X11 && wm.info.x11.display) {
      _display = wm.info.x11.display;
      _displayFd = ConnectionNumber(wm.info.x11.display);
      _signalFd = WatchQuitSignals();
    }
#endif
    // Opened in a window and then made full screen, so that with no window manager the game
    // covers the screen itself.
    if (_opts.fullscreen) SetFullScreen(true);
  } else {
    if (!fontReady()) return false;
    int w = _opts.outputWidth > 0 ? _opts.outputWidth : static_cast<int>(kCanvasWidth);
    int h = _opts.outputHeight > 0 ? _opts.outputHeight : static_cast<int>(kCanvasHeight);
    _surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (_surface) _renderer = SDL_CreateSoftwareRenderer(_surface);
    if (!_renderer) {
      *error = std::string("cannot create an offscreen renderer: ") + SDL_GetError();
      return false;
    }
    _rendererName = "software";
  }
  SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
  // The software renderer draws into memory that keeps its pixels from frame to frame, so a
  // frame need only be drawn again where it changed; OpenGL's back buffers are not kept.
  _partial = _window ? _rendererName == "software" : _opts.partialRedraw;
  _atlas = std::make_unique<GlyphAtlas>(_renderer, *_fonts);
  UpdateView();
  _nextFrame = std::chrono::steady_clock::now();
  return true;
}

GraphicsImpl::~GraphicsImpl() {
  if (_frameLog) std::fclose(_frameLog);
  // Sprites may outlive the renderer (the scene's resources): leave them without a texture.
  for (SdlTexture* t : _textures) {
    if (t->tex) SDL_DestroyTexture(t->tex);
    t->tex = nullptr;
    t->owner = nullptr;
  }
  _textures.clear();
  _atlas.reset();
  if (_renderer) SDL_DestroyRenderer(_renderer);
  if (_window) SDL_DestroyWindow(_window);
  if (_surface) SDL_FreeSurface(_surface);
  _fonts.reset();
  if (_ttfInit) TTF_Quit();
  if (_videoInit) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

SDL_Rect GraphicsImpl::DefaultWindowRect() {
  // Four fifths of the screen's height, the canvas's shape, centred.
  SDL_Rect usable{0, 0, 1280, 1024};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  int h = std::max(444, static_cast<int>(usable.h * 0.8));
  int w = static_cast<int>(std::lround(h * kCanvasWidth / kCanvasHeight));
  if (w > usable.w * 0.95) {
    w = static_cast<int>(usable.w * 0.95);
    h = static_cast<int>(std::lround(w * kCanvasHeight / kCanvasWidth));
  }
  return {usable.x + (usable.w - w) / 2, usable.y + (usable.h - h) / 2, w, h};
}

void GraphicsImpl::UpdateView() {
  if (_canvasTarget)
    _outW = static_cast<int>(kCanvasWidth), _outH = static_cast<int>(kCanvasHeight);
  else if (_window)
    SDL_GetRendererOutputSize(_renderer, &_outW, &_outH);
  else
    _outW = _surface->w, _outH = _surface->h;
  _outW = std::max(_outW, 1);
  _outH = std::max(_outH, 1);
  _scale = std::min(_outW / kCanvasWidth, _outH / kCanvasHeight);
  // Whole pixels for the bars, so the canvas edge is the same in every frame.
  _ox = std::floor((_outW - kCanvasWidth * _scale) / 2);
  _oy = std::floor((_outH - kCanvasHeight * _scale) / 2);
  _canvasClip = {static_cast<int>(_ox), static_cast<int>(_oy),
                 static_cast<int>(std::lround(kCanvasWidth * _scale)),
                 static_cast<int>(std::lround(kCanvasHeight * _scale))};
}

Vec2 GraphicsImpl::WindowToScreen(float wx, float wy) const {
  int ww = 1, wh = 1;
  if (_window) SDL_GetWindowSize(_window, &ww, &wh);
  // Window points to output pixels (they differ on high-DPI screens).
  float px = wx * _outW / std::max(ww, 1), py = wy * _outH / std::max(wh, 1);
  return ToScreen(px, py);
}

void GraphicsImpl::SetPaused(Scene& scene, bool paused) {
  if (paused == _paused) return;
  _paused = paused;
  scene.Pause(paused);
  if (IAudio* a = scene.Audio()) paused ? a->PauseAll() : a->ResumeAll();
}


namespace {
// With nothing come from the display, SDL is still asked this often (a quarter of a second):
// a quit signal, or a change of focus it holds back a moment, needs no word from the display.
constexpr int kQuietPumpFrames = 15;
}  // namespace

bool GraphicsImpl::DisplayQuiet() {
  if (_displayFd < 0 || _pumpNext) return false;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (QLength(static_cast<Display*>(_display)) > 0) return false;  // already read, not yet told
#endif
  return ++_quietFrames < kQuietPumpFrames;
}

bool GraphicsImpl::PumpEvents(Scene& scene) {
  _workFrom = std::chrono::steady_clock::now();
  if (!_window) return true;
  Present();
  // Asking SDL for events reads the display's connection each time, a good part of what a
  // frame on a line at rest costs; a frame the display sent nothing to can skip it.
  if (DisplayQuiet()) {
    if (bool toastDue = !_toast.empty() && scene.Time() < _toastUntil; toastDue != _toastShown)
      scene.MarkDirty();
    return true;
  }
  _pumpNext = false;
  _quietFrames = 0;
  UpdateView();
  Input& in = scene.GetInput();
  bool open = true;
  bool moved = false;
  Vec2 movePos;
  auto flushMove = [&] {
    if (moved) in.PointerMove(0, movePos);
    moved = false;
  };
  SDL_Event e;
  bool any = false;
  while (SDL_PollEvent(&e)) {
    any = true;
    switch (e.type) {
      case SDL_QUIT:
        open = false;
        break;
      case SDL_APP_WILLENTERBACKGROUND:
        SetPaused(scene, true);
        break;
      case SDL_APP_DIDENTERFOREGROUND:
        SetPaused(scene, false);
        break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            open = false;
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            if (!_ignoreFocus) SetPaused(scene, true);
            break;
          case SDL_WINDOWEVENT_MINIMIZED:
            SetPaused(scene, true);
            break;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            if (!_ignoreFocus) SetPaused(scene, false);
            break;
          case SDL_WINDOWEVENT_RESTORED:
            SetPaused(scene, false);
            break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_EXPOSED:
            _wholeNext = true;
            UpdateView();
            scene.MarkDirty();
            break;
          default:
            break;
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const bool down = e.type == SDL_KEYDOWN;
        if (down && e.key.keysym.sym == SDLK_F11 && !e.key.repeat) ToggleFullScreen(scene);
        std::optional<Key> key;
        switch (e.key.keysym.sym) {
          case SDLK_SPACE: key = Key::Space; break;
          case SDLK_RETURN:
          case SDLK_KP_ENTER: key = Key::Enter; break;
          case SDLK_ESCAPE: key = Key::Escape; break;
          case SDLK_LCTRL:
          case SDLK_RCTRL: key = Key::Ctrl; break;
          case SDLK_a: key = Key::A; break;
          case SDLK_F5: key = Key::F5; break;  // the writer reads the story file again
          default: break;
        }
        if (key && down && !e.key.repeat) in.KeyDown(*key);
        if (key && !down) in.KeyUp(*key);
        if (key) scene.MarkDirty();
        break;
      }
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        moved = true;
        movePos = WindowToScreen(float(e.motion.x), float(e.motion.y));
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        flushMove();
        if (e.type == SDL_MOUSEBUTTONDOWN)
          in.PointerDown(0, WindowToScreen(float(e.button.x), float(e.button.y)));
        else
          in.PointerUp(0, WindowToScreen(float(e.button.x), float(e.button.y)));
        break;
      case SDL_MOUSEWHEEL: {
        flushMove();
        int mx, my;
        SDL_GetMouseState(&mx, &my);
        float dy = e.wheel.preciseY, dx = e.wheel.preciseX;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dx = -dx, dy = -dy;
        in.Wheel(WindowToScreen(float(mx), float(my)), {dx, dy},
                 (SDL_GetModState() & KMOD_CTRL) != 0);
        break;
      }
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        flushMove();
        Vec2 p = ToScreen(e.tfinger.x * _outW, e.tfinger.y * _outH);
        auto it = _fingers.find(e.tfinger.fingerId);
        if (e.type == SDL_FINGERDOWN) {
          if (it != _fingers.end()) break;
          int id = 1;  // the mouse is pointer 0; fingers take the lowest free id above it
          for (bool taken = true; taken; ++id) {
            taken = false;
            for (auto& [f, used] : _fingers) taken = taken || used == id;
            if (!taken) break;
          }
          _fingers[e.tfinger.fingerId] = id;
          in.PointerDown(id, p);
        } else if (it != _fingers.end()) {
          if (e.type == SDL_FINGERMOTION) {
            in.PointerMove(it->second, p);
          } else {
            in.PointerUp(it->second, p);
            _fingers.erase(it);
          }
        }
        break;
      }
      default:
        break;
    }
  }
  flushMove();
  _ignoreFocus = false;
  _silentPumps = any ? 0 : std::min(_silentPumps + 1, 1000);
  // The toast appearing or going away needs a frame.
  bool toastDue = !_toast.empty() && scene.Time() < _toastUntil;
  if (toastDue != _toastShown) scene.MarkDirty();
  return open;
}

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {
// Xlib is SDL's, already loaded: nothing more is linked for the few calls made here.
struct Xlib {
  decltype(&XInternAtom) intern = nullptr;
  decltype(&XGetWindowProperty) property = nullptr;
  decltype(&XFree) release = nullptr;
  decltype(&XSetErrorHandler) onError = nullptr;
  decltype(&XSync) sync = nullptr;
  bool ok = false;
};
const Xlib& X() {
  static const Xlib x = [] {
    Xlib l;
    void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!lib) return l;
    l.intern = reinterpret_cast<decltype(&XInternAtom)>(dlsym(lib, "XInternAtom"));
    l.property = reinterpret_cast<decltype(&XGetWindowProperty)>(dlsym(lib, "XGetWindowProperty"));
    l.release = reinterpret_cast<decltype(&XFree)>(dlsym(lib, "XFree"));
    l.onError = reinterpret_cast<decltype(&XSetErrorHandler)>(dlsym(lib, "XSetErrorHandler"));
    l.sync = reinterpret_cast<decltype(&XSync)>(dlsym(lib, "XSync"));
    l.ok = l.intern && l.property && l.release && l.onError && l.sync;
    return l;
  }();
  return x;
}
bool xFailed = false;
int NoteXError(Display*, XErrorEvent*) {
  xFailed = true;
  return 0;
}
// The window that the property check of w names, or 0.
::Window CheckWindow(Display* d, ::Window w, Atom check) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  ::Window named = 0;
  if (X().property(d, w, check, 0, 1, False, XA_WINDOW, &type, &format, &items, &after, &data) ==
          Success &&
      type == XA_WINDOW && format == 32 && items == 1 && data)
    named = *reinterpret_cast<::Window*>(data);
  if (data) X().release(data);
  return named;
}
}  // namespace
#endif

bool GraphicsImpl::WindowManagerRuns() const {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (!_display) return true;  // another video driver: its full screen needs no one's help
  if (!X().ok) return true;
  // A window manager names a window of its own on the root window, which names itself again;
  // one that has gone may leave the root's word behind, naming a window no longer there.
  auto* d = static_cast<Display*>(_display);
  Atom check = X().intern(d, "_NET_SUPPORTING_WM_CHECK", False);
  ::Window named = CheckWindow(d, DefaultRootWindow(d), check);
  if (!named) return false;
  X().sync(d, False);
  xFailed = false;
  auto before = X().onError(NoteXError);
  ::Window again = CheckWindow(d, named, check);
  X().sync(d, False);
  X().onError(before);
  return !xFailed && again == named;
#else
  return true;
#endif
}

void GraphicsImpl::ToggleFullScreen(Scene& scene) {
  SetFullScreen(!(_selfFull || (SDL_GetWindowFlags(_window) & SDL_WINDOW_FULLSCREEN_DESKTOP)));
  _pumpNext = true;  // the display's answers may bring events along
  _wholeNext = true;
  scene.MarkDirty();
}

void GraphicsImpl::SetFullScreen(bool on) {
  const bool full = _selfFull || (SDL_GetWindowFlags(_window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
  if (on == full) return;
  if (WindowManagerRuns() && !_selfFull) {
    SDL_SetWindowFullscreen(_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  } else if (on) {
    // Nobody would act on SDL's request: the window itself covers the screen, with no frame.
    SDL_GetWindowPosition(_window, &_windowed.x, &_windowed.y);
    SDL_GetWindowSize(_window, &_windowed.w, &_windowed.h);
    SDL_Rect screen{0, 0, _windowed.w, _windowed.h};
    SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(_window), 0), &screen);
    SDL_SetWindowBordered(_window, SDL_FALSE);
    SDL_SetWindowPosition(_window, screen.x, screen.y);
    SDL_SetWindowSize(_window, screen.w, screen.h);
    _selfFull = true;
  } else {
    // Back to where it stood; a game started in full screen gets the size it would have opened at.
    if (SDL_GetWindowFlags(_window) & SDL_WINDOW_FULLSCREEN_DESKTOP)
      SDL_SetWindowFullscreen(_window, 0);
    if (_windowed.w <= 0) _windowed = DefaultWindowRect();
    SDL_SetWindowBordered(_window, SDL_TRUE);
    SDL_SetWindowSize(_window, _windowed.w, _windowed.h);
    SDL_SetWindowPosition(_window, _windowed.x, _windowed.y);
    _selfFull = false;
  }
  // The new size is drawn at once: no resize may come from the display to say so.
  UpdateView();
}

void GraphicsImpl::Present() {
  if (_window && _pendingPresent) {
    if (_partial && !_presentWhole) {
      // Only the changed area goes to the screen: the rest of the window already shows it.
      SDL_RenderFlush(_renderer);
      if (SDL_UpdateWindowSurfaceRects(_window, &_presentArea, 1) != 0) SDL_RenderPresent(_renderer);
    } else {
      SDL_RenderPresent(_renderer);
    }
    // Showing a frame waits for the display's answer, and events read on the way wait in the
    // connection's own queue, where the wait for the next frame cannot see them. With none
    // there, the wait watches the display as after any other frame (a slow change drawn in
    // steps then sleeps between its steps).
#if defined(SDL_VIDEO_DRIVER_X11)
    if (_displayFd < 0 || QLength(static_cast<Display*>(_display)) > 0) _pumpNext = true;
#else
    _pumpNext = true;
#endif
  }
  _pendingPresent = false;
}

double GraphicsImpl::WaitFrame(double quietSeconds) {
  if (!_window) return 0;  // offscreen runs go as fast as they can
  Present();
  NoteFrameWork();
  // The sound thread sleeps too once the last sound has ended; until a one-shot effect has
  // ended, the wait does not outlast it.
  double soundSettles = 1e9;
  if (auto* mixer = _lastScene ? dynamic_cast<MixerAudio*>(_lastScene->Audio()) : nullptr) {
    mixer->Settle();
    soundSettles = mixer->SettlesIn();
  }
  using namespace std::chrono;
  constexpr double kPeriod = 1.0 / 60.0;
  const auto period = duration_cast<steady_clock::duration>(duration<double>(kPeriod));
  auto now = steady_clock::now();
  _nextFrame += period;
  if (_nextFrame < now - period) _nextFrame = now;  // fell behind: do not race to catch up
  if (_nextFrame <= now) return 0;
  if (_displayFd < 0 || _pumpNext) {
    std::this_thread::sleep_until(_nextFrame);
    return 0;
  }
  // Frames in which nothing can change are left out, all but the last before the change, so
  // the change itself comes at the frame's usual beat. While the display has lately had
  // something to say, SDL is still asked every quarter second (it holds a change of focus back
  // a moment); once it has been silent for two such asks, only the display, a quit signal or
  // the game's own next change end the wait. A toast still goes on its time.
  quietSeconds = std::min({quietSeconds, soundSettles, 3600.0});
  int leaveOut = static_cast<int>(std::floor(quietSeconds / kPeriod + 1e-6)) - 1;
  bool calm = _signalFd >= 0 && _silentPumps >= 2;
  if (!calm) leaveOut = std::min(leaveOut, kQuietPumpFrames - 1 - _quietFrames);
  bool toastUp = !_toast.empty();
#if defined(SDL_VIDEO_DRIVER_X11)
  bool queued = QLength(static_cast<Display*>(_display)) > 0;  // read already, not yet told
#else
  bool queued = false;
#endif
  if (toastUp || queued) leaveOut = 0;
  leaveOut = std::max(leaveOut, 0);
  const auto wakeAt = _nextFrame + period * leaveOut;
  // One wait for all: the frame's time, or the display having something to say (a tap, a key,
  // the window uncovered), which the next frame then asks SDL for, or a quit signal.
  auto left = duration_cast<nanoseconds>(wakeAt - now).count();
  timespec ts{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
  pollfd p[2] = {{_displayFd, POLLIN, 0}, {_signalFd, POLLIN, 0}};
  int r = ppoll(p, _signalFd >= 0 ? 2 : 1, &ts, nullptr);
  if (r == 0) {  // the time came, nothing from the display
    _nextFrame = wakeAt;
    _quietFrames += leaveOut;
    return leaveOut * kPeriod;
  }
  if (r > 0 && _signalFd >= 0 && (p[1].revents & POLLIN)) {
    char b[16];
    while (read(_signalFd, b, sizeof b) > 0) {
    }
  }
  // Input waiting (or a signal, which SDL turns into an event): the next frame comes at its
  // beat, the frames slept through counted as left out.
  _pumpNext = true;
  if (r < 0 && errno != EINTR) _displayFd = -1;  // not a connection we can wait on after all
  now = steady_clock::now();
  int skipped = 0;
  while (skipped < leaveOut && _nextFrame + period <= now) {
    _nextFrame += period;
    ++skipped;
  }
  std::this_thread::sleep_until(_nextFrame);
  return skipped * kPeriod;
}

void GraphicsImpl::NoteFrameWork() {
  // A frame's work is what the main thread did from the end of the last wait to the frame
  // shown. NZ_FRAME_LOG names a file that gets the game time and milliseconds of each frame
  // that took a quarter of its 16.7 ms or more (bench_window reads it), and a line on memory
  // each game second.
  auto now = std::chrono::steady_clock::now();
  if (_frameLog == nullptr && !_frameLogTried) {
    _frameLogTried = true;
    if (const char* f = std::getenv("NZ_FRAME_LOG"); f && *f) _frameLog = std::fopen(f, "w");
  }
  if (_frameLog && _workFrom != std::chrono::steady_clock::time_point{}) {
    double ms = std::chrono::duration<double, std::milli>(now - _workFrom).count();
    double t = _lastScene ? _lastScene->Time() : 0.0;
    if (ms >= 4.0) {
      std::fprintf(_frameLog, "%.3f %.2f\n", t, ms);
      std::fflush(_frameLog);
    }
    // And, each game second, what the pictures hold: "m TIME PICTURES COPIES GLYPH_PAGES" (MB).
    if (t >= _memoryNoted + 1.0) {
      _memoryNoted = t;
      std::fprintf(_frameLog, "m %.3f %.2f %.2f %zu\n", t, _pictureBytes / 1048576.0,
                   CopyBytes() / 1048576.0, _atlas ? _atlas->Pages() : size_t(0));
      std::fflush(_frameLog);
    }
  }
}

}  // namespace nz::sdl
