// Drawing the node tree with SDL's renderer: the walk over the tree records each picture, text
// and mesh as a draw op (graphics_replay.cpp decides what of it reaches the output).
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/log.h"
#include "platform/sdl/graphics_impl.h"

namespace nz::sdl {

namespace {

// Half of one byte step. An alpha under it rounds to 0 (0.0019 * 255 is about 0.48), so drawing it
// would change nothing.
constexpr float kMinAlpha = 0.5f / 255.f;

// Clamped before the cast so that out of range colours saturate instead of wrapping: 1.2 gives
// 255, and 0.5 gives 128.
Uint8 ToByte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }

}  // namespace

// The pixel bounds of a transformed rectangle. All four corners are mapped, because under rotation
// any of them may be the outermost.
SDL_Rect GraphicsImpl::PixelBox(const Affine& m, const Rect& r) const {
  Vec2 p[4] = {ToPixel(m.Apply({r.x, r.y})), ToPixel(m.Apply({r.XMax(), r.y})),
               ToPixel(m.Apply({r.XMax(), r.YMax()})), ToPixel(m.Apply({r.x, r.YMax()}))};
  float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  for (auto& q : p) {
    x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
  }
  // The edges are rounded, not the size, so rectangles that share an edge meet without a gap: 10.4
  // to 20.6 becomes x 10, width 11.
  int ix0 = static_cast<int>(std::lround(x0)), iy0 = static_cast<int>(std::lround(y0));
  return {ix0, iy0, static_cast<int>(std::lround(x1)) - ix0,
          static_cast<int>(std::lround(y1)) - iy0};
}

// Boxes that merely touch don't overlap: with a clip from 0 to 100, a box starting at x 100 is
// invisible. Empty boxes are too.
bool GraphicsImpl::Visible(const SDL_Rect& r) const {
  return r.w > 0 && r.h > 0 && r.x < _clip.x + _clip.w && r.x + r.w > _clip.x &&
         r.y < _clip.y + _clip.h && r.y + r.h > _clip.y;
}

// Affects later ops alone, since Record copies the clip into each op as it is added.
void GraphicsImpl::SetClip(const SDL_Rect& r) { _clip = r; }

void GraphicsImpl::Record(DrawOp op, const SDL_Rect& box) {
  op.clip = _clip;
  // What a draw list compares: the box it touches (for a copy, its destination).
  if (op.kind == DrawOp::Geometry) op.dst = box;
  _ops.push_back(op);
}

