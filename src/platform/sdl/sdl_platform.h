#pragma once
// The SDL2 platform: drawing the scene (in a window, or offscreen for headless screenshots),
// Japanese text, sound through SDL2_mixer and the desktop's OS services.
#include <memory>
#include <string>

#include "engine/platform.h"
#include "engine/resources.h"
#include "engine/scene.h"

namespace nz::sdl {

struct GraphicsOptions {
  bool window = false;          // false: offscreen surface, no display needed
  std::string renderer = "auto";  // "auto", "software" or "opengl" (a setting or --renderer)
  std::string fontFile;         // "" finds a Japanese font from the system's packages
  bool fullscreen = false;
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
  // Window only: waits for the next frame (vsync or a 60 Hz timer).
  virtual void WaitFrame() = 0;
};

// Music and effects through SDL2_mixer; silent (still counting requests) without a device.
std::unique_ptr<IAudio> CreateAudio();
// Open URL, message-box dialogs, clipboard share with a toast, reachability. Needs a window for
// dialogs (falls back to "no").
std::unique_ptr<IServices> CreateServices(Scene& scene);

}  // namespace nz::sdl
