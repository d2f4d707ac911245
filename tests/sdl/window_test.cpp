// The window's events (on SDL's dummy video driver): pointer and touch positions in canvas
// coordinates, focus to pause, closing; and the OS services and audio without devices.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "platform/sdl/audio.h"
#include "platform/sdl/sdl_internal.h"
#include "platform/sdl/services.h"

namespace nz::sdl {
namespace {

namespace fs = std::filesystem;

// Keeps each pause callback in order, so a test can check both how many came and which way they
// went.
class PauseProbe : public Component {
  NZ_COMPONENT(PauseProbe)
 public:
  std::vector<bool> calls;
  void OnApplicationPause(bool p) override { calls.push_back(p); }
};

// Tests push raw SDL events into the queue, PumpEvents turns them into input or pause state, and a
// scene step then lets the nodes react to the input.
class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL picks its video driver when video starts, so this has to come before Graphics::Create.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    scene = std::make_unique<Scene>(NZ_BINARY_DIR);
    GraphicsOptions o;
    o.window = true;
    o.renderer = "auto";
    std::string err;
    gfx = Graphics::Create(o, &err);
    ASSERT_TRUE(gfx) << err;
    gfx->Attach(*scene);
    win = dynamic_cast<GraphicsHooks*>(gfx.get())->Window();
    ASSERT_TRUE(win);
    // The scene gets a bare pointer; the mixer is a fixture member and outlives the scene, which
    // TearDown destroys first.
    scene->Services().audio = &audio;
  }
  // The scene goes before the graphics it is attached to. Left to the members' own destruction,
  // which runs in reverse order of declaration, gfx would go first.
  void TearDown() override {
    scene.reset();
    gfx.reset();
  }
  // Where a screen point (750 x 1334, origin bottom-left) is in the window.
  SDL_Point WindowPoint(Vec2 screen) {
    int ww, wh;
    SDL_GetWindowSize(win, &ww, &wh);
    // The canvas is scaled by the tighter side and centred. In an 800 x 700 window s is about
    // 0.525 (700 / 1334), so the canvas is about 394 wide, ox is 203 and oy is 0.
    float s = std::min(ww / 750.f, wh / 1334.f);
    float ox = std::floor((ww - 750 * s) / 2), oy = std::floor((wh - 1334 * s) / 2);
    // SDL counts y down from the top, hence 1334 - screen.y.
    return {int(std::lround(ox + screen.x * s)), int(std::lround(oy + (1334 - screen.y) * s))};
  }
  void PushWindowEvent(Uint8 ev) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(win);
    e.window.event = ev;
    SDL_PushEvent(&e);
  }
  void PushButton(Uint32 type, SDL_Point p) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = SDL_GetWindowID(win);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = p.x;
    e.button.y = p.y;
    // SDL gives mouse events made from touches a special id here; 0 keeps this one an ordinary
    // mouse.
    e.button.which = 0;
    SDL_PushEvent(&e);
  }

  MixerAudio audio{false};
  std::unique_ptr<Scene> scene;
  std::unique_ptr<Graphics> gfx;
  // Borrowed from gfx and not destroyed here; it must not be used after gfx is reset.
  SDL_Window* win = nullptr;
};

TEST_F(Window, PortraitSoftwareWindowSizedToTheDisplay) {
  int ww, wh;
  SDL_GetWindowSize(win, &ww, &wh);
  SDL_Rect usable;
  SDL_GetDisplayUsableBounds(0, &usable);
  // Two pixels of slack allow for rounding to whole window sizes.
  EXPECT_NEAR(wh, usable.h * 0.8, 2);
  EXPECT_NEAR(float(ww) / wh, 750.f / 1334.f, 0.01f);
  EXPECT_TRUE(SDL_GetWindowFlags(win) & SDL_WINDOW_RESIZABLE);
  EXPECT_EQ(gfx->RendererName(), "software");  // the dummy driver has no OpenGL
}

