/*
 * Turns a font file into glyph textures and measurements. FontSet picks a regular and a bold face,
 * opens them on first use and retunes that one open face to the size, style and outline of the
 * latest request. GlyphAtlas asks it for a face, rasterises a glyph, packs it into a texture page
 * and remembers the result by size, weight, outline, character and colour. Because callers share
 * the open face, a returned pointer has to be used before the next request changes its settings.
 * FontSet::Open has to succeed before text is measured or drawn.
 */
#include "platform/sdl/font.h"

#include <algorithm>
#include <filesystem>

#include "engine/log.h"
#include "platform/sdl/sdl_platform.h"

namespace nz::sdl {

namespace fs = std::filesystem;

std::string FindJapaneseFont() {
  // Debian's packages, best first: Noto Sans CJK (fonts-noto-cjk), then the older gothics.
  static const char* kCandidates[] = {
      "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
      "/usr/share/fonts/opentype/noto/NotoSansCJK-Medium.ttc",
      "/usr/share/fonts/opentype/noto/NotoSansCJKjp-Regular.otf",
      "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc",
      "/usr/share/fonts/opentype/ipaexfont-gothic/ipaexg.ttf",
      "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
      "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf",
      "/usr/share/fonts/truetype/takao-gothic/TakaoGothic.ttf",
      "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf",
      "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
  };
  // The error_code overloads make a missing path count as false instead of throwing.
  std::error_code ec;
  for (const char* c : kCandidates)
    if (fs::is_regular_file(c, ec)) return c;
  // Any other Noto CJK file (a different weight, a later packaging).
  fs::path dir = "/usr/share/fonts/opentype/noto";
  if (fs::is_directory(dir, ec)) {
    std::vector<std::string> found;
    for (auto& e : fs::directory_iterator(dir, ec)) {
      std::string name = e.path().filename().string();
      if (name.starts_with("NotoSansCJK") && (name.ends_with(".ttc") || name.ends_with(".otf")))
        found.push_back(e.path().string());
    }
    // Directory order is unspecified, so sorting keeps the choice stable: with -Bold.ttc and
    // -Light.ttc present, -Bold.ttc is taken.
    std::sort(found.begin(), found.end());
    if (!found.empty()) return found.front();
  }
  return "";
}

FontSet::~FontSet() {
  // Sizes and weights share an entry, so each face is closed once; entries that failed to open
  // hold null.
  for (auto& [key, f] : _fonts)
    if (f.font) TTF_CloseFont(f.font);
}

// The face of a collection whose family is Japanese ("... JP"), else the first one.
bool FontSet::PickFace(const std::string& file, long* index, std::string* family) {
  TTF_Font* f = TTF_OpenFontIndex(file.c_str(), 16, 0);
  if (!f) return false;
  long faces = std::max(1L, TTF_FontFaces(f));
  const char* fam = TTF_FontFaceFamilyName(f);
  *family = fam ? fam : "";
  *index = 0;
  TTF_CloseFont(f);
  // Face 0 was already read above, so the search below starts at 1; it stops before 32 to bound
  // the number of opens.
  if (family->find("JP") != std::string::npos) return true;
  for (long i = 1; i < faces && i < 32; ++i) {
    TTF_Font* g = TTF_OpenFontIndex(file.c_str(), 16, i);
    if (!g) continue;
    const char* name = TTF_FontFaceFamilyName(g);
    std::string n = name ? name : "";
    // The name belongs to the open font, so it is copied into n before the close.
    TTF_CloseFont(g);
    if (n.find("JP") != std::string::npos && n.find("Mono") == std::string::npos) {
      *index = i;
      *family = n;
      return true;
    }
  }
  // No Japanese face among those tried is still success: index stays 0.
  return true;
}

bool FontSet::Open(const std::string& file, std::string* error) {
  std::error_code ec;
  if (file.empty() || !fs::is_regular_file(file, ec)) {
    if (error)
      *error = file.empty() ? "no Japanese font found: install the fonts-noto-cjk package "
                              "(/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc) or name "
                              "a font file with --font"
                            : "font file not found: " + file;
    return false;
  }
  std::string family;
  long index = 0;
  if (!PickFace(file, &index, &family)) {
    if (error) *error = "cannot open the font " + file + ": " + TTF_GetError();
    return false;
  }
  // Reached after the checks above have passed, so a failed call leaves the previous faces in
  // place. Bold starts as the regular face, emboldened, until a real bold file is found below.
  _file = file;
  _regular = {file, index, false};
  _bold = {file, index, true};
  // NotoSansCJK-Regular.ttc beside NotoSansCJK-Bold.ttc: the real bold weight.
  std::string boldFile = file;
  for (const char* w : {"-Regular", "-Medium", "-Light"}) {
    // The last match is replaced, so a directory name containing the same word is left alone:
    // NotoSansCJK-Medium.ttc becomes NotoSansCJK-Bold.ttc.
    auto at = boldFile.rfind(w);
    if (at != std::string::npos) {
      boldFile.replace(at, std::string(w).size(), "-Bold");
      break;
    }
  }
  long boldIndex = 0;
  std::string boldFamily;
  if (boldFile != file && fs::is_regular_file(boldFile, ec) &&
      PickFace(boldFile, &boldIndex, &boldFamily))
    _bold = {boldFile, boldIndex, false};
  Notice("text font: {} ({}, face {})", file, family, index);
  return true;
}

TTF_Font* FontSet::Get(int px, bool bold, int outline) {
  return Open(bold ? _bold : _regular, px, bold, outline);
}

TTF_Font* FontSet::Get(int px, bool bold, int outline, char32_t cp) {
  TTF_Font* f = Get(px, bold, outline);
  // With no fallbacks the glyph test is skipped. Otherwise they are tried in the order added, and
  // if none has the character the main font's face is returned, which may be null.
  if (_fallbacks.empty() || (f && TTF_GlyphIsProvided32(f, cp))) return f;
  for (const Face& face : _fallbacks) {
    TTF_Font* g = Open(face, px, bold, outline);
    if (g && TTF_GlyphIsProvided32(g, cp)) return g;
  }
  return f;
}

bool FontSet::AddFallback(const std::string& file, std::string* error) {
  // A trial open, so a bad file is reported now; the face used for drawing is opened on first
  // need.
  TTF_Font* f = TTF_OpenFontIndex(file.c_str(), 16, 0);
  if (!f) {
    if (error) *error = "cannot open the font " + file + ": " + TTF_GetError();
    return false;
  }
  TTF_CloseFont(f);
  _fallbacks.push_back({file, 0, true});
  return true;
}

TTF_Font* FontSet::Open(const Face& face, int px, bool bold, int outline) {
  px = std::clamp(px, 1, 1024);
  outline = std::clamp(outline, 0, 64);
  OpenFace& o = _fonts[{face.file, face.index}];
  // A failure is remembered, so the error is logged once per face and not on every glyph.
  if (o.failed) return nullptr;
  if (!o.font) {
    o.font = TTF_OpenFontIndex(face.file.c_str(), px, face.index);
    if (!o.font) {
      Log().error("cannot open the font {}: {}", face.file, TTF_GetError());
      o.failed = true;
      return nullptr;
    }
    o.px = px, o.outline = 0, o.style = TTF_STYLE_NORMAL;
  }
  // Settings are compared first because SDL_ttf drops its cached glyphs when they change.
  if (o.px != px) {
    TTF_SetFontSize(o.font, px);
    o.px = px;
  }
  // A real bold file has synthBold false, so it isn't emboldened a second time.
  int style = face.synthBold && bold ? TTF_STYLE_BOLD : TTF_STYLE_NORMAL;
  if (o.style != style) {
    TTF_SetFontStyle(o.font, style);
    o.style = style;
  }
  if (o.outline != outline) {
    TTF_SetFontOutline(o.font, outline);
    o.outline = outline;
  }
  return o.font;
}

float FontSet::Advance(int px, bool bold, char32_t cp) {
  // Size sits above bit 32, weight at bit 31 and the character below: size 28, regular, 'A' gives
  // 0x1C00000041. Code points end at 0x10FFFF, well clear of bit 31.
  uint64_t key = (uint64_t(px) << 32) | (uint64_t(bold) << 31) | cp;
  auto it = _advances.find(key);
  if (it != _advances.end()) return it->second;
  int adv = 0;
  if (TTF_Font* f = Get(px, bold, 0, cp)) {
    int minx, maxx, miny, maxy;
    if (TTF_GlyphMetrics32(f, cp, &minx, &maxx, &miny, &maxy, &adv) != 0) adv = 0;
  }
  // A tab is four spaces wide: a space of 7 gives 28. The inner call may grow the map, so the
  // entry is looked up again below.
  if (cp == '\t') adv = Advance(px, bold, ' ') * 4;
  _advances[key] = static_cast<float>(adv);
  return static_cast<float>(adv);
}

int FontSet::LineSkip(int px) {
  TTF_Font* f = Get(px, false);
  return f ? TTF_FontLineSkip(f) : px;
}

int FontSet::Height(int px) {
  TTF_Font* f = Get(px, false);
  return f ? TTF_FontHeight(f) : px;
}

GlyphAtlas::~GlyphAtlas() {
  // Destroying an SDL renderer also frees its textures, so the atlas has to go first.
  for (SDL_Texture* t : _pages) SDL_DestroyTexture(t);
}

// Packs cells left to right on shelves as tall as their tallest cell, with a pixel between
// neighbours so linear filtering doesn't mix them. At x 500 a 20 wide cell would reach 520, past
// 512, so it starts a new shelf. Earlier pages are not revisited.
bool GlyphAtlas::Place(int w, int h, SDL_Rect& where, SDL_Texture*& page) {
  if (w > kPageSize || h > kPageSize) return false;
  if (_pages.empty() || _shelfX + w > kPageSize) {
    _shelfY += _shelfH + 1;
    _shelfX = 0;
    _shelfH = 0;
  }
  if (_pages.empty() || _shelfY + h > kPageSize) {
    SDL_Texture* t = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_STATIC, kPageSize, kPageSize);
    if (!t) return false;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    // A fresh page must be transparent, not whatever memory held.
    std::vector<uint32_t> clear(kPageSize * kPageSize, 0);
    SDL_UpdateTexture(t, nullptr, clear.data(), kPageSize * 4);
    _pages.push_back(t);
    _shelfX = _shelfY = _shelfH = 0;
  }
  page = _pages.back();
  where = {_shelfX, _shelfY, w, h};
  _shelfX += w + 1;
  _shelfH = std::max(_shelfH, h);
  return true;
}

