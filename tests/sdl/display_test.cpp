// The window on a real display (an X server of the test's own): a frame the display sent nothing
// to does not ask SDL for events, yet what the display does send is seen in the next frame, and a
// quit signal within a quarter of a second.
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "engine/node.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "platform/sdl/sdl_internal.h"
// Last: it brings Xlib's macros along.
#include <SDL_syswm.h>

extern char** environ;

// SDL on X11 opens the desktop's message bus, whose library keeps a buffer to the end of the
// process; the leak check of the sanitizer build leaves that one out.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace nz::sdl {
namespace {

namespace fs = std::filesystem;

// An Xvfb on a display number of its own, gone with the test. It does not reset when its last
// client leaves: a test that opens its window again would otherwise meet a server still
// starting over and be refused.
struct XServer {
  pid_t pid = -1;
  std::string display;
  XServer() {
    if (!fs::exists("/usr/bin/Xvfb")) return;
    for (int n = 160; n < 200 && pid < 0; ++n) {
      if (fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
      std::string disp = ":" + std::to_string(n);
      const char* argv[] = {"/usr/bin/Xvfb", disp.c_str(), "-screen", "0", "1600x1500x24",
                            "-nolisten", "tcp", "-noreset", nullptr};
      posix_spawn_file_actions_t fa;
      posix_spawn_file_actions_init(&fa);
      posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
      if (posix_spawn(&pid, argv[0], &fa, nullptr, const_cast<char**>(argv), environ) != 0)
        pid = -1;
      posix_spawn_file_actions_destroy(&fa);
      if (pid < 0) return;
      // Ours once its lock names it and it listens; another test may have taken the number.
      std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
      std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      bool up = false, gone = false;
      for (int i = 0; i < 500 && !up && !gone; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        gone = waitpid(pid, nullptr, WNOHANG) != 0;
        long owner = 0;
        if (std::ifstream in(lock); in >> owner) up = owner == pid && fs::exists(sock);
      }
      if (!up) {
        if (!gone) kill(pid, SIGTERM), waitpid(pid, nullptr, 0);
        pid = -1;
        continue;
      }
      display = disp;
    }
  }
  ~XServer() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

class OnADisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (server.pid < 0) GTEST_SKIP() << "no Xvfb to open a window on";
    setenv("DISPLAY", server.display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    Open(false);
  }
  // The game's window, opened afresh (in full screen, as with --fullscreen).
  void Open(bool fullscreen) {
    scene.reset();
    gfx.reset();
    scene = std::make_unique<Scene>(NZ_BINARY_DIR);
    GraphicsOptions o;
    o.window = true;
    o.renderer = "software";
    o.fullscreen = fullscreen;
    std::string err;
    gfx = Graphics::Create(o, &err);
    ASSERT_TRUE(gfx) << err;
    gfx->Attach(*scene);
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    SDL_Window* win = dynamic_cast<GraphicsHooks*>(gfx.get())->Window();
    ASSERT_TRUE(SDL_GetWindowWMInfo(win, &wm));
    ASSERT_EQ(wm.subsystem, SDL_SYSWM_X11);
    display = wm.info.x11.display;
    window = wm.info.x11.window;
  }
  void TearDown() override {
    scene.reset();
    gfx.reset();
  }
  // One frame of the game's loop; false once the window is to close. quiet: how long the
  // scene says it stands still.
  bool Frame(double quiet = 0) {
    ++frames;
    if (!gfx->PumpEvents(*scene)) return false;
    scene->Update(1.0 / 60);
    if (scene->ConsumeDirty()) {
      gfx->Draw(*scene);
      ++drawn;
    }
    scene->EndFrame();
    leftOut += gfx->WaitFrame(quiet);
    return true;
  }
  // Frames until the window stands still (the display's first events told, nothing to draw).
  void Settle() {
    for (int i = 0; i < 120; ++i) {
      int before = drawn;
      for (int k = 0; k < 20; ++k) Frame();
      if (drawn == before) return;
    }
    FAIL() << "the window never came to rest";
  }

  XServer server;
  std::unique_ptr<Scene> scene;
  std::unique_ptr<Graphics> gfx;
  Display* display = nullptr;
  ::Window window = 0;
  int drawn = 0;
  int frames = 0;  // Frame calls so far
  double leftOut = 0;
};

TEST_F(OnADisplay, AWindowUncoveredIsDrawnAgainInTheNextFrame) {
  // Xlib is SDL's, already loaded; the display asks the window to be drawn again, as when
  // something that covered it goes away.
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_TRUE(xlib);
  auto clearArea = reinterpret_cast<decltype(&XClearArea)>(dlsym(xlib, "XClearArea"));
  auto flush = reinterpret_cast<decltype(&XFlush)>(dlsym(xlib, "XFlush"));
  ASSERT_TRUE(clearArea && flush);
  // The frame in which the game takes the display's word that the window is uncovered.
  struct Seen {
    int frame = -1;
    int* now;
  } seen{-1, &frames};
  SDL_EventFilter watch = [](void* data, SDL_Event* e) {
    auto* s = static_cast<Seen*>(data);
    if (e->type == SDL_WINDOWEVENT && e->window.event == SDL_WINDOWEVENT_EXPOSED && s->frame < 0)
      s->frame = *s->now;
    return 0;
  };
  SDL_AddEventWatch(watch, &seen);
  Settle();
  // At every point of the window's quiet frames (SDL looks on its own only every 15).
  for (int quiet = 1; quiet <= 6; ++quiet) {
    SCOPED_TRACE(quiet);
    for (int k = 0; k < quiet; ++k) Frame();
    int before = drawn;
    seen.frame = -1;
    clearArea(display, window, 0, 0, 0, 0, True);
    flush(display);
    // Waited for with a generous bound (a busy machine delays it by any number of frames).
    for (int f = 0; f < 1200 && seen.frame < 0; ++f) Frame();
    ASSERT_GE(seen.frame, 0) << "the display never said the window was uncovered";
    // Seen while a frame waits, it is drawn by the next; seen by the frame's own look, at once.
    Frame();
    EXPECT_EQ(drawn, before + 1);
    Settle();
  }
  SDL_DelEventWatch(watch, &seen);
  dlclose(xlib);
}

TEST_F(OnADisplay, AStillSceneLeavesFramesOutAndTheDisplayEndsTheRest) {
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::time_point a) {
    return std::chrono::duration<double>(Clock::now() - a).count();
  };
  Settle();
  // Standing still for a second at a time: far fewer wakes than frames, and SDL still asked.
  auto t0 = Clock::now();
  for (int i = 0; i < 20; ++i) Frame(1.0);
  EXPECT_GT(leftOut, 0.5);
  EXPECT_GT(seconds(t0), 0.5);
  // The display has something to say in the middle of a rest: the next frame comes at its beat.
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_TRUE(xlib);
  auto clearArea = reinterpret_cast<decltype(&XClearArea)>(dlsym(xlib, "XClearArea"));
  auto flush = reinterpret_cast<decltype(&XFlush)>(dlsym(xlib, "XFlush"));
  ASSERT_TRUE(clearArea && flush);
  for (int quiet = 1; quiet <= 4; ++quiet) {
    SCOPED_TRACE(quiet);
    Settle();
    for (int k = 0; k < quiet; ++k) Frame(1.0);
    int before = drawn;
    clearArea(display, window, 0, 0, 0, 0, True);
    flush(display);
    leftOut = 0;
    t0 = Clock::now();
    Frame(1.0);
    EXPECT_LT(seconds(t0), 0.1);
    Frame(1.0);
    EXPECT_EQ(drawn, before + 1);
  }
  dlclose(xlib);
}

// A frame drawn and shown, the display answering nothing beyond the frame: the scene's rest
// begins at once, with no extra frame to look at SDL (a slow change drawn in steps sleeps
// between its steps). Three changes in a row, each followed by a second's rest.
TEST_F(OnADisplay, AFrameShownLetsTheRestAfterItBeginAtOnce) {
  Node* panel = scene->Root()->CreateChild("Panel");
  panel->SetSizeDelta({200, 200});
  auto* fill = panel->AddComponent<Image>();
  fill->color = {1, 0, 0, 1};
  Settle();
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    fill->SetColor({1.f, 0.25f * static_cast<float>(i), 0.f, 1.f});
    const int before = drawn;
    leftOut = 0;
    Frame(1.0);
    EXPECT_EQ(drawn, before + 1);
    EXPECT_GT(leftOut, 0.5) << "the frame after the one shown was run at its beat";
  }
}