TEST_F(Window, MouseClicksLandOnTheNodeUnderThemInCanvasCoordinates) {
  Node* n = scene->Root()->CreateChild("btn");
  n->SetAnchoredPosition({200, -300});
  n->SetSizeDelta({120, 120});
  n->AddComponent<Image>();
  int clicks = 0;
  n->AddComponent<Button>()->AddListener([&] { ++clicks; });
  Vec2 centre = Input::NodeCenterOnScreen(n);
  // The anchored position counts from the middle of the canvas: 375 + 200 = 575 and 667 - 300 =
  // 367.
  EXPECT_EQ(centre, (Vec2{575, 367}));
  PushButton(SDL_MOUSEBUTTONDOWN, WindowPoint(centre));
  // Press and release are both queued before one pump and one step, so a click shorter than a
  // frame must still count.
  PushButton(SDL_MOUSEBUTTONUP, WindowPoint(centre));
  ASSERT_TRUE(gfx->PumpEvents(*scene));
  scene->Step();
  EXPECT_EQ(clicks, 1);
  // Just outside the node: no click.
  SDL_Point off = WindowPoint({575 - 75, 367});
  // The node is 120 wide around x = 575, so it starts at 515; this point, at x = 500, is 15 units
  // left of it.
  PushButton(SDL_MOUSEBUTTONDOWN, off);
  PushButton(SDL_MOUSEBUTTONUP, off);
  gfx->PumpEvents(*scene);
  scene->Step();
  EXPECT_EQ(clicks, 1);
}

TEST_F(Window, FingersBecomeTouchesAtTheirCanvasPositions) {
  SDL_Event e{};
  e.type = SDL_FINGERDOWN;
  e.tfinger.fingerId = 77;
  e.tfinger.windowID = SDL_GetWindowID(win);
  int ww, wh;
  SDL_GetWindowSize(win, &ww, &wh);
  SDL_Point p = WindowPoint({375, 1000});
  // SDL gives finger positions as fractions of the window from 0 to 1, not in pixels.
  e.tfinger.x = float(p.x) / ww;
  e.tfinger.y = float(p.y) / wh;
  SDL_PushEvent(&e);
  gfx->PumpEvents(*scene);
  scene->Step();
  ASSERT_EQ(scene->GetInput().TouchCount(), 1);
  Vec2 t = scene->GetInput().Touches()[0].position;
  // The finger was placed on a whole window pixel, and in a window smaller than the canvas one
  // pixel covers more than one canvas unit, so the position cannot come back exactly.
  EXPECT_NEAR(t.x, 375, 2.5f);
  EXPECT_NEAR(t.y, 1000, 2.5f);
  EXPECT_NE(scene->GetInput().Touches()[0].id, 0);  // 0 is the mouse
  // The event is reused, so the release carries the same finger id and position as the press.
  e.type = SDL_FINGERUP;
  SDL_PushEvent(&e);
  gfx->PumpEvents(*scene);
  scene->Step();
  scene->Step();
  EXPECT_EQ(scene->GetInput().TouchCount(), 0);
}

TEST_F(Window, FocusPausesOnceAndClosingEndsTheLoop) {
  auto* probe = scene->Root()->AddComponent<PauseProbe>();
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);  // already in the background: no second call
  ASSERT_TRUE(gfx->PumpEvents(*scene));
  EXPECT_EQ(probe->calls, std::vector<bool>{true});
  EXPECT_TRUE(audio.AllPaused());
  EXPECT_TRUE(gfx->AppPaused());
  PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  // Restoring and regaining focus are two events but one return, so just one false is expected.
  gfx->PumpEvents(*scene);
  EXPECT_EQ(probe->calls, (std::vector<bool>{true, false}));
  EXPECT_FALSE(audio.AllPaused());
  // The focus going to one of our own message boxes and back is not the player leaving.
  dynamic_cast<GraphicsHooks*>(gfx.get())->ModalDialogClosed();
  // This loss and gain, coming after ModalDialogClosed, must leave the probe at its two earlier
  // calls.
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  gfx->PumpEvents(*scene);
  EXPECT_EQ(probe->calls.size(), 2u);
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);  // later focus changes count again
  gfx->PumpEvents(*scene);
  EXPECT_EQ(probe->calls, (std::vector<bool>{true, false, true}));
  PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  // A false result is how PumpEvents reports that the loop should end; here it comes while the app
  // is still paused from the focus loss above.
  EXPECT_FALSE(gfx->PumpEvents(*scene));
}

