// Drawing the node tree with SDL's renderer: in a letterboxed window, or on an offscreen surface
// for headless screenshots.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/log.h"
#include "platform/sdl/graphics_impl.h"

namespace nz::sdl {

namespace {

constexpr float kMinAlpha = 0.5f / 255.f;

Uint8 ToByte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }

}  // namespace

SdlTexture::~SdlTexture() {
  if (owner)
    owner->Forget(this);
  else if (tex)
    SDL_DestroyTexture(tex);
  if (pixels) SDL_FreeSurface(pixels);
}

bool SurfaceOpaque(SDL_Surface* s) {
  if (!s || !s->format) return false;
  if (!s->format->Amask) return !SDL_HasColorKey(s);
  SDL_Surface* argb = s->format->format == SDL_PIXELFORMAT_ARGB8888
                          ? s
                          : SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  if (!argb) return false;
  bool opaque = true;
  SDL_LockSurface(argb);
  for (int y = 0; y < argb->h && opaque; ++y) {
    auto* row =
        reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(argb->pixels) + y * argb->pitch);
    for (int x = 0; x < argb->w; ++x)
      if ((row[x] >> 24) != 0xFF) {
        opaque = false;
        break;
      }
  }
  SDL_UnlockSurface(argb);
  if (argb != s) SDL_FreeSurface(argb);
  return opaque;
}

std::unique_ptr<SdlTexture> TextureFromPixels(int width, int height, const uint32_t* argb) {
  auto t = std::make_unique<SdlTexture>();
  t->width = width;
  t->height = height;
  t->pixels = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (t->pixels) {
    for (int y = 0; y < height; ++y)
      std::memcpy(static_cast<uint8_t*>(t->pixels->pixels) + y * t->pixels->pitch,
                  argb + size_t(y) * width, size_t(width) * 4);
  }
  return t;
}

std::unique_ptr<Texture> GraphicsImpl::LoadTexture(const std::string& file) {
  SDL_Surface* s = IMG_Load(file.c_str());
  if (!s) {
    Log().warn("cannot read the picture {}: {}", file, IMG_GetError());
    return nullptr;
  }
  SDL_Texture* tex = SDL_CreateTextureFromSurface(_renderer, s);
  int w = s->w, h = s->h;
  bool opaque = SurfaceOpaque(s);
  SDL_FreeSurface(s);
  if (!tex) {
    Log().warn("cannot make a texture of {}: {}", file, SDL_GetError());
    return nullptr;
  }
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
  auto t = std::make_unique<SdlTexture>();
  t->width = w;
  t->height = h;
  t->tex = tex;
  t->owner = this;
  t->opaque = opaque;
  _textures.insert(t.get());
  return t;
}

SDL_Texture* GraphicsImpl::EnsureTexture(Sprite* s) {
  if (!s) return nullptr;
  auto* st = dynamic_cast<SdlTexture*>(s->texture.get());
  if (st && st->owner == this && st->tex) return st->tex;
  if (st && st->pixels) {
    SDL_Texture* tex = SDL_CreateTextureFromSurface(_renderer, st->pixels);
    if (!tex) return nullptr;
    if (st->owner) st->owner->Forget(st);
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
    st->tex = tex;
    st->owner = this;
    st->opaque = SurfaceOpaque(st->pixels);
    _textures.insert(st);
    if (s->width == 0) s->width = st->width, s->height = st->height;
    return tex;
  }
  // Loaded before a renderer was there (or by another one): load it for this renderer.
  if (s->file.empty() || _failedFiles.count(s->file)) return nullptr;
  auto t = LoadTexture(s->file);
  if (!t) {
    _failedFiles.insert(s->file);
    return nullptr;
  }
  s->width = t->width;
  s->height = t->height;
  s->texture = std::move(t);
  return static_cast<SdlTexture*>(s->texture.get())->tex;
}

SDL_Rect GraphicsImpl::PixelBox(const Affine& m, const Rect& r) const {
  Vec2 p[4] = {ToPixel(m.Apply({r.x, r.y})), ToPixel(m.Apply({r.XMax(), r.y})),
               ToPixel(m.Apply({r.XMax(), r.YMax()})), ToPixel(m.Apply({r.x, r.YMax()}))};
  float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  for (auto& q : p) {
    x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
  }
  int ix0 = static_cast<int>(std::lround(x0)), iy0 = static_cast<int>(std::lround(y0));
  return {ix0, iy0, static_cast<int>(std::lround(x1)) - ix0,
          static_cast<int>(std::lround(y1)) - iy0};
}

