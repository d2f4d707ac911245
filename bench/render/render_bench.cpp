// What drawing costs: CPU per frame of the demo scene and of a typical story frame with the
// software renderer, beside a bare SDL loop drawing the same textures; typing a line out; the
// start-up to the first presented frame; and the CPU used while nothing changes.
//
//   bench_render [--frames N] [--idle-seconds S]
// Runs offscreen (no display needed); the window figures use $DISPLAY when there is one (run it
// under xvfb-run to see them on X11), else SDL's dummy video driver.
#include <SDL.h>
#include <SDL_ttf.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "engine/node.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "platform/sdl/audio.h"
#include "platform/sdl/sdl_internal.h"
#include "platform/sdl/sdl_platform.h"

using namespace nz;
using namespace nz::sdl;

namespace {

// Times drawing by reading CPU and wall clocks around single frames and reducing the samples to a
// median, a 99th percentile and a mean. The main function goes through its stages in order:
// offscreen frames of the demo scene and of a story frame, the same story pictures and glyphs
// drawn by plain SDL calls, a line typed out, the start of a window, an idle loop, and drawing in
// a window with two renderers. Thread time is used where only the drawing thread counts and
// process time where helper threads count too. The program also runs itself as a child to time a
// start from a fresh process.
double ThreadCpuMs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
// User and system time summed over all threads of the process.
double ProcessCpuMs() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}
// On Linux the steady clock is the same for all processes, so a child's reading can be subtracted
// from its parent's.
double WallMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}
// Linux gives ru_maxrss in KB, hence the division. It is a high-water mark, so a later figure
// includes the peaks of all earlier stages.
long PeakRssMb() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024;
}

struct Figures {
  double median, p99, mean;
};
// Takes its own copy to sort, so the caller's order is kept; there must be at least one value. Of
// 600 values the median is v[300], the upper of the two middle ones, and p99 is v[594].
Figures Summarise(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  double sum = 0;
  for (double x : v) sum += x;
  return {v[v.size() / 2], v[std::min(v.size() - 1, size_t(v.size() * 0.99))], sum / v.size()};
}
void Print(const char* what, const Figures& f) {
  std::printf("  %-52s median %6.3f ms   p99 %6.3f ms   mean %6.3f ms\n", what, f.median, f.p99,
              f.mean);
}