bool GlyphAtlas::Bakes(uint32_t rgb) {
  rgb &= 0xFFFFFF;
  if (rgb == 0xFFFFFF) return true;
  for (uint32_t c : _baked)
    if (c == rgb) return true;
  // Past 24 colours the answer is false and the caller tints the white glyph instead. White takes
  // no slot.
  if (_baked.size() >= 24) return false;
  _baked.push_back(rgb);
  return true;
}

const GlyphImage& GlyphAtlas::Get(int px, bool bold, int outline, char32_t cp, uint32_t rgb) {
  // The outline has bits 33 to 39, so widths up to 127 stay clear of the size at bit 40.
  Key key{(uint64_t(px) << 40) | (uint64_t(outline) << 33) | (uint64_t(bold) << 32) | cp,
          rgb & 0xFFFFFF};
  auto it = _glyphs.find(key);
  if (it != _glyphs.end()) return it->second;
  GlyphImage img;
  if (cp != ' ' && cp != '\t' && cp != 0x3000) {
    // The plain glyph's metrics first: the face is shared, and asking for the outline resets it.
    int minx = 0, maxx, miny, maxy, adv;
    TTF_Font* plain = _fonts.Get(px, bold, 0, cp);
    if (plain) TTF_GlyphMetrics32(plain, cp, &minx, &maxx, &miny, &maxy, &adv);
    TTF_Font* f = _fonts.Get(px, bold, outline, cp);
    SDL_Surface* s = f ? TTF_RenderGlyph32_Blended(f, cp, SDL_Color{255, 255, 255, 255}) : nullptr;
    if (s && s->w > 0 && s->h > 0) {
      SDL_Surface* argb = s->format->format == SDL_PIXELFORMAT_ARGB8888
                              ? s
                              : SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
      if (argb && (rgb & 0xFFFFFF) != 0xFFFFFF) {
        // Recolouring works on a separate copy, leaving s as rendered; the release below relies on
        // comparing the two pointers.
        if (argb == s) argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
        if (argb) {
          uint32_t r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
          for (int y = 0; y < argb->h; ++y) {
            auto* row =
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(argb->pixels) + y * argb->pitch);
            for (int x = 0; x < argb->w; ++x) {
              uint32_t p = row[x];
              row[x] = (p & 0xFF000000u) | ((((p >> 16) & 255) * r / 255) << 16) |
                       ((((p >> 8) & 255) * g / 255) << 8) | ((p & 255) * b / 255);
            }
          }
        }
      }
      if (argb && Place(argb->w, argb->h, img.src, img.page)) {
        SDL_UpdateTexture(img.page, &img.src, argb->pixels, argb->pitch);
        // A glyph reaching 2 pixels left of the pen with an outline of 2 gets -4; a positive
        // bearing adds nothing.
        img.offsetX = std::min(0, minx) - outline;
        img.offsetY = -outline;
        ++_rendered;
      }
      if (argb && argb != s) SDL_FreeSurface(argb);
    }
    if (s) SDL_FreeSurface(s);
  }
  // Empty results are stored too, so a space or a failed glyph isn't tried again. References into
  // an unordered_map survive later insertions.
  return _glyphs[key] = img;
}

}  // namespace nz::sdl