bool GraphicsImpl::Visible(const SDL_Rect& r) const {
  return r.w > 0 && r.h > 0 && r.x < _clip.x + _clip.w && r.x + r.w > _clip.x &&
         r.y < _clip.y + _clip.h && r.y + r.h > _clip.y;
}

void GraphicsImpl::SetClip(const SDL_Rect& r) {
  _clip = r;
  SDL_RenderSetClipRect(_renderer, &_clip);
}

bool GraphicsImpl::Quad(SDL_Texture* tex, const SDL_Rect& src, int texW, int texH, const Rect& r,
                        const Affine& m, Color c, bool opaque, bool stretchPiece) {
  if (r.w <= 0 || r.h <= 0) return false;
  float a = c.ClampedAlpha();
  if (a <= kMinAlpha) return false;
  Uint8 cr = ToByte(c.r), cg = ToByte(c.g), cb = ToByte(c.b), ca = ToByte(a);
  if (m.AxisAligned()) {
    Vec2 p0 = ToPixel(m.Apply({r.x, r.y})), p1 = ToPixel(m.Apply({r.XMax(), r.YMax()}));
    bool flipX = p1.x<p0.x, flipY = p1.y> p0.y;  // pixel y runs down
    int x0 = static_cast<int>(std::lround(std::min(p0.x, p1.x)));
    int x1 = static_cast<int>(std::lround(std::max(p0.x, p1.x)));
    int y0 = static_cast<int>(std::lround(std::min(p0.y, p1.y)));
    int y1 = static_cast<int>(std::lround(std::max(p0.y, p1.y)));
    SDL_Rect dst{x0, y0, x1 - x0, y1 - y0};
    if (!Visible(dst)) return false;
    if (!tex) {
      SDL_SetRenderDrawColor(_renderer, cr, cg, cb, ca);
      SDL_RenderFillRect(_renderer, &dst);
      return true;
    }
    SDL_SetTextureColorMod(tex, cr, cg, cb);
    SDL_SetTextureAlphaMod(tex, ca);
    // The stretched middle of a nine-slice panel is flat along its stretch: enlarged, it looks the
    // same sampled by nearest pixel, at a fraction of the software renderer's cost.
    SDL_ScaleMode want = stretchPiece && dst.w >= src.w && dst.h >= src.h ? SDL_ScaleModeNearest
                                                                          : SDL_ScaleModeLinear;
    SDL_ScaleMode have;
    if (SDL_GetTextureScaleMode(tex, &have) == 0 && have != want) {
      SDL_RenderFlush(_renderer);  // queued copies of this texture keep the mode they were given
      SDL_SetTextureScaleMode(tex, want);
    }
    // An opaque picture at full alpha is a plain copy: far cheaper than blending in software.
    SDL_SetTextureBlendMode(tex, opaque && ca == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    if (flipX || flipY) {
      int flip = (flipX ? SDL_FLIP_HORIZONTAL : 0) | (flipY ? SDL_FLIP_VERTICAL : 0);
      SDL_RenderCopyEx(_renderer, tex, &src, &dst, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
    } else {
      SDL_RenderCopy(_renderer, tex, &src, &dst);
    }
    return true;
  }
  // Rotated or skewed: two triangles.
  if (!Visible(PixelBox(m, r))) return false;
  SDL_Color col{cr, cg, cb, ca};
  float u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  if (tex && texW > 0 && texH > 0) {
    u0 = float(src.x) / texW, u1 = float(src.x + src.w) / texW;
    v0 = float(src.y) / texH, v1 = float(src.y + src.h) / texH;
  }
  auto vert = [&](float lx, float ly, float u, float v) {
    Vec2 p = ToPixel(m.Apply({lx, ly}));
    return SDL_Vertex{{p.x, p.y}, col, {u, v}};
  };
  SDL_Vertex vs[4] = {vert(r.x, r.y, u0, v1), vert(r.XMax(), r.y, u1, v1),
                      vert(r.XMax(), r.YMax(), u1, v0), vert(r.x, r.YMax(), u0, v0)};
  static const int kIdx[6] = {0, 1, 2, 0, 2, 3};
  if (tex) {
    SDL_SetTextureColorMod(tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(tex, 255);
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  }
  SDL_RenderGeometry(_renderer, tex, vs, 4, kIdx, 6);
  return true;
}

void GraphicsImpl::DrawImage(const Image& img, const Node& n, const Affine& m, float alpha) {
  Rect r = n.LocalRect();
  Color c = img.color;
  c.a = c.ClampedAlpha() * alpha;
  if (!img.sprite) {  // a plain rectangle of colour
    if (Quad(nullptr, {}, 0, 0, r, m, c)) ++_stats.images;
    return;
  }
  Sprite* s = img.sprite;
  SDL_Texture* tex = s->Empty() && !s->texture ? nullptr : EnsureTexture(s);
  if (!tex) {
    ++_stats.skipped;  // a missing picture (logged when it was loaded)
    return;
  }
  int W = s->width, H = s->height;
  auto* st = dynamic_cast<SdlTexture*>(s->texture.get());
  bool opaque = st && st->opaque;
  bool sliced = img.type == Image::Type::Sliced &&
                (s->borderL > 0 || s->borderR > 0 || s->borderT > 0 || s->borderB > 0);
  if (sliced) {
    float ppu = img.pixelsPerUnit > 0 ? img.pixelsPerUnit : 1.f;
    float l = s->borderL / ppu, rr = s->borderR / ppu, b = s->borderB / ppu, t = s->borderT / ppu;
    // Borders wider than the rectangle shrink together, as panels do when squeezed.
    if (l + rr > r.w && l + rr > 0) {
      float k = r.w / (l + rr);
      l *= k, rr *= k;
    }
    if (b + t > r.h && b + t > 0) {
      float k = r.h / (b + t);
      b *= k, t *= k;
    }
    float xs[4] = {r.x, r.x + l, r.XMax() - rr, r.XMax()};
    float ys[4] = {r.y, r.y + b, r.YMax() - t, r.YMax()};
    int BL = static_cast<int>(s->borderL), BR = static_cast<int>(s->borderR);
    int BB = static_cast<int>(s->borderB), BT = static_cast<int>(s->borderT);
    int sx[4] = {0, BL, W - BR, W};
    int sy[4] = {H, H - BB, BT, 0};  // texture rows run down, local y runs up
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) {
        SDL_Rect src{sx[i], sy[j + 1], sx[i + 1] - sx[i], sy[j] - sy[j + 1]};
        if (src.w <= 0 || src.h <= 0) continue;
        if (Quad(tex, src, W, H, {xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]}, m, c, opaque,
                 i == 1 || j == 1))
          ++_stats.images;
      }
    return;
  }
  if (img.preserveAspect && W > 0 && H > 0 && r.w > 0 && r.h > 0) {
    float aspect = float(W) / H;
    Vec2 pivot = n.pivot();
    if (r.w / r.h > aspect) {
      float w = r.h * aspect;
      r.x += (r.w - w) * pivot.x;
      r.w = w;
    } else {
      float h = r.w / aspect;
      r.y += (r.h - h) * pivot.y;
      r.h = h;
    }
  }
  SDL_Rect src{0, 0, W, H};
  if (img.type == Image::Type::Filled) {
    float f = std::clamp(img.fillAmount, 0.f, 1.f);
    if (f <= 0) return;
    if (img.fillMethod == Image::FillMethod::Horizontal) {
      int sw = static_cast<int>(std::lround(W * f));
      float w = r.w * f;
      if (img.fillOrigin == 1) {
        src = {W - sw, 0, sw, H};
        r.x = r.XMax() - w;
      } else {
        src = {0, 0, sw, H};
      }
      r.w = w;
    } else {
      int sh = static_cast<int>(std::lround(H * f));
      float h = r.h * f;
      if (img.fillOrigin == 1) {
        src = {0, 0, W, sh};
        r.y = r.YMax() - h;
      } else {
        src = {0, H - sh, W, sh};
      }
      r.h = h;
    }
    if (src.w <= 0 || src.h <= 0) return;
  }
  if (Quad(tex, src, W, H, r, m, c, opaque)) ++_stats.images;
}

const GraphicsImpl::Layout& GraphicsImpl::LayoutFor(const void* key, const TextStyle& st,
                                                    float width) {
  Layout& l = _layouts[key];
  l.usedFrame = _frame;
  if (l.text == st.text && l.fontSize == st.fontSize && l.lineSpacing == st.lineSpacing &&
      l.width == width && l.richText == st.richText && l.bold == st.bold && l.wrap == st.wrap &&
      (!l.chars.empty() || st.text.empty()))
    return l;
  l.text = st.text;
  l.fontSize = st.fontSize;
  l.lineSpacing = st.lineSpacing;
  l.width = width;
  l.richText = st.richText;
  l.bold = st.bold;
  l.wrap = st.wrap;
  l.rubies.clear();
  l.chars = ParseRichText(st.text, st.richText, st.bold, &l.rubies);
  int px = std::max(1, st.fontSize);
  LayoutParams p;
  p.fontSize = static_cast<float>(px);
  p.width = width;
  p.wrap = st.wrap;
  p.lineHeight = _fonts->LineSkip(px) * st.lineSpacing;
  l.laid = LayoutChars(l.chars, p,
                       [&](const StyledChar& c) { return _fonts->Advance(px, c.bold, c.cp); });
  return l;
}

float GraphicsImpl::Height(const Text& text, float width) {
  TextStyle st;
  st.text = text.text;
  st.fontSize = text.fontSize;
  st.lineSpacing = text.lineSpacing;
  st.richText = text.richText;
  st.bold = text.bold;
  st.wrap = text.wrap;
  return LayoutFor(&text, st, width).laid.Height();
}

void GraphicsImpl::DrawTextBlock(const void* key, const TextStyle& st, const Rect& r,
                                 const Affine& m, float alpha) {
  if (st.text.empty()) return;
  const Layout& l = LayoutFor(key, st, r.w);
  const LaidOutText& laid = l.laid;
  if (laid.glyphs.empty()) return;
  // Glyphs are rasterised at the pixel size the window shows them at; node scale stretches them.
  int fontPx = std::max(1, st.fontSize);
  int px = std::max(1, static_cast<int>(std::lround(fontPx * _scale)));
  float k = float(px) / fontPx;  // glyph pixels per canvas unit
  int outlinePx = st.outline.a > 0 ? std::max(1, static_cast<int>(std::lround(px / 14.f))) : 0;
  float total = laid.Height();
  int vAlign = static_cast<int>(st.align) / 3, hAlign = static_cast<int>(st.align) % 3;
  float top = r.YMax() - (vAlign == 0 ? 0 : vAlign == 1 ? (r.h - total) / 2 : r.h - total);
  for (int pass = outlinePx > 0 ? 0 : 1; pass < 2; ++pass) {
    for (const PlacedGlyph& g : laid.glyphs) {
      const StyledChar& ch = l.chars[g.index];
      Color c = ch.hasColor ? ch.color : st.color;
      if (pass == 0) c = st.outline;
      c.a = std::clamp(c.a, 0.f, 1.f) * (ch.hasColor && pass == 1 ? st.color.ClampedAlpha() : 1.f) *
            alpha;
      if (c.a <= kMinAlpha) continue;
      uint32_t rgb = (uint32_t(ToByte(c.r)) << 16) | (uint32_t(ToByte(c.g)) << 8) | ToByte(c.b);
      bool baked = _atlas->Bakes(rgb);
      const GlyphImage& gi =
          _atlas->Get(px, ch.bold, pass == 0 ? outlinePx : 0, ch.cp, baked ? rgb : 0xFFFFFF);
      if (!gi.page) continue;
      if (baked) c.r = c.g = c.b = 1;  // the colour is in the glyph
      float lw = laid.lineWidths[g.line];
      float left = r.x + (hAlign == 0 ? 0 : hAlign == 1 ? (r.w - lw) / 2 : r.w - lw);
      float lineTop = top - g.line * laid.lineHeight;
      float x0 = left + g.x + gi.offsetX / k;
      float y1 = lineTop - gi.offsetY / k;
      Rect q{x0, y1 - gi.src.h / k, gi.src.w / k, gi.src.h / k};
      if (Quad(gi.page, gi.src, GlyphAtlas::kPageSize, GlyphAtlas::kPageSize, q, m, c))
        ++_stats.glyphs;
    }
  }
  // Readings: half size, centred over their base, in the space above its line.
  if (l.rubies.empty()) return;
  int rubyFont = std::max(1, fontPx / 2);
  int rubyPx = std::max(1, static_cast<int>(std::lround(rubyFont * _scale)));
  float kr = float(rubyPx) / rubyFont;
  float rubySkip = _fonts->LineSkip(rubyFont);
  for (size_t gi0 = 0; gi0 < laid.glyphs.size();) {
    const PlacedGlyph& first = laid.glyphs[gi0];
    int group = l.chars[first.index].ruby;
    size_t end = gi0 + 1;
    while (end < laid.glyphs.size() && l.chars[laid.glyphs[end].index].ruby == group &&
           laid.glyphs[end].line == first.line)
      ++end;
    if (group < 0 || static_cast<size_t>(group) >= l.rubies.size()) {
      gi0 = end;
      continue;
    }
    const PlacedGlyph& last = laid.glyphs[end - 1];
    const StyledChar& base = l.chars[first.index];
    Color c = base.hasColor ? base.color : st.color;
    c.a = std::clamp(c.a, 0.f, 1.f) * (base.hasColor ? st.color.ClampedAlpha() : 1.f) * alpha;
    gi0 = end;
    if (c.a <= kMinAlpha) continue;
    std::vector<StyledChar> reading = ParseRichText(l.rubies[group], false, false);
    float width = 0;
    for (auto& rc : reading) width += _fonts->Advance(rubyFont, false, rc.cp);
    float lw = laid.lineWidths[first.line];
    float left = r.x + (hAlign == 0 ? 0 : hAlign == 1 ? (r.w - lw) / 2 : r.w - lw);
    float x = left + (first.x + last.x + last.advance) / 2 - width / 2;
    float lineTop = top - first.line * laid.lineHeight + rubySkip * 0.8f;
    uint32_t rgb = (uint32_t(ToByte(c.r)) << 16) | (uint32_t(ToByte(c.g)) << 8) | ToByte(c.b);
    bool baked = _atlas->Bakes(rgb);
    if (baked) c.r = c.g = c.b = 1;
    for (auto& rc : reading) {
      const GlyphImage& g = _atlas->Get(rubyPx, false, 0, rc.cp, baked ? rgb : 0xFFFFFF);
      if (g.page) {
        float y1 = lineTop - g.offsetY / kr;
        Rect q{x + g.offsetX / kr, y1 - g.src.h / kr, g.src.w / kr, g.src.h / kr};
        if (Quad(g.page, g.src, GlyphAtlas::kPageSize, GlyphAtlas::kPageSize, q, m, c))
          ++_stats.glyphs;
      }
      x += _fonts->Advance(rubyFont, false, rc.cp);
    }
  }
}

void GraphicsImpl::DrawMesh(const Mesh& mesh, const Affine& m, float alpha) {
  size_t nv = mesh.vertices.size(), ni = mesh.indices.size();
  if (nv == 0 || ni < 3) return;
  for (int i : mesh.indices)
    if (i < 0 || static_cast<size_t>(i) >= nv) {
      ++_stats.skipped;  // a broken mesh draws nothing rather than garbage
      return;
    }
  SDL_Texture* tex = mesh.texture ? EnsureTexture(mesh.texture) : nullptr;
  std::vector<SDL_Vertex> vs(nv);
  bool any = false;
  float ga = mesh.color.ClampedAlpha() * alpha;
  for (size_t i = 0; i < nv; ++i) {
    const MeshVertex& v = mesh.vertices[i];
    Vec2 p = ToPixel(m.Apply(v.position));
    float a = v.color.ClampedAlpha() * ga;
    any = any || a > kMinAlpha;
    vs[i] = {{p.x, p.y},
             {ToByte(v.color.r * mesh.color.r), ToByte(v.color.g * mesh.color.g),
              ToByte(v.color.b * mesh.color.b), ToByte(a)},
             {v.uv.x, v.uv.y}};
  }
  if (!any) {
    ++_stats.skipped;
    return;
  }
  if (tex) {
    SDL_SetTextureColorMod(tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(tex, 255);
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  }
  ++_stats.meshes;
  SDL_RenderGeometry(_renderer, tex, vs.data(), static_cast<int>(nv), mesh.indices.data(),
                     static_cast<int>(ni));
}

void GraphicsImpl::DrawNode(Node* n, const Affine& parent, float groupAlpha, bool isRoot) {
  if (!n->ActiveSelf()) return;
  float a = groupAlpha;
  if (auto* cg = n->GetComponent<CanvasGroup>(); cg && cg->Enabled())
    a *= std::clamp(cg->alpha, 0.f, 1.f);
  if (a <= kMinAlpha) {
    ++_stats.skipped;  // a faded-out group costs nothing
    return;
  }
  Affine m = isRoot ? Affine{} : parent * n->LocalToParent();
  for (auto& comp : n->Components()) {
    auto* g = dynamic_cast<Graphic*>(comp.get());
    if (!g || !g->Enabled()) continue;
    if (g->color.ClampedAlpha() * a <= kMinAlpha) {
      ++_stats.skipped;
      continue;
    }
    if (auto* img = dynamic_cast<Image*>(g)) {
      DrawImage(*img, *n, m, a);
    } else if (auto* txt = dynamic_cast<Text*>(g)) {
      Rect r = n->LocalRect();
      if (!Visible(PixelBox(m, r))) {
        ++_stats.skipped;
        continue;
      }
      if (!txt->font.empty() && _unknownFonts.insert(txt->font).second)
        Log().warn("{}: font \"{}\" is not loaded; drawn with {}", n->Path(), txt->font,
                   _fonts->File());
      TextStyle st;
      st.text = txt->text;
      st.fontSize = txt->fontSize;
      st.lineSpacing = txt->lineSpacing;
      st.richText = txt->richText;
      st.bold = txt->bold;
      st.wrap = txt->wrap;
      st.align = txt->alignment;
      st.color = txt->color;
      st.outline = txt->outline;
      DrawTextBlock(txt, st, r, m, a);
    } else if (auto* mesh = dynamic_cast<Mesh*>(g)) {
      DrawMesh(*mesh, m, a);
    }
  }
  SDL_Rect saved = _clip;
  if (auto* mask = n->GetComponent<RectMask>(); mask && mask->Enabled()) {
    SDL_Rect box = PixelBox(m, n->LocalRect()), cut;
    if (!SDL_IntersectRect(&box, &_clip, &cut)) {
      ++_stats.skipped;  // nothing of the children can show
      return;
    }
    SetClip(cut);
  }
  for (auto& child : n->Children()) DrawNode(child.get(), m, a, false);
  if (!SDL_RectEquals(&saved, &_clip)) SetClip(saved);
}

void GraphicsImpl::DrawToast(Scene& scene) {
  bool show = !_toast.empty() && scene.Time() < _toastUntil;
  if (!show) {
    if (_toastShown) _toast.clear();
    _toastShown = false;
    return;
  }
  _toastShown = true;
  TextStyle st;
  st.text = _toast;
  st.fontSize = 28;
  st.align = Text::Align::MiddleCenter;
  st.color = {1, 1, 1, 1};
  const Layout& l = LayoutFor(&_toast, st, 600);
  float h = l.laid.Height() + 40;
  float w = 40;
  for (float lw : l.laid.lineWidths) w = std::max(w, lw + 60);
  Rect box{-w / 2, -kCanvasHeight / 2 + 160, w, h};
  Quad(nullptr, {}, 0, 0, box, Affine{}, {0.1f, 0.1f, 0.1f, 0.85f});
  DrawTextBlock(&_toast, st, {box.x + 30, box.y + 20, w - 60, h - 40}, Affine{}, 1.f);
}

void GraphicsImpl::Draw(Scene& scene) {
  _lastScene = &scene;
  ++_frame;
  _stats = {};
  int renderedBefore = _atlas->Rendered();
  UpdateView();
  SDL_RenderSetClipRect(_renderer, nullptr);
  SDL_SetRenderDrawColor(_renderer, 0, 0, 0, 255);
  SDL_RenderClear(_renderer);
  SetClip(_canvasClip);
  DrawNode(scene.Root(), Affine{}, 1.f, true);
  DrawToast(scene);
  SDL_RenderSetClipRect(_renderer, nullptr);
  _stats.glyphsRendered = _atlas->Rendered() - renderedBefore;
  _drawn = true;
  if (_window)
    _pendingPresent = true;
  else
    SDL_RenderFlush(_renderer);
  // Layouts of texts not drawn for a while (gone, or hidden) are dropped.
  if (_frame % 600 == 0) {
    for (auto it = _layouts.begin(); it != _layouts.end();)
      it = _frame - it->second.usedFrame > 600 ? _layouts.erase(it) : std::next(it);
  }
}

bool GraphicsImpl::ReadPixels(std::vector<uint32_t>& argb, int& width, int& height,
                              bool wholeOutput) {
  if (!_drawn) return false;
  if (!wholeOutput && _window && _lastScene &&
      (_canvasClip.w != static_cast<int>(kCanvasWidth) ||
       _canvasClip.h != static_cast<int>(kCanvasHeight))) {
    // A window shows the canvas at its own size; a screenshot draws it again at 750 x 1334, so
    // it is as sharp as a headless one.
    SDL_Texture* target =
        SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                          static_cast<int>(kCanvasWidth), static_cast<int>(kCanvasHeight));
    if (target && SDL_SetRenderTarget(_renderer, target) == 0) {
      bool pending = _pendingPresent;
      _canvasTarget = true;
      Draw(*_lastScene);
      _canvasTarget = false;
      _pendingPresent = pending;
      argb.assign(size_t(kCanvasWidth) * size_t(kCanvasHeight), 0);
      bool ok = SDL_RenderReadPixels(_renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, argb.data(),
                                     static_cast<int>(kCanvasWidth) * 4) == 0;
      SDL_SetRenderTarget(_renderer, nullptr);
      SDL_DestroyTexture(target);
      UpdateView();
      if (ok) {
        for (auto& p : argb) p |= 0xFF000000u;
        width = static_cast<int>(kCanvasWidth);
        height = static_cast<int>(kCanvasHeight);
        return true;
      }
    } else if (target) {
      SDL_DestroyTexture(target);
    }
  }
  SDL_Rect r = wholeOutput ? SDL_Rect{0, 0, _outW, _outH} : _canvasClip;
  std::vector<uint32_t> px(size_t(r.w) * r.h);
  if (SDL_RenderReadPixels(_renderer, &r, SDL_PIXELFORMAT_ARGB8888, px.data(), r.w * 4) != 0) {
    Log().error("cannot read the frame back: {}", SDL_GetError());
    return false;
  }
  int outW = wholeOutput ? r.w : static_cast<int>(kCanvasWidth);
  int outH = wholeOutput ? r.h : static_cast<int>(kCanvasHeight);
  if (outW == r.w && outH == r.h) {
    argb = std::move(px);
  } else {
    // The canvas shown at another size: back to 750 x 1334.
    SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(px.data(), r.w, r.h, 32, r.w * 4,
                                                           SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* to = SDL_CreateRGBSurfaceWithFormat(0, outW, outH, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!from || !to) return false;
    SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
    SDL_BlitScaled(from, nullptr, to, nullptr);
    argb.resize(size_t(outW) * outH);
    for (int y = 0; y < outH; ++y)
      std::memcpy(argb.data() + size_t(y) * outW, static_cast<uint8_t*>(to->pixels) + y * to->pitch,
                  size_t(outW) * 4);
    SDL_FreeSurface(from);
    SDL_FreeSurface(to);
  }
  for (auto& p : argb) p |= 0xFF000000u;  // a screenshot is opaque
  width = outW;
  height = outH;
  return true;
}

bool GraphicsImpl::SavePNG(const std::string& file) {
  std::vector<uint32_t> px;
  int w, h;
  if (!ReadPixels(px, w, h, false)) return false;
  SDL_Surface* s =
      SDL_CreateRGBSurfaceWithFormatFrom(px.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return false;
  bool ok = IMG_SavePNG(s, file.c_str()) == 0;
  if (!ok) Log().error("cannot write {}: {}", file, IMG_GetError());
  SDL_FreeSurface(s);
  return ok;
}

}  // namespace nz::sdl
