#pragma once
// The Japanese font at every pixel size the game asks for, glyph advances, and an atlas of
// rasterised glyphs per renderer, so text typed out a character a frame rasterises one glyph.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace nz::sdl {

class FontSet {
 public:
  FontSet() = default;
  ~FontSet();
  FontSet(const FontSet&) = delete;
  FontSet& operator=(const FontSet&) = delete;

  // Opens the font file (a .ttc picks its Japanese face). A bold sibling file
  // (…-Regular → …-Bold) is used for bold when present, else the face is emboldened.
  bool Open(const std::string& file, std::string* error);
  const std::string& File() const { return _file; }

  // The font at a pixel size; outline > 0 gives its outline of that many pixels. The face is
  // shared: what is returned holds that size only until the next call.
  TTF_Font* Get(int px, bool bold, int outline = 0);
  // The same for one character: a face added with AddFallback when the font has no glyph for it.
  TTF_Font* Get(int px, bool bold, int outline, char32_t cp);
  // A face for the characters the font lacks (the browser's font comes cut down to the common
  // ones; the rest arrives in pieces as a story needs them). Call before text with them is laid
  // out: what was measured or drawn without it stays as it was.
  bool AddFallback(const std::string& file, std::string* error);
  float Advance(int px, bool bold, char32_t cp);
  int LineSkip(int px);
  int Height(int px);

 private:
  struct Face {
    std::string file;
    long index = 0;
    bool synthBold = false;
  };
  static bool PickFace(const std::string& file, long* index, std::string* family);
  TTF_Font* Open(const Face& face, int px, bool bold, int outline);
  std::vector<Face> _fallbacks;
  std::string _file;
  Face _regular, _bold;
  // One open face per file, shared by every size, weight and outline: FreeType's tables for a
  // CJK face are large, and a face per size held them many times over.
  struct OpenFace {
    TTF_Font* font = nullptr;
    int px = -1, outline = -1, style = -1;
    bool failed = false;
  };
  std::map<std::pair<std::string, long>, OpenFace> _fonts;
  std::unordered_map<uint64_t, float> _advances;
};

struct GlyphImage {
  SDL_Texture* page = nullptr;  // nullptr: nothing to draw (a space)
  SDL_Rect src{0, 0, 0, 0};
  int offsetX = 0;  // of the cell's left edge from the pen, in pixels
  int offsetY = 0;  // of the cell's top from the line's top, in pixels
};

// Glyphs rasterised white into shared pages; drawing tints them.
class GlyphAtlas {
 public:
  GlyphAtlas(SDL_Renderer* renderer, FontSet& fonts) : _renderer(renderer), _fonts(fonts) {}
  ~GlyphAtlas();
  GlyphAtlas(const GlyphAtlas&) = delete;
  GlyphAtlas& operator=(const GlyphAtlas&) = delete;

  // rgb: the glyph's colour, baked in (0xFFFFFF for white), so drawing needs no colour mod,
  // which the software renderer blends at a fraction of the cost.
  const GlyphImage& Get(int px, bool bold, int outline, char32_t cp, uint32_t rgb = 0xFFFFFF);
  size_t Size() const { return _glyphs.size(); }
  // Whether glyphs of this colour may be baked: the first few colours met are (a colour tween
  // must not fill the atlas with a new set of glyphs every frame).
  bool Bakes(uint32_t rgb);
  int Rendered() const { return _rendered; }  // glyphs rasterised so far
  size_t Pages() const { return _pages.size(); }
  static constexpr int kPageSize = 512;  // a few lines of glyphs a page; pages added as met

 private:
  bool Place(int w, int h, SDL_Rect& where, SDL_Texture*& page);
  SDL_Renderer* _renderer;
  FontSet& _fonts;
  struct Key {
    uint64_t glyph;
    uint32_t rgb;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      return std::hash<uint64_t>()(k.glyph ^ (uint64_t(k.rgb) << 43));
    }
  };
  std::unordered_map<Key, GlyphImage, KeyHash> _glyphs;
  std::vector<SDL_Texture*> _pages;
  std::vector<uint32_t> _baked;
  int _shelfX = 0, _shelfY = 0, _shelfH = 0;
  int _rendered = 0;
};

}  // namespace nz::sdl