TEST_F(OnADisplay, AQuitSignalClosesTheGameWithinAQuarterSecond) {
  Settle();
  raise(SIGINT);  // SDL's own handler: a quit event, which the display never sends
  int frames = 1;
  while (Frame() && frames < 60) ++frames;
  EXPECT_LE(frames, 16);
  // The same while the scene stands still, frames left out: a quarter second all the same.
  scene.reset();
  gfx.reset();
  SetUp();
  if (HasFatalFailure()) return;
  Settle();
  auto t0 = std::chrono::steady_clock::now();
  raise(SIGINT);
  frames = 1;
  while (Frame(1.0) && frames < 60) ++frames;
  EXPECT_LT(frames, 16);
  // A missed signal would sleep out the scene's whole second; the bound leaves a loaded
  // machine room below that.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 0.9);
}

TEST_F(OnADisplay, AtRestWithTheDisplaySilentTheWaitLastsUntilTheSceneChanges) {
  using Clock = std::chrono::steady_clock;
  Settle();  // SDL asked many times over and nothing from the display
  // Two seconds of nothing: one wait, all but the last frame before the change left out (no
  // quarter-second looks at SDL on the way).
  leftOut = 0;
  auto t0 = Clock::now();
  Frame(2.0);
  EXPECT_NEAR(leftOut, 119.0 / 60, 1e-9);
  EXPECT_GT(std::chrono::duration<double>(Clock::now() - t0).count(), 1.9);
  // A quit signal sent to the process, whichever of its threads takes it, ends such a wait.
  std::thread sender([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(getpid(), SIGINT);
  });
  t0 = Clock::now();
  Frame(30.0);
  double waited = std::chrono::duration<double>(Clock::now() - t0).count();
  sender.join();
  EXPECT_LT(waited, 1.5);
  int frames = 1;
  while (Frame() && frames < 60) ++frames;
  EXPECT_LE(frames, 2);
}