TEST_F(Window, ResizedWindowLetterboxesAndRedraws) {
  Node* bg = scene->Root()->CreateChild("bg");
  // The white picture fills the canvas exactly, so a black pixel lies outside it.
  bg->SetSizeDelta({750, 1334});
  bg->AddComponent<Image>()->color = {1, 1, 1, 1};
  // Much wider in shape than the canvas, so the bars fall left and right, about 203 pixels each; x
  // = 20 below is inside the left one and x = 400 is in the middle of the canvas.
  SDL_SetWindowSize(win, 800, 700);
  gfx->PumpEvents(*scene);
  EXPECT_TRUE(scene->ConsumeDirty());
  gfx->Draw(*scene);
  std::vector<uint32_t> px;
  int w, h;
  // The last argument chooses what is read: true gives the window at its own size with the bars,
  // false the canvas.
  ASSERT_TRUE(gfx->ReadPixels(px, w, h, true));
  ASSERT_EQ(w, 800);
  ASSERT_EQ(h, 700);
  EXPECT_EQ(px[size_t(350) * w + 20] & 0xFFFFFF, 0u);          // bar on the left
  EXPECT_EQ(px[size_t(350) * w + 400] & 0xFFFFFF, 0xFFFFFFu);  // the canvas
  // Screenshots stay canvas sized.
  ASSERT_TRUE(gfx->ReadPixels(px, w, h, false));
  EXPECT_EQ(w, 750);
  EXPECT_EQ(h, 1334);
  gfx->WaitFrame();
}

TEST_F(Window, ShareCopiesToTheClipboardAndShowsAToastForAWhile) {
  Node* bg = scene->Root()->CreateChild("bg");
  bg->SetSizeDelta({750, 1334});
  bg->AddComponent<Image>()->color = {1, 1, 1, 1};
  DesktopServices services(*scene);
  scene->Services().services = &services;
  ASSERT_TRUE(services.Share("謎が解けた！", "https://example.com/app"));
  // SDL hands out a copy of the clipboard text that the caller has to release with SDL_free.
  char* clip = SDL_GetClipboardText();
  EXPECT_STREQ(clip, "謎が解けた！\nhttps://example.com/app");
  SDL_free(clip);
  // Draws a frame and counts dark pixels in a band 350 wide and 100 high, testing the lowest
  // colour byte. The background is white, so what is counted comes from the toast; 5000 is a
  // seventh of the band's 35000 pixels.
  auto toastInk = [&] {
    gfx->Draw(*scene);
    std::vector<uint32_t> px;
    int w, h;
    EXPECT_TRUE(gfx->ReadPixels(px, w, h));
    int dark = 0;  // the toast sits low in the middle of the screen
    for (int y = 1334 - 260; y < 1334 - 160; ++y)
      for (int x = 200; x < 550; ++x) dark += (px[size_t(y) * w + x] & 0xFF) < 128;
    return dark;
  };
  EXPECT_TRUE(scene->ConsumeDirty());
  EXPECT_GT(toastInk(), 5000);
  // Runs the game clock past the toast's time; the pump comes before the dirty check, as it would
  // in the next turn of the main loop.
  scene->RunFor(2.1);
  gfx->PumpEvents(*scene);
  EXPECT_TRUE(scene->ConsumeDirty());  // its going away is drawn too
  EXPECT_EQ(toastInk(), 0);
  // services is a local and dies before TearDown destroys the scene, so the scene must not keep
  // its address.
  scene->Services().services = nullptr;
}

// ---------------------------------------------------------------- services and audio

class Services : public ::testing::Test {
 protected:
  void SetUp() override {
    // One folder a test: ctest runs the tests of this fixture side by side.
    dir = fs::path(NZ_BINARY_DIR) / "sdl_services" /
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The opener appends to its file, so lines left from an earlier run would turn up in Opened.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // An opener that writes down the one argument it was given, in one write: openers run side
    // by side, so two of them may finish in either order.
    opener = (dir / "opener.sh").string();
    // The stream is a temporary, closed at the end of this statement, so the script is complete
    // before anything runs it. The quoted $1 with printf writes the argument exactly as received.
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" << (dir / "opened").string()
                          << "\"\n";
    fs::permissions(opener, fs::perms::owner_all);
  }
  // The URLs the opener was given, in sorted order.
  std::string Opened() {
    // If no opener has run, the file does not exist, the loop reads nothing and the result is an
    // empty string.
    std::ifstream in(dir / "opened");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
  }
  fs::path dir;
  std::string opener;
  Scene scene{NZ_BINARY_DIR};
};

