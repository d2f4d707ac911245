#pragma once
// The SDL graphics device's insides, shared by its drawing (graphics.cpp: the walk over the tree;
// graphics_replay.cpp: what of a frame reaches the output; graphics_memory.cpp: the pictures'
// textures and kept copies) and its window, events and frame pacing (window.cpp).
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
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
  bool DecodeNow(Texture& texture) override;
  // ITextLayout
  float Height(const Text& text, float width) override;
  Vec2 EndOfText(const Text& text, float width) override;
  // Graphics
  void Draw(Scene& scene) override;
  bool SavePNG(const std::string& file) override;
  bool PumpEvents(Scene& scene) override;
  double WaitFrame(double quietSeconds) override;
  void Present() override;
  bool ReadPixels(std::vector<uint32_t>& argb, int& width, int& height, bool wholeOutput) override;
  std::string RendererName() const override { return _rendererName; }
  const std::string& FontFile() const override { return _fonts->File(); }
  const DrawStats& LastDrawStats() const override { return _stats; }
  size_t PictureBytes() const override { return _pictureBytes; }
  size_t CopyBytes() const override;
  bool AppPaused() const override { return _paused; }
  // GraphicsHooks
  SDL_Window* Window() const override { return _window; }
  void ShowToast(const std::string& text, double untilTime) override {
    _toast = text;
    _toastUntil = untilTime;
  }

  void ModalDialogClosed() override {
    _ignoreFocus = true;
    _pumpNext = true;
  }
  // Offscreen only: the pixels drawn, for a platform that shows them itself (the browser page).
  SDL_Surface* OffscreenSurface() const { return _surface; }
  // A face for characters the text font lacks (FontSet::AddFallback).
  bool AddFallbackFont(const std::string& file, std::string* error) {
    return _fonts && _fonts->AddFallback(file, error);
  }
  // Whether text can show the character (the font or a fallback has its glyph).
  bool Draws(char32_t cp) {
    TTF_Font* f = _fonts ? _fonts->Get(32, false, 0, cp) : nullptr;
    return f && TTF_GlyphIsProvided32(f, cp);
  }

  void Forget(SdlTexture* t) {
    _textures.erase(t);
    Unload(t, false);
    t->owner = nullptr;
  }

  // One call to the renderer, recorded while the tree is walked, so that a frame equal to the
  // last one costs nothing and a changed one redraws only where it differs.
  struct DrawOp {
    enum Kind : uint8_t { Fill, Copy, Geometry } kind = Fill;
    uint8_t blend = SDL_BLENDMODE_BLEND, scale = SDL_ScaleModeLinear, flip = 0;
    uint8_t r = 255, g = 255, b = 255, a = 255;
    bool cacheable = false;  // a still picture that may be kept stretched at its drawn size
    bool fromCopy = false;   // tex is pic's copy stretched to dst: drawn whole
    SDL_Texture* tex = nullptr;
    SdlTexture* pic = nullptr;  // the picture from a file tex stands for (its copies are kept by it)
    SDL_Rect src{0, 0, 0, 0}, dst{0, 0, 0, 0}, clip{0, 0, 0, 0};
    float x = 0, y = 0;  // where dst's corner falls before rounding: a drifting picture moves it
    uint32_t firstVertex = 0, vertices = 0, firstIndex = 0, indices = 0;
  };

 private:
  struct Layout {
    std::string text, whole;
    int fontSize;
    float lineSpacing, width;
    bool richText, bold, wrap;
    std::vector<StyledChar> chars;
    std::vector<std::string> rubies;  // readings of the ruby groups, by group index
    LaidOutText laid;
    uint64_t usedFrame = 0;
    // The glyphs as last drawn and what they were drawn for: a line standing still on the
    // screen gives the same draw list, frame after frame.
    struct DrawnFor {
      Rect r;
      Affine m;
      Color color, outline;
      float alpha, scale, ox, oy;
      int align;
      SDL_Rect clip;
    } drawnFor{};
    bool drawnValid = false;
    int drawnGlyphs = 0;
    std::vector<DrawOp> drawn;
  };
  struct TextStyle {
    std::string_view text;
    std::string_view whole;  // what text grows into while it is typed out ("" none)
    int fontSize = 28;
    float lineSpacing = 1;
    bool richText = true, bold = false, wrap = true;
    Text::Align align = Text::Align::UpperLeft;
    Color color, outline{0, 0, 0, 0};
  };

  // What of a text decides where its glyphs go: a measure and the drawing lay it out alike.
  static TextStyle LayoutStyle(const Text& text);
  Layout& LayoutFor(const void* key, const TextStyle& st, float width);
  SDL_Texture* EnsureTexture(Sprite* s);
  void UpdateView();
  SDL_Rect PixelBox(const Affine& m, const Rect& r) const;
  bool Visible(const SDL_Rect& r) const;
  void SetClip(const SDL_Rect& r);
  // parentRect: the parent's own rectangle (ignored for the root).
  void DrawNode(Node* n, const Affine& parent, const Rect& parentRect, float groupAlpha,
                bool isRoot);
  void DrawImage(const Image& img, const Node& n, Rect r, const Affine& m, float alpha);
  void DrawTextBlock(const void* key, const TextStyle& st, const Rect& r, const Affine& m,
                     float alpha);
  void DrawMesh(const Mesh& mesh, const Affine& m, float alpha);
  void DrawToast(Scene& scene);
  // A textured (or, with tex null, plain) quad: local rectangle r through m, source rectangle
  // src of the texture. Axis-aligned quads are blitted, others drawn as two triangles.
  bool Quad(SDL_Texture* tex, const SDL_Rect& src, int texW, int texH, const Rect& r,
            const Affine& m, Color c, bool opaque = false, bool stretchPiece = false,
            bool still = false, SdlTexture* pic = nullptr);
  // The texture a copy of a file's picture is drawn from: its kept stretched copy when there is
  // one, else its own pixels (decoded again if they were let go). False: it cannot be read.
  bool DrawnFrom(DrawOp& op, SdlTexture* pic);
  Vec2 ToPixel(Vec2 canvas) const {
    return {_ox + (canvas.x + kCanvasWidth / 2) * _scale,
            _oy + (kCanvasHeight / 2 - canvas.y) * _scale};
  }
  Vec2 ToScreen(float px, float py) const {  // output pixels to screen (touch) coordinates
    return {(px - _ox) / _scale, kCanvasHeight - (py - _oy) / _scale};
  }
  Vec2 WindowToScreen(float wx, float wy) const;
  void SetPaused(Scene& scene, bool paused);
  // Nothing can have come from the display since SDL last looked (PumpEvents may skip asking).
  bool DisplayQuiet();
  // Drops a picture's pixels; it is decoded again from its file when next drawn. Its stretched
  // copies stay unless the picture itself is going.
  void Unload(SdlTexture* t, bool keepCopies = true);
  bool Decode(SdlTexture* t);
  // A decoded picture's texture, and whether every pixel of it is opaque.
  SDL_Texture* TextureOf(SDL_Surface* s, bool* opaque);
  // Stretched copies not drawn this frame are let go: at once when their picture has left the
  // screen (but for a small keep), else a few frames later.
  // Returns the bytes of the copies it let go.
  size_t TrimCopies();
  // Pictures not drawn this frame are let go, oldest first, past a small budget.
  void TrimPictures();
  // The recorded frame: what differs from the last one, drawn there.
  bool SameOp(const DrawOp& a, const std::vector<SDL_Vertex>& av, const std::vector<int>& ai,
              const DrawOp& b, const std::vector<SDL_Vertex>& bv,
              const std::vector<int>& bi) const;
  SDL_Rect Damage(bool* nothing);
  void Replay(const SDL_Rect& area, bool whole);
  void Issue(const DrawOp& op);
  // A scaled copy mostly out of sight, drawn from just the source pixels that land in sight
  // (by way of _sight). False: it is drawn the ordinary way.
  bool CopyInSight(SDL_Texture* tex, const SDL_Rect& src, const DrawOp& op);
  // A large picture stretched anew this frame, by way of _scratch. False: drawn SDL's way.
  bool StretchThrough(SDL_Texture* tex, const SDL_Rect& src, const DrawOp& op);
  SDL_Texture* Stretched(const DrawOp& op);
  SDL_Texture* MakeStretch(const DrawOp& op);
  bool StretchKept(const DrawOp& op) const;
  void Record(DrawOp op, const SDL_Rect& box);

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
  // The display's connection, when it is one we can wait on (X11): a frame with nothing from
  // the display asks SDL for no events, and the wait for the next frame watches it instead.
  void* _display = nullptr;  // the X11 Display
  int _displayFd = -1;
  // F11. With no window manager to take SDL's request the window is made to cover the screen
  // (and given back its place) by the game itself; _windowed is where it stood.
  void ToggleFullScreen(Scene& scene);
  void SetFullScreen(bool on);
  static SDL_Rect DefaultWindowRect();  // where a window opens: the canvas's shape, centred
  bool WindowManagerRuns() const;
  bool _selfFull = false;
  SDL_Rect _windowed{0, 0, 0, 0};
  bool _pumpNext = true;  // something (a signal, our own call to the display) may have events
  int _quietFrames = 0;   // frames since SDL last looked
  int _silentPumps = 0;   // times in a row SDL was asked and had nothing
  int _signalFd = -1;     // readable when a quit signal came (WatchQuitSignals)
  // Frames that took long, written where NZ_FRAME_LOG says (for the window benchmark).
  void NoteFrameWork();
  std::chrono::steady_clock::time_point _workFrom{};
  FILE* _frameLog = nullptr;
  bool _frameLogTried = false;
  double _memoryNoted = -1;

  // This frame's draw list and the last one shown, with their triangles.
  std::vector<DrawOp> _ops, _shownOps;
  std::vector<SDL_Vertex> _verts, _shownVerts;
  std::vector<int> _idx, _shownIdx;
  bool _wholeNext = true;    // the next frame is drawn whole (first, resized, exposed, a texture gone)
  bool _partial = false;     // this output keeps its pixels between frames: redraw only changes
  SDL_Rect _presentArea{0, 0, 0, 0}, _replayClip{0, 0, 0, 0};
  bool _presentWhole = true;
  // Still pictures kept at the size they are drawn, by texture, source and drawn size.
  struct StretchKey {
    const void* tex;  // the picture (or, for one made by code, its texture)
    int sx, sy, sw, sh, dw, dh, scale;
    bool operator==(const StretchKey&) const = default;
  };
  struct StretchHash {
    size_t operator()(const StretchKey& k) const {
      size_t h = std::hash<const void*>()(k.tex);
      for (int v : {k.sx, k.sy, k.sw, k.sh, k.dw, k.dh, k.scale}) h = h * 1000003u ^ size_t(v);
      return h;
    }
  };
  static StretchKey KeyOf(const DrawOp& op) {
    return {op.pic ? static_cast<const void*>(op.pic) : op.tex, op.src.x, op.src.y, op.src.w,
            op.src.h, op.dst.w, op.dst.h, op.scale};
  }
  struct Stretch {
    SDL_Texture* tex = nullptr;  // null: seen once, not made yet
    uint64_t usedFrame = 0;
    float x = 0, y = 0;  // where it was last drawn, before rounding
    bool many = false;   // drawn at more than one place in a frame
  };
  std::unordered_map<StretchKey, Stretch, StretchHash> _stretched;
  size_t _pictureBytes = 0;
  // Where the visible part of a picture zoomed far beyond the output is stretched before it is
  // copied out (kept while pictures are zoomed, let go a few frames after).
  struct Sight {
    SDL_Texture* tex = nullptr;
    int w = 0, h = 0;
    Uint32 format = 0;
    uint64_t usedFrame = 0;
  } _sight, _scratch;  // _scratch: a picture in a tween, stretched before it is blended
};

}  // namespace nz::sdl