// F11 on a display with no window manager: the window itself goes to the screen's size and back,
// and the game is drawn at the new size in the frames that follow, with no resize to wake it.
TEST_F(OnADisplay, FullScreenAndBackRedrawsAtTheNewSizeWithoutAWindowManager) {
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_TRUE(xlib);
  auto attributes =
      reinterpret_cast<decltype(&XGetWindowAttributes)>(dlsym(xlib, "XGetWindowAttributes"));
  ASSERT_TRUE(attributes);
  const std::pair<int, int> opened = [&] {
    XWindowAttributes a{};
    attributes(display, window, &a);
    return std::pair<int, int>(a.width, a.height);
  }();
  SDL_Rect bounds{};
  ASSERT_EQ(SDL_GetDisplayBounds(0, &bounds), 0);
  const std::pair<int, int> screen{bounds.w, bounds.h};
  ASSERT_NE(opened, screen) << "the window opens smaller than the screen";
  for (bool startFull : {false, true}) {
    SCOPED_TRACE(startFull ? "started in full screen" : "started in a window");
    if (startFull) Open(true);
    ASSERT_TRUE(gfx);
    Node* paper = scene->Root()->CreateChild("paper");
    paper->SetAnchors({0, 0}, {1, 1});
    paper->SetSizeDelta({0, 0});
    paper->AddComponent<Image>()->color = {1, 1, 1, 1};
    scene->MarkDirty();
    Settle();
    SDL_Window* win = dynamic_cast<GraphicsHooks*>(gfx.get())->Window();
    auto xSize = [&] {
      XWindowAttributes a{};
      attributes(display, window, &a);
      return std::pair<int, int>(a.width, a.height);
    };
    EXPECT_EQ(xSize(), startFull ? screen : opened);
    for (int press = 1; press <= 3; ++press) {
      SCOPED_TRACE(press);
      const bool full = (press % 2 == 1) != startFull;
      const auto want = full ? screen : opened;
      const auto [w, h] = want;
      SDL_Event e{};
      e.type = SDL_KEYDOWN;
      e.key.windowID = SDL_GetWindowID(win);
      e.key.state = SDL_PRESSED;
      e.key.keysym.sym = SDLK_F11;
      e.key.keysym.scancode = SDL_SCANCODE_F11;
      SDL_PushEvent(&e);
      // The display's own answer is waited for with a generous bound; no window manager sends
      // one, so what follows is the game's own doing.
      for (int f = 0; f < 600 && xSize() != want; ++f) Frame();
      Frame();
      ASSERT_EQ(xSize(), want);
      int ww = 0, wh = 0;
      SDL_GetWindowSize(win, &ww, &wh);
      EXPECT_EQ(std::make_pair(ww, wh), want) << "SDL's idea of the window";
      // Drawn at the new size: the canvas's white at its scale, the bars beside it black.
      std::vector<uint32_t> px;
      int ow = 0, oh = 0;
      ASSERT_TRUE(gfx->ReadPixels(px, ow, oh, true));
      ASSERT_EQ(std::make_pair(ow, oh), want);
      const float scale = std::min(w / 750.f, h / 1334.f);
      const int left = static_cast<int>(std::floor((w - 750 * scale) / 2));
      const int drawnW = static_cast<int>(std::lround(750 * scale));
      auto white = [&](int x, int y) { return (px[size_t(y) * ow + x] & 0xFFFFFF) == 0xFFFFFF; };
      int first = -1, last = -1;
      for (int x = 0; x < ow; ++x)
        if (white(x, h / 2)) last = x, first = first < 0 ? x : first;
      EXPECT_EQ(first, left);
      EXPECT_EQ(last, left + drawnW - 1);
      EXPECT_TRUE(white(w / 2, 0) && white(w / 2, h - 1)) << "the canvas fills the height";
    }
  }
  dlclose(xlib);
}

}  // namespace
}  // namespace nz::sdl
