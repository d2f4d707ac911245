#pragma once
// The SDL2 platform: drawing the scene (in a window, or offscreen for headless screenshots),
// Japanese text, sound through SDL2_mixer and the desktop's OS services.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform.h"
#include "engine/resources.h"
#include "engine/scene.h"

namespace nz::sdl {

struct GraphicsOptions {
  bool window = false;            // false: offscreen surface, no display needed
  std::string renderer = "auto";  // "auto", "software" or "opengl" (a setting or --renderer)
  std::string fontFile;           // "" finds a Japanese font from the system's packages
  bool fullscreen = false;
  // Offscreen only: the size of the surface drawn on (0: the canvas, 750 x 1334). Another size
  // letterboxes the canvas in it the way a window of that size would.
  int outputWidth = 0, outputHeight = 0;
  // Offscreen only: redraw just what changed since the last frame, as a software window does
  // (a window with the OpenGL renderer always draws its frames whole).
  bool partialRedraw = false;
};

// What the last Draw cost (for benchmarks and tests).
struct DrawStats {
  int images = 0;  // quads of images, slices and fills
  int glyphs = 0;
  int meshes = 0;
  int skipped = 0;         // graphics left out: hidden by alpha or outside every clip
  int glyphsRendered = 0;  // glyphs rasterised by the font this frame (cache misses)
  // The output pixels drawn again (empty when the frame equals the last one shown).
  int redrawX = 0, redrawY = 0, redrawW = 0, redrawH = 0;
};

class Graphics : public IGraphicsDevice, public ITextLayout {
 public:
  // nullptr with *error set when SDL, the window or the font cannot be had.
  static std::unique_ptr<Graphics> Create(const GraphicsOptions& options, std::string* error);
  ~Graphics() override = default;

  // Draws the scene's node tree (and presents it in a window).
  virtual void Draw(Scene& scene) = 0;
  // Writes the last frame drawn as a 750 x 1334 PNG.
  virtual bool SavePNG(const std::string& file) = 0;
  // Window only: turns SDL events into the scene's input, pause and quit. Returns false once the
  // window has been closed.
  virtual bool PumpEvents(Scene& scene) = 0;
  // Window only: waits for the next frame (vsync or a 60 Hz timer). With the scene quiet for
  // quietSeconds (Scene::QuietFor), frames may be left out while nothing comes from the display;
  // a tap or key ends the wait at the next frame's time. Returns the seconds left out.
  virtual double WaitFrame(double quietSeconds = 0) = 0;
  // Window only: shows what Draw drew at once, without waiting (the last frame of a timed run).
  virtual void Present() = 0;

  // ---- additions for tests, tools and the app
  // The last frame as 0xAARRGGBB pixels: the canvas (750 x 1334), or the whole output with its
  // letterbox bars.
  virtual bool ReadPixels(std::vector<uint32_t>& argb, int& width, int& height,
                          bool wholeOutput = false) = 0;
  // "software" or "opengl": the renderer picked.
  virtual std::string RendererName() const = 0;
  // The font file text is drawn with.
  virtual const std::string& FontFile() const = 0;
  virtual const DrawStats& LastDrawStats() const = 0;
  // Bytes of decoded pictures held now (pictures are decoded when first drawn and let go when
  // their screens have been left a while).
  virtual size_t PictureBytes() const = 0;
  // Bytes of the copies of still pictures kept stretched at the size they are drawn.
  virtual size_t CopyBytes() const = 0;
  // Window only: the app is in the background (focus lost or minimised) as far as PumpEvents has
  // told the scene; a run that ends then need not send the pause again.
  virtual bool AppPaused() const = 0;
  // Makes this the scene's graphics device and text layout, so sprites load as textures.
  void Attach(Scene& scene) {
    scene.GetResources().SetGraphicsDevice(this);
    scene.Services().textLayout = this;
  }
};

// The Japanese font found on this machine ("" when none), looking at the usual Debian packages.
std::string FindJapaneseFont();

// The platform's demo: a background, a character, a message window with a wrapping Japanese
// paragraph, a nine-slice button and a scroll view of clipped backlog lines. Its pictures are
// drawn by code, so it needs no assets. Built under a node "Demo" of the scene's root.
Node* BuildDemoScene(Scene& scene);

// Music and effects through SDL2_mixer; silent (still counting requests) without a device.
std::unique_ptr<IAudio> CreateAudio();
// Open URL, message-box dialogs, clipboard share with a toast, reachability. Needs a window for
// dialogs (falls back to "no").
std::unique_ptr<IServices> CreateServices(Scene& scene);

}  // namespace nz::sdl