// Turns one textured or plain rectangle into a draw op and tells whether it was recorded, which is
// what the callers' counters go by. Upright rectangles become a Fill or Copy, others become
// triangles. When pic is given, tex comes in null and the texture is settled here, so a picture
// outside the clip is rejected before any decoding.
bool GraphicsImpl::Quad(SDL_Texture* tex, const SDL_Rect& src, int texW, int texH, const Rect& r,
                        const Affine& m, Color c, bool opaque, bool stretchPiece, bool still,
                        SdlTexture* pic) {
  if (r.w <= 0 || r.h <= 0) return false;
  float a = c.ClampedAlpha();
  if (a <= kMinAlpha) return false;
  Uint8 cr = ToByte(c.r), cg = ToByte(c.g), cb = ToByte(c.b), ca = ToByte(a);
  if (m.AxisAligned()) {
    Vec2 p0 = ToPixel(m.Apply({r.x, r.y})), p1 = ToPixel(m.Apply({r.XMax(), r.YMax()}));
    // p0 is the local bottom left corner. Local y runs up, so an unmirrored picture has p1 above
    // p0, at a smaller pixel y; the opposite means it is upside down.
    bool flipX = p1.x<p0.x, flipY = p1.y> p0.y;  // pixel y runs down
    int x0 = static_cast<int>(std::lround(std::min(p0.x, p1.x)));
    int x1 = static_cast<int>(std::lround(std::max(p0.x, p1.x)));
    int y0 = static_cast<int>(std::lround(std::min(p0.y, p1.y)));
    int y1 = static_cast<int>(std::lround(std::max(p0.y, p1.y)));
    SDL_Rect dst{x0, y0, x1 - x0, y1 - y0};
    if (!Visible(dst)) return false;
    DrawOp op;
    op.dst = dst;
    // Keeps the unrounded corner, which dst has lost.
    op.x = std::min(p0.x, p1.x), op.y = std::min(p0.y, p1.y);
    op.r = cr, op.g = cg, op.b = cb, op.a = ca;
    if (!tex && !pic) {
      op.kind = DrawOp::Fill;
      Record(op, dst);
      return true;
    }
    op.kind = DrawOp::Copy;
    op.tex = tex;
    op.src = src;
    // The stretched middle of a nine-slice panel is flat along its stretch: enlarged, it looks the
    // same sampled by nearest pixel, at a fraction of the software renderer's cost.
    op.scale = stretchPiece && dst.w >= src.w && dst.h >= src.h ? SDL_ScaleModeNearest
                                                                : SDL_ScaleModeLinear;
    // An opaque picture at full alpha is a plain copy: far cheaper than blending in software.
    op.blend = opaque && ca == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
    op.flip = (flipX ? SDL_FLIP_HORIZONTAL : 0) | (flipY ? SDL_FLIP_VERTICAL : 0);
    // Both kinds may be kept stretched: a nearest piece's copy is made so it samples the same.
    op.cacheable = still && !op.flip;
    if (pic) {
      // DrawnFrom gets the op before Record would fill in the clip, so it is set here first.
      op.clip = _clip;
      if (!DrawnFrom(op, pic)) {
        ++_stats.skipped;
        return false;
      }
      // The opaque argument was read before DrawnFrom ran, so the flag is taken again from the
      // picture.
      op.blend = pic->opaque && ca == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
    }
    Record(op, dst);
    return true;
  }
  // Rotated or skewed: two triangles.
  SDL_Rect box = PixelBox(m, r);
  if (!Visible(box)) return false;
  if (pic) {
    // Triangles sample the picture's own texture, so it has to be decoded here if it isn't loaded;
    // a failed decode counts as skipped.
    if (!pic->tex && !Decode(pic)) {
      ++_stats.skipped;
      return false;
    }
    pic->usedFrame = _frame;
    tex = pic->tex;
  }
  SDL_Color col{cr, cg, cb, ca};
  float u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  if (tex && texW > 0 && texH > 0) {
    // Texture coordinates are fractions of the whole texture: 32 pixels from x 64 in a 512 wide
    // page run from 0.125 to 0.1875.
    u0 = float(src.x) / texW, u1 = float(src.x + src.w) / texW;
    v0 = float(src.y) / texH, v1 = float(src.y + src.h) / texH;
  }
  auto vert = [&](float lx, float ly, float u, float v) {
    Vec2 p = ToPixel(m.Apply({lx, ly}));
    return SDL_Vertex{{p.x, p.y}, col, {u, v}};
  };
  DrawOp op;
  op.kind = DrawOp::Geometry;
  op.tex = tex;
  // Both starts are noted before anything is appended. The indices count from the op's own first
  // vertex, so they are 0 to 3 wherever the vertices land in _verts.
  op.firstVertex = static_cast<uint32_t>(_verts.size());
  op.vertices = 4;
  op.firstIndex = static_cast<uint32_t>(_idx.size());
  op.indices = 6;
  // Local y runs up while texture rows run down, so the bottom corners take v1 and the top ones
  // v0.
  for (const SDL_Vertex& v : {vert(r.x, r.y, u0, v1), vert(r.XMax(), r.y, u1, v1),
                              vert(r.XMax(), r.YMax(), u1, v0), vert(r.x, r.YMax(), u0, v0)})
    _verts.push_back(v);
  for (int k : {0, 1, 2, 0, 2, 3}) _idx.push_back(k);
  // A pixel of slack: triangle edges may touch the pixel beyond the rounded box.
  Record(op, {box.x - 1, box.y - 1, box.w + 2, box.h + 2});
  return true;
}