TEST_F(Services, OpensOnlyWebAndMailUrlsAndNeverThroughAShell) {
  ServicesOptions o;
  o.opener = opener;
  DesktopServices s(scene, o);
  // A shell would split this at the semicolon, run touch and expand $(id). Passed as one argument,
  // it must reach the opener's file unchanged, and pwned must not appear.
  std::string tricky = "https://example.com/?q=a;touch " + (dir / "pwned").string() + "&b=$(id)";
  EXPECT_TRUE(s.OpenURL(tricky));
  EXPECT_TRUE(s.OpenURL("mailto:support@example.com"));
  EXPECT_FALSE(s.OpenURL("file:///etc/passwd"));
  EXPECT_FALSE(s.OpenURL("javascript:alert(1)"));
  // The scheme is allowed here; it is the line break inside the URL that gets it refused.
  EXPECT_FALSE(s.OpenURL("https://example.com/\nrm"));
  // The openers run on their own, so their output can be compared only after they have finished.
  s.WaitForOpeners();
  EXPECT_EQ(Opened(), tricky + "\nmailto:support@example.com\n");  // "h" sorts before "m"
  EXPECT_FALSE(fs::exists(dir / "pwned"));
  // The three refused URLs leave no trace event.
  EXPECT_EQ(scene.GetTrace().Events("url").size(), 2u);
  ServicesOptions missing;
  missing.opener = (dir / "no-such-opener").string();
  DesktopServices m(scene, missing);
  // The URL is acceptable, so false here means that the opener could not be started.
  EXPECT_FALSE(m.OpenURL("https://example.com/"));
}

// The browser's own chatter, and what it would read from the terminal, stay between it and the
// desktop: the game's console (this process's stdout and stderr) holds none of it. An opener
// that finds no browser is the game's one line.
TEST_F(Services, TheBrowserKeepsItsOutputToItself) {
  struct Row {
    const char* name;
    int exitCode;
    bool warned;
  };
  const Row rows[] = {{"opened", 0, false}, {"no browser", 3, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove(dir / "opened");
    fs::remove(dir / "stdin");
    const std::string noisy = (dir / "noisy.sh").string();
    std::ofstream(noisy) << "#!/bin/sh\n"
                         << "echo 'browser: GPU process crashed' \n"
                         << "echo 'browser: cannot open display' >&2\n"
                         << "cat > \"" << (dir / "stdin").string() << "\"\n"
                         << "printf '%s\\n' \"$1\" >> \"" << (dir / "opened").string() << "\"\n"
                         << "exit " << row.exitCode << "\n";
    fs::permissions(noisy, fs::perms::owner_all);
    // The console is a file for the while, and the keyboard a pipe holding a typed line.
    const fs::path console = dir / "console";
    std::fflush(stdout);
    std::fflush(stderr);
    int keep[3] = {dup(0), dup(1), dup(2)};
    int out = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int keys[2];
    ASSERT_EQ(pipe(keys), 0);
    ASSERT_EQ(write(keys[1], "typed\n", 6), 6);
    close(keys[1]);
    dup2(keys[0], 0);
    dup2(out, 1);
    dup2(out, 2);
    close(keys[0]);
    close(out);
    LogCapture log;
    ServicesOptions o;
    o.opener = noisy;
    {
      DesktopServices s(scene, o);
      EXPECT_TRUE(s.OpenURL("https://example.com/privacy"));
      s.WaitForOpeners();
    }
    std::fflush(stdout);
    std::fflush(stderr);
    for (int fd = 0; fd < 3; ++fd) dup2(keep[fd], fd), close(keep[fd]);
    EXPECT_EQ(Opened(), "https://example.com/privacy\n");
    std::ifstream c(console);
    std::string shown((std::istreambuf_iterator<char>(c)), std::istreambuf_iterator<char>());
    EXPECT_EQ(shown.find("browser:"), std::string::npos) << shown;
    std::ifstream in(dir / "stdin");
    std::string read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(read, "") << "the opener read the terminal";
    EXPECT_EQ(log.Contains("no browser took URL https://example.com/privacy"), row.warned);
    if (row.warned) {
      EXPECT_TRUE(log.Contains("ended with status 3"));
    }
  }
}

TEST_F(Services, DialogWithoutAWindowAnswersNoInALaterFrame) {
  DesktopServices s(scene);
  scene.Services().services = &s;
  int answered = 0;
  // Starts as Yes so that the No checked below can only have come from the callback.
  DialogAnswer got = DialogAnswer::Yes;
  DialogRequest req;
  req.title = "レビュー";
  req.message = "評価してください";
  s.ShowDialog(req, [&](DialogAnswer a) {
    ++answered;
    got = a;
  });
  // The callback must not run inside ShowDialog, so callers can finish their own work before the
  // answer arrives.
  EXPECT_EQ(answered, 0);
  scene.Step();
  EXPECT_EQ(answered, 1);
  EXPECT_EQ(got, DialogAnswer::No);
  // A further frame shows that the answer is not given again.
  scene.Step();
  EXPECT_EQ(answered, 1);
  auto ev = scene.GetTrace().Events("native_dialog");
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0]["answer"], "no");
}

