#pragma once
// The SDL graphics device's insides, shared by its drawing (graphics.cpp) and its window, events
// and frame pacing (window.cpp).
#include <SDL.h>

#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/node.h"
#include "engine/ui.h"
#include "platform/sdl/font.h"
#include "platform/sdl/sdl_internal.h"
#include "platform/sdl/text_layout.h"

namespace nz::sdl {

class GraphicsImpl final : public Graphics, public GraphicsHooks {
 public:
  explicit GraphicsImpl(const GraphicsOptions& o) : _opts(o) {}
  ~GraphicsImpl() override;
  bool Init(std::string* error);

  // IGraphicsDevice
  std::unique_ptr<Texture> LoadTexture(const std::string& file) override;
  // ITextLayout
  float Height(const Text& text, float width) override;
  // Graphics
  void Draw(Scene& scene) override;
  bool SavePNG(const std::string& file) override;
  bool PumpEvents(Scene& scene) override;
  void WaitFrame() override;
  void Present() override;
  bool ReadPixels(std::vector<uint32_t>& argb, int& width, int& height, bool wholeOutput) override;
  std::string RendererName() const override { return _rendererName; }
  const std::string& FontFile() const override { return _fonts->File(); }
  const DrawStats& LastDrawStats() const override { return _stats; }
  bool AppPaused() const override { return _paused; }
  // GraphicsHooks
  SDL_Window* Window() const override { return _window; }
  void ShowToast(const std::string& text, double untilTime) override {
    _toast = text;
    _toastUntil = untilTime;
  }

  void ModalDialogClosed() override { _ignoreFocus = true; }

  void Forget(SdlTexture* t) {
    _textures.erase(t);
    if (t->tex) SDL_DestroyTexture(t->tex);
    t->tex = nullptr;
    t->owner = nullptr;
  }

 private:
  struct Layout {
    std::string text;
    int fontSize;
    float lineSpacing, width;
    bool richText, bold, wrap;
    std::vector<StyledChar> chars;
    std::vector<std::string> rubies;  // readings of the ruby groups, by group index
    LaidOutText laid;
    uint64_t usedFrame = 0;
  };
  struct TextStyle {
    std::string text;
    int fontSize = 28;
    float lineSpacing = 1;
    bool richText = true, bold = false, wrap = true;
    Text::Align align = Text::Align::UpperLeft;
    Color color, outline{0, 0, 0, 0};
  };

  const Layout& LayoutFor(const void* key, const TextStyle& st, float width);
  SDL_Texture* EnsureTexture(Sprite* s);
  void UpdateView();
  SDL_Rect PixelBox(const Affine& m, const Rect& r) const;
  bool Visible(const SDL_Rect& r) const;
  void SetClip(const SDL_Rect& r);
  void DrawNode(Node* n, const Affine& parent, float groupAlpha, bool isRoot);
  void DrawImage(const Image& img, const Node& n, const Affine& m, float alpha);
  void DrawTextBlock(const void* key, const TextStyle& st, const Rect& r, const Affine& m,
                     float alpha);
  void DrawMesh(const Mesh& mesh, const Affine& m, float alpha);
  void DrawToast(Scene& scene);
  // A textured (or, with tex null, plain) quad: local rectangle r through m, source rectangle
  // src of the texture. Axis-aligned quads are blitted, others drawn as two triangles.
  bool Quad(SDL_Texture* tex, const SDL_Rect& src, int texW, int texH, const Rect& r,
            const Affine& m, Color c, bool opaque = false, bool stretchPiece = false);
  Vec2 ToPixel(Vec2 canvas) const {
    return {_ox + (canvas.x + kCanvasWidth / 2) * _scale,
            _oy + (kCanvasHeight / 2 - canvas.y) * _scale};
  }
  Vec2 ToScreen(float px, float py) const {  // output pixels to screen (touch) coordinates
    return {(px - _ox) / _scale, kCanvasHeight - (py - _oy) / _scale};
  }
  Vec2 WindowToScreen(float wx, float wy) const;
  void SetPaused(Scene& scene, bool paused);

  GraphicsOptions _opts;
  SDL_Window* _window = nullptr;
  SDL_Renderer* _renderer = nullptr;
  SDL_Surface* _surface = nullptr;
  bool _videoInit = false, _ttfInit = false;
  std::string _rendererName;
  std::unique_ptr<FontSet> _fonts;
  std::unique_ptr<GlyphAtlas> _atlas;
  std::unordered_set<SdlTexture*> _textures;
  std::unordered_set<std::string> _failedFiles, _unknownFonts;
  std::unordered_map<const void*, Layout> _layouts;
  DrawStats _stats;
  uint64_t _frame = 0;
  int _outW = 0, _outH = 0;
  float _scale = 1, _ox = 0, _oy = 0;
  SDL_Rect _canvasClip{0, 0, 0, 0}, _clip{0, 0, 0, 0};
  bool _drawn = false, _pendingPresent = false, _paused = false;
  std::chrono::steady_clock::time_point _nextFrame{};
  std::unordered_map<SDL_FingerID, int> _fingers;
  std::string _toast;
  double _toastUntil = 0;
  bool _toastShown = false;
  Scene* _lastScene = nullptr;
  bool _canvasTarget = false;  // drawing a window's screenshot at the canvas's own size
  bool _ignoreFocus = false;   // focus events of the next pump came from our own dialog
};

}  // namespace nz::sdl