// Draws a plain colour, a nine-slice panel, or a whole or partly filled picture. The rectangle is
// taken by value because the aspect and fill steps shrink it before it reaches Quad.
void GraphicsImpl::DrawImage(const Image& img, const Node& n, Rect r, const Affine& m,
                             float alpha) {
  Color c = img.color;
  c.a = c.ClampedAlpha() * alpha;
  if (!img.sprite) {  // a plain rectangle of colour
    if (Quad(nullptr, {}, 0, 0, r, m, c)) ++_stats.images;
    return;
  }
  Sprite* s = img.sprite;
  auto* st = dynamic_cast<SdlTexture*>(s->texture.get());
  // A picture read from a file is decoded only if no kept stretched copy can stand in for it.
  SdlTexture* pic = st && st->owner == this && !st->file.empty() && !s->Empty() ? st : nullptr;
  // EnsureTexture is left out when pic is set, as Quad settles that texture itself. It may replace
  // the sprite's texture, which is why st is read again below.
  SDL_Texture* tex = pic || (s->Empty() && !s->texture) ? nullptr : EnsureTexture(s);
  // A picture another renderer had loaded is loaded afresh for this one, in place of the old.
  st = dynamic_cast<SdlTexture*>(s->texture.get());
  if (!tex && !pic) {
    ++_stats.skipped;  // a missing picture (logged when it was loaded)
    return;
  }
  int W = s->width, H = s->height;
  bool opaque = st && st->opaque;
  bool sliced = img.type == Image::Type::Sliced &&
                (s->borderL > 0 || s->borderR > 0 || s->borderT > 0 || s->borderB > 0);
  if (sliced) {
    float ppu = img.pixelsPerUnit > 0 ? img.pixelsPerUnit : 1.f;
    // Borders are in picture pixels and are divided into local units: 20 pixels at 2 per unit are
    // 10 units wide.
    float l = s->borderL / ppu, rr = s->borderR / ppu, b = s->borderB / ppu, t = s->borderT / ppu;
    // Borders wider than the rectangle shrink together, as panels do when squeezed.
    if (l + rr > r.w && l + rr > 0) {
      // Borders of 30 and 10 in a width of 20 get k = 0.5 and become 15 and 5, leaving the middle
      // empty instead of overlapping.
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
    // The cuts in the picture use the full borders even when the drawn ones were squeezed, so
    // corners are scaled down and not cropped.
    int sx[4] = {0, BL, W - BR, W};
    int sy[4] = {H, H - BB, BT, 0};  // texture rows run down, local y runs up
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) {
        // Row 0 is the bottom one. With H 100, bottom border 10 and top border 20, sy is 100, 90,
        // 20, 0, so that row reads 10 rows from y 90.
        SDL_Rect src{sx[i], sy[j + 1], sx[i + 1] - sx[i], sy[j] - sy[j + 1]};
        if (src.w <= 0 || src.h <= 0) continue;
        if (Quad(tex, src, W, H, {xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]}, m, c, opaque,
                 i == 1 || j == 1, true, pic))
          ++_stats.images;
      }
    return;
  }
  if (img.preserveAspect && W > 0 && H > 0 && r.w > 0 && r.h > 0) {
    float aspect = float(W) / H;
    Vec2 pivot = n.pivot();
    // Shrinks the longer side and shares out the spare room by the pivot: a square picture in 200
    // by 100 becomes 100 wide, and a pivot of 0.5 moves it 50 to the right.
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
  // Picture and rectangle are cut by the same fraction, so a fill reveals the picture without
  // squeezing it: a quarter of a 100 wide picture is its first 25 columns drawn over a quarter of
  // the width.
  if (img.type == Image::Type::Filled) {
    float f = std::clamp(img.fillAmount, 0.f, 1.f);
    if (f <= 0) return;
    if (img.fillMethod == Image::FillMethod::Horizontal) {
      int sw = static_cast<int>(std::lround(W * f));
      float w = r.w * f;
      if (img.fillOrigin == 1) {
        src = {W - sw, 0, sw, H};
        // XMax depends on the width, so the left edge has to be moved before r.w is changed. The
        // vertical case does the same with r.y and r.h.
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
    // A tiny fill can round to no pixels: 0.004 of 100 columns is 0.
    if (src.w <= 0 || src.h <= 0) return;
  }
  if (Quad(tex, src, W, H, r, m, c, opaque, false, true, pic)) ++_stats.images;
}

// Returns the layout kept under an address, redone when the text, width or a style field that
// moves glyphs has changed. The address merely finds the entry; the comparison decides whether it
// still fits. A new field that affects layout has to join both the comparison and the copies
// below. The result is a reference into the cache, so a later call with the same key can rewrite
// it.
GraphicsImpl::Layout& GraphicsImpl::LayoutFor(const void* key, const TextStyle& st,
                                              float width) {
  Layout& l = _layouts[key];
  l.usedFrame = _frame;
  if (l.text == st.text && l.whole == st.whole && l.fontSize == st.fontSize && l.lineSpacing == st.lineSpacing &&
      l.width == width && l.richText == st.richText && l.bold == st.bold && l.wrap == st.wrap &&
      (!l.chars.empty() || st.text.empty()))
    return l;
  l.text = st.text;
  l.whole = st.whole;
  l.fontSize = st.fontSize;
  l.lineSpacing = st.lineSpacing;
  l.width = width;
  l.richText = st.richText;
  l.bold = st.bold;
  l.wrap = st.wrap;
  // The kept draw ops came from the old glyph positions, so they must not be replayed.
  l.drawnValid = false;
  l.rubies.clear();
  // A line being typed out is laid out whole, so a phrase never jumps to the next line as it
  // grows.
  const bool typing = !st.whole.empty() && st.whole.size() > st.text.size() &&
                      st.whole.starts_with(st.text);
  l.chars = ParseRichText(typing ? st.whole : st.text, st.richText, st.bold, &l.rubies);
  // Layout is done at the nominal font size, not the window's pixel size, so resizing the window
  // doesn't move line breaks.
  int px = std::max(1, st.fontSize);
  LayoutParams p;
  p.fontSize = static_cast<float>(px);
  p.width = width;
  p.wrap = st.wrap;
  p.lineHeight = _fonts->LineSkip(px) * st.lineSpacing;
  l.laid = LayoutChars(l.chars, p,
                       [&](const StyledChar& c) { return _fonts->Advance(px, c.bold, c.cp); });
  // The count comes from parsing the visible part, so markup isn't counted as characters. With
  // "Good" typed of "Good morning", the whole phrase is laid out and its first four characters are
  // kept.
  if (typing)
    l.laid = FirstChars(l.laid, l.chars, ParseRichText(st.text, st.richText, st.bold).size());
  return l;
}

// Copies just the fields that shape the layout. Colour, outline and alignment keep their defaults
// and are filled in by DrawNode, so measuring and drawing a text agree on its layout.
GraphicsImpl::TextStyle GraphicsImpl::LayoutStyle(const Text& text) {
  TextStyle st;
  st.text = text.text;
  st.whole = text.typedWhole;
  st.fontSize = text.fontSize;
  st.lineSpacing = text.lineSpacing;
  st.richText = text.richText;
  st.bold = text.bold;
  st.wrap = text.wrap;
  return st;
}

// Uses the same key as drawing, so measuring at the width the text is drawn with costs one layout
// for both.
float GraphicsImpl::Height(const Text& text, float width) {
  return LayoutFor(&text, LayoutStyle(text), width).laid.Height();
}

// Where the last glyph ends, from the block's top left with y running down, at half the height of
// its line: on the second line at height 40, y is 60. Text without glyphs gives 0, 0.
Vec2 GraphicsImpl::EndOfText(const Text& text, float width) {
  const LaidOutText& laid = LayoutFor(&text, LayoutStyle(text), width).laid;
  if (laid.glyphs.empty()) return {0, 0};
  const PlacedGlyph& g = laid.glyphs.back();
  const int hAlign = static_cast<int>(text.alignment) % 3;
  const float lw = laid.lineWidths[g.line];
  const float left = hAlign == 0 ? 0 : hAlign == 1 ? (width - lw) / 2 : width - lw;
  return {left + g.x + g.advance, (g.line + 0.5f) * laid.lineHeight};
}

// Draws a laid out text, outlines first, then fills, then readings. For upright text the recorded
// ops are kept in the layout and replayed while nothing they depend on changes. Anything new that
// alters the glyphs' look or place has to go into DrawnFor or LayoutFor's comparison, or stale ops
// will be replayed.
void GraphicsImpl::DrawTextBlock(const void* key, const TextStyle& st, const Rect& r,
                                 const Affine& m, float alpha) {
  if (st.text.empty()) return;
  Layout& l = LayoutFor(key, st, r.w);
  const LaidOutText& laid = l.laid;
  if (laid.glyphs.empty()) return;
  // Drawn upright, a text's glyphs are plain copies that depend on nothing but what is compared
  // here; a turned one's triangles are not kept.
  const bool keep = m.AxisAligned();
  Layout::DrawnFor now{};
  if (keep) {
    now.r = r, now.m = m, now.color = st.color, now.outline = st.outline;
    now.alpha = alpha, now.scale = _scale, now.ox = _ox, now.oy = _oy;
    now.align = static_cast<int>(st.align);
    now.clip = _clip;
    // Compared byte by byte, so a float that differs in its last bit counts as a change.
    if (l.drawnValid && std::memcmp(&now, &l.drawnFor, sizeof now) == 0) {
      // These ops already carry their clip, so they bypass Record. Their page textures stay valid
      // for as long as the atlas lives, since it doesn't drop pages.
      _ops.insert(_ops.end(), l.drawn.begin(), l.drawn.end());
      _stats.glyphs += l.drawnGlyphs;
      return;
    }
  }
  const size_t firstOp = _ops.size();
  const int glyphsBefore = _stats.glyphs;
  // The destructor copies the ops added since firstOp when the function returns, including the
  // early return for text without readings.
  struct Keep {  // whichever way the drawing below ends
    GraphicsImpl& g;
    Layout& l;
    const Layout::DrawnFor& now;
    size_t firstOp;
    int glyphsBefore;
    bool on;
    ~Keep() {
      l.drawnValid = on;
      if (!on) return;
      l.drawnFor = now;
      l.drawn.assign(g._ops.begin() + static_cast<std::ptrdiff_t>(firstOp), g._ops.end());
      l.drawnGlyphs = g._stats.glyphs - glyphsBefore;
    }
  } kept{*this, l, now, firstOp, glyphsBefore, keep};
  // Glyphs are rasterised at the pixel size the window shows them at; node scale stretches them.
  int fontPx = std::max(1, st.fontSize);
  int px = std::max(1, static_cast<int>(std::lround(fontPx * _scale)));
  // Because px is rounded, k is the true ratio and not _scale: size 10 at scale 1.26 gives 13
  // pixels and k = 1.3. Dividing by k brings glyph pixels back to canvas units.
  float k = float(px) / fontPx;  // glyph pixels per canvas unit
  int outlinePx = st.outline.a > 0 ? std::max(1, static_cast<int>(std::lround(px / 14.f))) : 0;
  float total = laid.Height();
  // The alignment value packs row and column as row * 3 + column: 5 is middle row, right column.
  int vAlign = static_cast<int>(st.align) / 3, hAlign = static_cast<int>(st.align) % 3;
  // Local y runs up, so the text hangs from YMax: a 40 high text in the middle of a 100 high box
  // starts 30 below its top.
  float top = r.YMax() - (vAlign == 0 ? 0 : vAlign == 1 ? (r.h - total) / 2 : r.h - total);
  // Pass 0 draws the outlines and pass 1 the glyphs. Finishing one before the other keeps an
  // outline from covering its neighbour's fill.
  for (int pass = outlinePx > 0 ? 0 : 1; pass < 2; ++pass) {
    for (const PlacedGlyph& g : laid.glyphs) {
      const StyledChar& ch = l.chars[g.index];
      Color c = ch.hasColor ? ch.color : st.color;
      if (pass == 0) c = st.outline;
      // A character with its own colour also takes the text's alpha. For the others c already is
      // the text colour, and multiplying again would count that alpha twice.
      c.a = std::clamp(c.a, 0.f, 1.f) * (ch.hasColor && pass == 1 ? st.color.ClampedAlpha() : 1.f) *
            alpha;
      if (c.a <= kMinAlpha) continue;
      uint32_t rgb = (uint32_t(ToByte(c.r)) << 16) | (uint32_t(ToByte(c.g)) << 8) | ToByte(c.b);
      // A baked glyph has its colour in the pixels, so c turns white and carries just the alpha;
      // otherwise the white glyph is tinted by c. Alpha is left out of the key, so a fade adds no
      // glyphs.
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
  // Gathers neighbouring glyphs with the same reading number. The run also ends at a line break,
  // so first and last lie on one line and the centring below holds.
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
    // Moved on before the alpha test, since its continue would otherwise repeat the same run
    // forever.
    gi0 = end;
    if (c.a <= kMinAlpha) continue;
    std::vector<StyledChar> reading = ParseRichText(l.rubies[group], false, false);
    float width = 0;
    for (auto& rc : reading) width += _fonts->Advance(rubyFont, false, rc.cp);
    float lw = laid.lineWidths[first.line];
    float left = r.x + (hAlign == 0 ? 0 : hAlign == 1 ? (r.w - lw) / 2 : r.w - lw);
    // Base characters from 100 to 160 have their middle at 130, so a reading 40 wide starts at
    // 110, plus the line's left edge.
    float x = left + (first.x + last.x + last.advance) / 2 - width / 2;
    // Raised above the line's top by 0.8 of the reading's own line height: 16 units for a height
    // of 20.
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
      // The pen moves even when there is no picture to draw, so a space in the reading keeps its
      // width.
      x += _fonts->Advance(rubyFont, false, rc.cp);
    }
  }
}

// Records a mesh as a single Geometry op. The indices are checked before anything is appended, so
// a rejected mesh leaves nothing behind in _verts or _idx.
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
    // Vertex, mesh and inherited alpha multiply: 0.5, 0.5 and 1 give 0.25.
    float a = v.color.ClampedAlpha() * ga;
    // One visible vertex is enough to keep the mesh, as alpha is blended across a triangle from
    // its corners.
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
  ++_stats.meshes;
  DrawOp op;
  op.kind = DrawOp::Geometry;
  op.tex = tex;
  op.firstVertex = static_cast<uint32_t>(_verts.size());
  op.vertices = static_cast<uint32_t>(nv);
  op.firstIndex = static_cast<uint32_t>(_idx.size());
  op.indices = static_cast<uint32_t>(ni);
  float x0 = vs[0].position.x, x1 = x0, y0 = vs[0].position.y, y1 = y0;
  for (const SDL_Vertex& v : vs) {
    x0 = std::min(x0, v.position.x), x1 = std::max(x1, v.position.x);
    y0 = std::min(y0, v.position.y), y1 = std::max(y1, v.position.y);
  }
  _verts.insert(_verts.end(), vs.begin(), vs.end());
  // Copied unshifted, since the op's indices count from firstVertex.
  _idx.insert(_idx.end(), mesh.indices.begin(), mesh.indices.end());
  // Rounded outwards with a pixel of slack: 10.3 to 20.2 gives x 9 and width 13, so the box ends
  // at 22.
  int bx = static_cast<int>(std::floor(x0)) - 1, by = static_cast<int>(std::floor(y0)) - 1;
  Record(op, {bx, by, static_cast<int>(std::ceil(x1)) + 1 - bx,
              static_cast<int>(std::ceil(y1)) + 1 - by});
}

// Draws a node's own graphics in component order, then its children over them, passing down the
// transform, rectangle and multiplied alpha. An inactive node hides its whole subtree.
void GraphicsImpl::DrawNode(Node* n, const Affine& parent, const Rect& parentRect,
                            float groupAlpha, bool isRoot) {
  if (!n->ActiveSelf()) return;
  using Role = Component::DrawRole;
  const auto& comps = n->Components();
  // The first canvas group and the first mask are the ones that count.
  const Component *group = nullptr, *mask = nullptr;
  bool drawsItself = false;
  for (auto& comp : comps) {
    Role role = comp->Role();
    if (role == Role::CanvasGroup && !group) group = comp.get();
    if (role == Role::RectMask && !mask) mask = comp.get();
    drawsItself = drawsItself || role == Role::Image || role == Role::Text || role == Role::Mesh;
  }
  float a = groupAlpha;
  // Nested groups multiply: 0.5 inside 0.5 leaves 0.25. A disabled group is ignored, though it
  // still counts as the first one.
  if (group && group->Enabled())
    a *= std::clamp(static_cast<const CanvasGroup*>(group)->alpha, 0.f, 1.f);
  if (a <= kMinAlpha) {
    ++_stats.skipped;  // a faded-out group costs nothing
    return;
  }
  // The root keeps its own rectangle and an identity transform; other nodes are resolved against
  // the parent's rectangle.
  const Rect rect = isRoot ? n->LocalRect() : n->LocalRectIn(parentRect);
  Affine m = isRoot ? Affine{} : parent * n->LocalToParentIn(parentRect);
  for (auto& comp : comps) {
    if (!drawsItself) break;
    Role role = comp->Role();
    if (role != Role::Image && role != Role::Text && role != Role::Mesh) continue;
    auto* g = static_cast<Graphic*>(comp.get());
    if (!g->Enabled()) continue;
    // A transparent graphic skips just itself. Unlike a faded group, it doesn't hide the children.
    if (g->color.ClampedAlpha() * a <= kMinAlpha) {
      ++_stats.skipped;
      continue;
    }
    if (role == Role::Image) {
      DrawImage(*static_cast<Image*>(g), *n, rect, m, a);
    } else if (role == Role::Text) {
      auto* txt = static_cast<Text*>(g);
      // Tested before the text is laid out, so text outside the clip costs neither layout nor
      // glyphs.
      if (!Visible(PixelBox(m, rect))) {
        ++_stats.skipped;
        continue;
      }
      // insert reports true for a new name alone, so a missing font is warned about once and not
      // every frame.
      if (!txt->font.empty() && _unknownFonts.insert(txt->font).second)
        Log().warn("{}: font \"{}\" is not loaded; drawn with {}", n->Path(), txt->font,
                   _fonts->File());
      TextStyle st = LayoutStyle(*txt);
      st.align = txt->alignment;
      st.color = txt->color;
      st.outline = txt->outline;
      DrawTextBlock(txt, st, rect, m, a);
    } else {
      DrawMesh(*static_cast<Mesh*>(g), m, a);
    }
  }
  SDL_Rect saved = _clip;
  // The mask cuts the children but not this node's graphics, which were recorded above under the
  // old clip. Nested masks intersect, so a child can't widen the area.
  if (mask && mask->Enabled()) {
    SDL_Rect box = PixelBox(m, rect), cut;
    if (!SDL_IntersectRect(&box, &_clip, &cut)) {
      ++_stats.skipped;  // nothing of the children can show
      return;
    }
    SetClip(cut);
  }
  for (auto& child : n->Children()) DrawNode(child.get(), m, rect, a, false);
  // The next sibling must start with the clip this node was given.
  if (!SDL_RectEquals(&saved, &_clip)) SetClip(saved);
}

// Shows a short message until the scene's time reaches _toastUntil; the first call after that
// clears the text.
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
  // Laid out at up to 600 wide to learn its size. The height and width are worked out before
  // DrawTextBlock, which uses the same key and may lay the entry out again at the narrower width.
  const Layout& l = LayoutFor(&_toast, st, 600);
  float h = l.laid.Height() + 40;
  float w = 40;
  // The box is the widest line plus 30 on each side: a line of 200 gives 260, and the text below
  // gets 200 back.
  for (float lw : l.laid.lineWidths) w = std::max(w, lw + 60);
  // Centred across, with its lower edge 160 units above -kCanvasHeight / 2.
  Rect box{-w / 2, -kCanvasHeight / 2 + 160, w, h};
  Quad(nullptr, {}, 0, 0, box, Affine{}, {0.1f, 0.1f, 0.1f, 0.85f});
  DrawTextBlock(&_toast, st, {box.x + 30, box.y + 20, w - 60, h - 40}, Affine{}, 1.f);
}

}  // namespace nz::sdl