TEST_F(Services, NotificationsAreKeptAndTraced) {
  DesktopServices s(scene);
  s.ScheduleNotification(3 * 86400, "謎解き", "続きが待っています");
  s.ScheduleNotification(7 * 86400, "謎解き", "事件はまだ終わっていません");
  ASSERT_EQ(s.Notifications().size(), 2u);
  EXPECT_EQ(s.Notifications()[1].delaySeconds, 7 * 86400);
  s.CancelNotifications();
  EXPECT_TRUE(s.Notifications().empty());
  // Cancelling empties the list but not the trace, which still holds both schedulings.
  EXPECT_EQ(scene.GetTrace().Events("notify").size(), 2u);
  EXPECT_EQ(scene.GetTrace().Events("notify_cancel").size(), 1u);
  s.Haptic();  // no device here: nothing but the trace
  EXPECT_EQ(scene.GetTrace().Events("haptic").size(), 1u);
}

TEST(SilentAudio, KeepsTheBooksWithoutADevice) {
  MixerAudio a(false);
  EXPECT_FALSE(a.HasDevice());
  a.PlayMusic("", true);  // a missing asset plays nothing
  EXPECT_EQ(a.MusicStarts(), 0);
  a.PlayMusic("bgm/top.ogg", true);
  EXPECT_EQ(a.Music(), "bgm/top.ogg");
  a.PauseMusic();
  EXPECT_TRUE(a.MusicPaused());
  a.ResumeMusic();
  EXPECT_FALSE(a.MusicPaused());
  int loop = a.PlayEffect("se/rain.ogg", true);
  int once = a.PlayEffect("se/kettei.ogg", false);
  EXPECT_NE(loop, once);
  EXPECT_EQ(a.PlayingEffects().size(), 2u);
  a.StopEffect(loop);
  a.StopEffect(loop);  // twice is harmless
  EXPECT_EQ(a.PlayingEffects(), std::vector<std::string>{"se/kettei.ogg"});
  for (int i = 0; i < 100; ++i) a.PlayEffect("se/btn_click.ogg", false);
  // The two effects above and the hundred clicks make 102; starts are counted even for one-shots
  // that have since been dropped from the playing list.
  EXPECT_EQ(a.EffectStarts(), 102);
  EXPECT_LE(a.PlayingEffects().size(), 17u);  // one-shots are not kept for ever
  a.StopMusic();
  EXPECT_EQ(a.Music(), "");
}