// A picture of noise-free gradients, w x h.
std::unique_ptr<Sprite> Picture(int w, int h, uint32_t tint, bool translucent) {
  std::vector<uint32_t> px(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // A checkerboard of two alphas, so that a translucent picture has to be blended; 0xFF
      // throughout makes it opaque.
      uint32_t a = translucent ? (x + y) % 2 ? 0xE0 : 0xFF : 0xFF;
      // Red grows from top to bottom and green from left to right, from about a quarter of the
      // tint to nearly all of it: a tint of 0x80 gives 128 * 64 / 255 = 32 in the first row.
      uint32_t r = ((tint >> 16) & 255) * (64 + 191 * y / h) / 255;
      uint32_t g = ((tint >> 8) & 255) * (64 + 191 * x / w) / 255;
      uint32_t b = (tint & 255);
      px[size_t(y) * w + x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  auto s = std::make_unique<Sprite>();
  s->width = w;
  s->height = h;
  s->texture = TextureFromPixels(w, h, px.data());
  return s;
}

// One story frame: background, character, ~30 UI pictures and 100 characters of text.
struct StoryFrame {
  // Owns the pictures. The entries of placed and the Image components hold plain pointers to them,
  // which stay valid when this vector grows, but the StoryFrame has to live as long as its nodes
  // are drawn.
  std::vector<std::unique_ptr<Sprite>> sprites;
  struct Placed {
    Sprite* sprite;
    Rect canvas;  // origin at the canvas centre, y up
  };
  std::vector<Placed> placed;
  std::string text;
  Rect textRect{-330, -600, 660, 300};
  int fontSize = 30;

  StoryFrame() {
    sprites.push_back(Picture(750, 1334, 0x8090C0, false));
    placed.push_back({sprites.back().get(), {-375, -667, 750, 1334}});
    sprites.push_back(Picture(400, 800, 0xF0C0A0, true));
    placed.push_back({sprites.back().get(), {-200, -500, 400, 800}});
    for (int i = 0; i < 30; ++i) {
      // Sizes vary but are the same on every run: i = 7 gives 59 x 91, placed in the second column
      // of the second row at (-240, 290).
      int w = 40 + (i * 37) % 120, h = 40 + (i * 53) % 80;
      sprites.push_back(Picture(w, h, 0x305080 + i * 0x050403, true));
      float x = -360 + (i % 6) * 120, y = 200 + (i / 6) * 90;
      placed.push_back({sprites.back().get(), {x, y, float(w), float(h)}});
    }
    const char* line =
        "「この時計、三時十五分で止まっているわね。」葵はそう言って、雨に濡れた窓の外を見つめた。"
        "屋敷の誰かが、嘘をついている。鍵を持っていたのは執事だけ。それなのに、旦那様の書斎の"
        "時計は止まり、窓は内側から閉じられていた。犯人はどうやって出たのだろう。";
    text = line;
  }

  Node* Build(Scene& scene) {
    Node* root = scene.Root()->CreateChild("Frame");
    root->SetAnchors({0, 0}, {1, 1});
    root->SetSizeDelta({0, 0});
    int k = 0;
    for (auto& p : placed) {
      Node* n = root->CreateChild("Pic" + std::to_string(k++));
      // The pivot goes to the lower left corner because that is the corner the canvas rect's x and
      // y name.
      n->SetPivot({0, 0});
      n->SetAnchoredPosition({p.canvas.x, p.canvas.y});
      n->SetSizeDelta({p.canvas.w, p.canvas.h});
      n->AddComponent<Image>()->sprite = p.sprite;
    }
    Node* t = root->CreateChild("Message");
    t->SetPivot({0, 0});
    t->SetAnchoredPosition({textRect.x, textRect.y});
    t->SetSizeDelta({textRect.w, textRect.h});
    auto* txt = t->AddComponent<Text>();
    txt->text = text;
    txt->fontSize = fontSize;
    return root;
  }
};

// The same frame drawn by plain SDL calls: the floor any scene-graph renderer stands on.
struct BareFrame {
  // Borrowed: it must outlive this object, whose destructor frees textures made with it.
  SDL_Renderer* r;
  std::vector<std::pair<SDL_Texture*, SDL_Rect>> quads;
  SDL_Texture* atlas = nullptr;
  std::vector<std::pair<SDL_Rect, SDL_Rect>> glyphs;  // src in atlas, dst

  BareFrame(SDL_Renderer* renderer, StoryFrame& f, const std::string& fontFile) : r(renderer) {
    for (auto& p : f.placed) {
      // An SDL texture belongs to one renderer, so the pictures are uploaded again from their
      // surfaces for this one.
      auto* st = static_cast<SdlTexture*>(p.sprite->texture.get());
      SDL_Texture* t = SDL_CreateTextureFromSurface(r, st->pixels);
      // As any careful SDL program would: the opaque background is copied, not blended.
      SDL_SetTextureBlendMode(t,
                              SurfaceOpaque(st->pixels) ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
      // From a centred origin with y up to a top left origin with y down, by half of 750 x 1334.
      // The character at (-200, -500), 400 x 800, lands at x = 175 and y = 667 + 500 - 800 = 367.
      SDL_Rect dst{int(p.canvas.x + 375), int(667 - p.canvas.y - p.canvas.h), int(p.canvas.w),
                   int(p.canvas.h)};
      quads.push_back({t, dst});
    }
    TTF_Font* font = TTF_OpenFontIndex(fontFile.c_str(), f.fontSize, 0);
    atlas = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 1024, 1024);
    SDL_SetTextureBlendMode(atlas, SDL_BLENDMODE_BLEND);
    // A new static texture has undefined contents, so it is cleared first; 4096 is the pitch of
    // 1024 pixels of 4 bytes.
    std::vector<uint32_t> clear(1024 * 1024, 0);
    SDL_UpdateTexture(atlas, nullptr, clear.data(), 4096);
    int ax = 0, ay = 0, x = 0, line = 0;
    size_t i = 0;
    while (i < f.text.size()) {
      unsigned char c = f.text[i];
      // The lead byte gives the length of the UTF-8 character: 0xE3, which starts kana, shifted
      // right by 4 is 14, so 3 bytes.
      int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
      std::string ch = f.text.substr(i, len);
      i += len;
      SDL_Surface* s = TTF_RenderUTF8_Blended(font, ch.c_str(), {255, 255, 255, 255});
      // The index has already moved on, so a character that can't be rendered is dropped without
      // stalling the loop.
      if (!s) continue;
      SDL_Surface* a = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
      // Glyphs fill the atlas in rows, with a spare pixel between them. A repeated character gets
      // a cell of its own, as nothing is looked up here.
      if (ax + a->w > 1024) ax = 0, ay += a->h + 1;
      SDL_Rect src{ax, ay, a->w, a->h};
      SDL_UpdateTexture(atlas, &src, a->pixels, a->pitch);
      ax += a->w + 1;
      // Wraps by width alone: a glyph that would pass the right edge of the text rect starts the
      // next line.
      if (x + a->w > f.textRect.w) x = 0, ++line;
      glyphs.push_back(
          {src,
           {int(f.textRect.x + 375) + x,
            int(667 - f.textRect.YMax()) + line * TTF_FontLineSkip(font), a->w, a->h}});
      x += a->w;
      SDL_FreeSurface(a);
      SDL_FreeSurface(s);
    }
    TTF_CloseFont(font);
  }
  ~BareFrame() {
    for (auto& q : quads) SDL_DestroyTexture(q.first);
    SDL_DestroyTexture(atlas);
  }
  void Draw() {
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    for (auto& q : quads) SDL_RenderCopy(r, q.first, nullptr, &q.second);
    SDL_SetTextureColorMod(atlas, 255, 255, 255);
    for (auto& g : glyphs) SDL_RenderCopy(r, atlas, &g.first, &g.second);
    // SDL may queue the copies; the flush makes their cost fall inside the timed call.
    SDL_RenderFlush(r);
  }
};

}  // namespace

// Child mode: open the window, build the demo, present one frame, print the monotonic time.
int StartupChild() {
  Scene scene(".");
  std::string err;
  GraphicsOptions o;
  o.window = true;
  auto gfx = Graphics::Create(o, &err);
  if (!gfx) {
    std::printf("error %s\n", err.c_str());
    return 1;
  }
  gfx->Attach(scene);
  BuildDemoScene(scene);
  gfx->PumpEvents(scene);
  scene.Update(1.0 / 60);
  gfx->Draw(scene);
  scene.EndFrame();
  gfx->WaitFrame();  // presents
  // The parent reads this line with sscanf, so the word and the order of the three numbers must
  // match its format, and nothing may be printed to stdout before it.
  std::printf("presented %.3f %.3f %ld\n", WallMs(), ProcessCpuMs(), PeakRssMb());
  return 0;
}

int main(int argc, char** argv) {
  if (argc > 1 && !std::strcmp(argv[1], "--startup-child")) return StartupChild();
  int frames = 600;
  double idleSeconds = 3;
  // Stops one short of the end because each option needs a value after it. A value that is no
  // number makes atoi return 0, which --frames raises to 10.
  for (int i = 1; i + 1 < argc; ++i) {
    if (!std::strcmp(argv[i], "--frames")) frames = std::max(10, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--idle-seconds")) idleSeconds = std::atof(argv[i + 1]);
  }
  std::printf("bench_render: %d frames per figure, CPU time of the drawing thread\n", frames);

  // ---- offscreen, software renderer
  {
    Scene scene(".");
    std::string err;
    GraphicsOptions o;
    auto gfx = Graphics::Create(o, &err);
    if (!gfx) {
      std::fprintf(stderr, "bench_render: %s\n", err.c_str());
      return 1;
    }
    gfx->Attach(scene);
    std::printf("offscreen 750 x 1334, %s renderer, font %s\n", gfx->RendererName().c_str(),
                gfx->FontFile().c_str());

    // Ten untimed draws come first, then each sample is the calling thread's CPU time for one
    // draw.
    auto measure = [&](auto&& drawOnce) {
      std::vector<double> v;
      for (int i = 0; i < 10; ++i) drawOnce();  // warm caches
      for (int i = 0; i < frames; ++i) {
        double c = ThreadCpuMs();
        drawOnce();
        v.push_back(ThreadCpuMs() - c);
      }
      return Summarise(v);
    };

    Node* demo = BuildDemoScene(scene);
    // Timed by hand, because the warm-up draws in measure would hide what the first frame costs.
    double c = ThreadCpuMs();
    gfx->Draw(scene);
    double firstDemo = ThreadCpuMs() - c;
    Figures demoF = measure([&] { gfx->Draw(scene); });
    const DrawStats st = gfx->LastDrawStats();
    demo->SetActive(false);

    StoryFrame story;
    Node* frame = story.Build(scene);
    gfx->Draw(scene);
    Figures storyF = measure([&] { gfx->Draw(scene); });
    const DrawStats st2 = gfx->LastDrawStats();

    // The bare loop on a renderer of its own, over the same pictures and glyphs.
    SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, 750, 1334, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* bareR = SDL_CreateSoftwareRenderer(surf);
    // SDL_ttf counts its inits, so this pair leaves an earlier init in the process standing.
    TTF_Init();
    Figures bareF;
    {
      // In a block of its own so that its textures are freed before the renderer they belong to.
      BareFrame bare(bareR, story, gfx->FontFile());
      bareF = measure([&] { bare.Draw(); });
    }
    TTF_Quit();
    SDL_DestroyRenderer(bareR);
    SDL_FreeSurface(surf);

    std::printf("\nframe cost (software renderer, offscreen)\n");
    std::printf("  demo scene: first frame %.1f ms; %d quads, %d glyphs, %d meshes a frame\n",
                firstDemo, st.images, st.glyphs, st.meshes);
    Print("demo scene", demoF);
    std::printf("  story frame: %d quads, %d glyphs\n", st2.images, st2.glyphs);
    Print("story frame (background, character, 30 UI, text)", storyF);
    Print("bare SDL loop, same textures and glyphs", bareF);
    std::printf("  ratio story / bare (median): %.2f  (target: at most 1.5)\n",
                storyF.median / bareF.median);

    // Typing a 60-character line one character per frame, on the demo scene.
    frame->SetActive(false);
    demo->SetActive(true);
    Text* msg = scene.Find("Demo/MessageWindow/Message")->GetComponent<Text>();
    const std::string line =
        "雨の夜、古い洋館の書斎で、旦那様が倒れているのが見つかった。机の上の懐中時計は三時十五分"
        "を指したまま、ぴたりと止まっていた。";
    // Byte offsets of the character ends (3, 6, 9 for three-byte ones), so that a prefix never
    // cuts a character in two.
    std::vector<size_t> cuts;
    for (size_t i = 0; i < line.size();) {
      unsigned char ch = line[i];
      i += ch < 0x80 ? 1 : (ch >> 5) == 6 ? 2 : (ch >> 4) == 14 ? 3 : 4;
      cuts.push_back(i);
    }
    std::vector<double> cold, warm;
    // Whole passes over the line until the frame count is reached: 62 characters and 600 frames
    // make 10 passes, as 9 * 62 = 558 is still below 600. Only the first pass counts as cold.
    for (int rep = 0; rep * int(cuts.size()) < frames; ++rep) {
      for (size_t cut : cuts) {
        msg->SetText(line.substr(0, cut));
        // Read after SetText, so the sample covers the draw alone.
        double t = ThreadCpuMs();
        gfx->Draw(scene);
        (rep == 0 ? cold : warm).push_back(ThreadCpuMs() - t);
      }
    }
    std::printf("\ntyping a %zu-character line, one character a frame (demo scene)\n", cuts.size());
    Print("first time (each glyph rasterised once)", Summarise(cold));
    Print("again (glyphs cached)", Summarise(warm));
    std::printf("  peak memory so far: %ld MB\n", PeakRssMb());
  }

  // ---- a window: start-up to the first presented frame, then idle
  {
    const char* display = std::getenv("DISPLAY");
    // The last argument 0 keeps a video driver already chosen in the environment.
    if (!display || !*display) setenv("SDL_VIDEODRIVER", "dummy", 0);
    double w0 = WallMs(), c0 = ProcessCpuMs();
    Scene scene(".");
    std::string err;
    GraphicsOptions o;
    o.window = true;
    auto gfx = Graphics::Create(o, &err);
    if (!gfx) {
      // Having no window is not a failure; the run ends here because the remaining figures need
      // one too.
      std::printf("\nno window (%s): start-up and idle figures skipped\n", err.c_str());
      return 0;
    }
    gfx->Attach(scene);
    MixerAudio audio(false);
    scene.Services().audio = &audio;
    BuildDemoScene(scene);
    gfx->PumpEvents(scene);
    scene.Update(1.0 / 60);
    gfx->Draw(scene);
    scene.EndFrame();
    gfx->WaitFrame();  // presents
    double startWall = WallMs() - w0, startCpu = ProcessCpuMs() - c0;
    std::printf("\nwindow (%s video, %s renderer)\n", SDL_GetCurrentVideoDriver(),
                gfx->RendererName().c_str());
    std::printf(
        "  in this process, window to the first presented frame: %.0f ms wall, %.0f ms "
        "CPU\n",
        startWall, startCpu);
    // From a fresh process: exec to the first presented frame (the player's wait).
    std::string cmd = std::string(argv[0]) + " --startup-child 2>/dev/null";
    // Read before popen, so the time includes starting the shell and loading the program.
    double before = WallMs();
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char line[256] = {};
      double at = 0, cpu = 0;
      long rss = 0;
      // An error line from the child or no output at all fails this test, and the figure is then
      // left out.
      bool ok = std::fgets(line, sizeof line, p) &&
                std::sscanf(line, "presented %lf %lf %ld", &at, &cpu, &rss) == 3;
      pclose(p);
      if (ok)
        std::printf(
            "  fresh process, start to the first presented frame: %.0f ms wall, %.0f ms "
            "CPU, %ld MB peak\n",
            at - before, cpu, rss);
    }

    // The app's loop with nothing changing: logic ticks, nothing is drawn.
    int draws = 0, ticks = 0;
    double iw = WallMs(), ic = ProcessCpuMs();
    while (WallMs() - iw < idleSeconds * 1000) {
      gfx->PumpEvents(scene);
      scene.Update(1.0 / 60);
      // Draws only when something has marked the scene dirty, so the loop shows what ticking alone
      // costs.
      if (scene.ConsumeDirty()) {
        gfx->Draw(scene);
        ++draws;
      }
      scene.EndFrame();
      gfx->WaitFrame();
      ++ticks;
    }
    // Process time, so helper threads count as well: 30 ms of CPU over 3,000 ms of wall time is 1
    // %.
    double idleWall = WallMs() - iw, idleCpu = ProcessCpuMs() - ic;
    std::printf(
        "  idle on the demo scene: %.2f %% of a core (%d frames ticked in %.1f s, %d "
        "drawn; target under 1 %%)\n",
        100 * idleCpu / idleWall, ticks, idleWall / 1000, draws);
    std::printf("  peak memory: %ld MB\n", PeakRssMb());
  }

  // ---- presenting in a window: the software renderer against OpenGL (llvmpipe under Xvfb)
  for (const char* renderer : {"software", "opengl"}) {
    Scene scene(".");
    std::string err;
    GraphicsOptions o;
    o.window = true;
    o.renderer = renderer;
    auto gfx = Graphics::Create(o, &err);
    // A renderer that can't be created here is skipped and the other one is still measured.
    if (!gfx) continue;
    gfx->Attach(scene);
    BuildDemoScene(scene);
    int n = std::min(frames, 240);
    std::vector<double> mainThread;
    for (int i = 0; i < 10; ++i) gfx->Draw(scene), gfx->WaitFrame();
    double pc = ProcessCpuMs();
    for (int i = 0; i < n; ++i) {
      double c = ThreadCpuMs();
      gfx->PumpEvents(scene);  // presents the frame drawn last time round
      gfx->Draw(scene);
      mainThread.push_back(ThreadCpuMs() - c);
      gfx->WaitFrame();
    }
    // Covers all threads and the time inside WaitFrame, which the main thread's samples leave out,
    // so the two figures are not parts of one sum.
    double perFrame = (ProcessCpuMs() - pc) / n;
    Figures f = Summarise(mainThread);
    std::printf(
        "  window, demo scene drawn and presented every frame, %s (%s): %.2f ms CPU a "
        "frame, all threads; main thread median %.2f ms\n",
        renderer, gfx->RendererName().c_str(), perFrame, f.median);
  }
  return 0;
}
