#pragma once
// Pieces the SDL platform's files share with each other (and with its tests); SDL types are fine
// here, since neither the engine nor the game includes this header.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/resources.h"
#include "platform/sdl/sdl_platform.h"

namespace nz::sdl {

class GraphicsImpl;

// A picture on the renderer. Pictures made by code keep their pixels, so whichever renderer draws
// them first can upload them.
struct SdlTexture : Texture {
  SDL_Texture* tex = nullptr;
  SDL_Surface* pixels = nullptr;
  GraphicsImpl* owner = nullptr;  // the renderer tex belongs to
  bool opaque = false;            // every pixel opaque: copied without blending when not faded
  std::string file;               // decoded from here when first drawn, and again after a release
  uint64_t usedFrame = 0;         // the last frame its own pixels were drawn from
  uint64_t copyFrame = 0;         // the last frame a kept stretched copy stood in for it
  ~SdlTexture() override;
};

// True when no pixel of the surface is see-through.
bool SurfaceOpaque(SDL_Surface* s);

// A picture from 0xAARRGGBB pixels (row 0 at the top), drawn by whatever renderer meets it.
std::unique_ptr<SdlTexture> TextureFromPixels(int width, int height, const uint32_t* argb);

// A pipe that becomes readable when SIGINT or SIGTERM arrives, whichever thread takes it (SDL's
// own handler still runs first): a wait on it needs no timeout to notice a quit. -1: none.
int WatchQuitSignals();

// What the OS services need of the graphics: the window (for dialogs) and the toast.
class GraphicsHooks {
 public:
  virtual ~GraphicsHooks() = default;
  virtual SDL_Window* Window() const = 0;
  // A short message over the game until the given game time.
  virtual void ShowToast(const std::string& text, double untilTime) = 0;
  // Our own message box took the focus and gave it back: the focus events it caused are not the
  // player leaving the game.
  virtual void ModalDialogClosed() = 0;
};

}  // namespace nz::sdl