// A 440 Hz tone of `samples` samples at 22 kHz, mono, as a WAV file (the game's own sounds are
// written so).
std::string ToneWav(const std::string& name, int samples) {
  fs::path dir = fs::path(NZ_BINARY_DIR) / "sdl_audio";
  fs::create_directories(dir);
  std::string wav = (dir / name).string();
  const int rate = 22050;
  std::ofstream out(wav, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out << "RIFF";
  u32(36 + samples * 2);
  out << "WAVEfmt ";
  u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
  out << "data";
  u32(samples * 2);
  for (int i = 0; i < samples; ++i)
    u16(uint16_t(int16_t(8000 * std::sin(i * 2 * M_PI * 440 / rate))));
  return wav;
}

// Context switches of the mixer's sound thread so far (-1: no such thread).
long SoundThreadSwitches() {
  for (auto& e : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(e.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind("SDLAudio", 0) != 0) continue;
    std::ifstream st(e.path() / "status");
    long total = 0;
    for (std::string line; std::getline(st, line);)
      if (line.find("ctxt_switches:") != std::string::npos)
        total += std::atol(line.c_str() + line.find(':') + 1);
    return total;
  }
  return -1;
}

// Waits (a generous bound) until every effect has ended by itself.
bool EffectsEnd(MixerAudio& a) {
  for (int i = 0; i < 400 && !a.PlayingEffects().empty(); ++i) SDL_Delay(10);
  return a.PlayingEffects().empty();
}

TEST(MixerAudio, KeepsEffectsAtTheirOwnSizeAndOnlyUpToTheKeep) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  MixerAudio a(true);
  if (!a.HasDevice()) GTEST_SKIP() << "no dummy audio driver in this SDL";
  const int samples = 11025;  // half a second: 22,050 bytes as the file holds it
  std::string first = ToneWav("keep0.wav", samples);
  a.PlayEffect(first, false);
  EXPECT_EQ(a.EffectBytes(), size_t(samples) * 2);  // not widened to another rate or stereo
  a.PlayEffect(first, false);                       // played again: decoded once
  EXPECT_EQ(a.KeptEffects(), 1u);
  // Forty different effects, one after another, as a whole play of screens asks for them.
  const size_t perEffect = size_t(samples) * 2;
  for (int i = 1; i <= 40; ++i) {
    a.PlayEffect(ToneWav("keep" + std::to_string(i) + ".wav", samples), false);
    EXPECT_LE(a.EffectBytes(), MixerAudio::kEffectKeepBytes + 16 * perEffect) << i;
  }
  ASSERT_TRUE(EffectsEnd(a));
  a.PlayEffect(ToneWav("keep41.wav", samples), false);
  EXPECT_LE(a.EffectBytes(), MixerAudio::kEffectKeepBytes + perEffect);
  EXPECT_LT(a.KeptEffects(), 41u);
  // The latest stay; the first, long unheard, was let go and is read again when asked for.
  size_t kept = a.KeptEffects();
  a.PlayEffect(ToneWav("keep40.wav", samples), false);
  EXPECT_EQ(a.KeptEffects(), kept);
}

TEST(MixerAudio, TheSoundThreadSleepsWhileNothingSounds) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  MixerAudio a(true);
  if (!a.HasDevice()) GTEST_SKIP() << "no dummy audio driver in this SDL";
  for (int i = 0; i < 200 && SoundThreadSwitches() < 0; ++i) SDL_Delay(10);  // names itself
  ASSERT_GE(SoundThreadSwitches(), 0);
  std::string click = ToneWav("click.wav", 2205), song = ToneWav("song.wav", 22050);
  a.PlayEffect(click, false);
  a.Settle();
  EXPECT_FALSE(a.Resting());  // still sounding
  ASSERT_TRUE(EffectsEnd(a));
  a.Settle();
  EXPECT_TRUE(a.Resting());
  SDL_Delay(50);  // the thread reaches the held lock
  long before = SoundThreadSwitches();
  SDL_Delay(400);  // about nine buffers' time
  EXPECT_EQ(SoundThreadSwitches(), before);
  // Music wakes it; paused (the app in the background) it rests again, and comes back.
  a.PlayMusic(song, true);
  EXPECT_FALSE(a.Resting());
  a.Settle();
  EXPECT_FALSE(a.Resting());
  a.PauseAll();
  a.Settle();
  EXPECT_TRUE(a.Resting());
  a.ResumeAll();
  EXPECT_FALSE(a.Resting());
  before = SoundThreadSwitches();
  SDL_Delay(400);
  EXPECT_GT(SoundThreadSwitches(), before);  // playing again
  a.Settle();
  EXPECT_FALSE(a.Resting());
  a.StopMusic();
  a.Settle();
  EXPECT_TRUE(a.Resting());  // and the device closes from rest without waiting for ever
}

TEST(MixerAudio, PlaysThroughTheDummyDevice) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::string wav = ToneWav("tone.wav", 22050 / 10);
  MixerAudio a(true);
  if (!a.HasDevice()) GTEST_SKIP() << "no dummy audio driver in this SDL";
  int h = a.PlayEffect(wav, true);
  EXPECT_GE(h, 0);
  EXPECT_EQ(a.PlayingEffects().size(), 1u);
  a.StopEffect(h);
  EXPECT_TRUE(a.PlayingEffects().empty());
  a.PlayMusic(wav, true);
  EXPECT_EQ(a.Music(), wav);
  a.PauseAll();
  a.ResumeAll();
  a.StopMusic();
}

}  // namespace
}  // namespace nz::sdl
