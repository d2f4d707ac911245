// Drawing the node tree with SDL's renderer: in a letterboxed window, or on an offscreen surface
// for headless screenshots.
#include <SDL.h>
#include <SDL_image.h>
#include <malloc.h>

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
  // Only the size is read now: the pixels are decoded when a screen first draws the picture.
  auto t = std::make_unique<SdlTexture>();
  t->file = file;
  t->owner = this;
  if (!ReadImageSize(file, t->width, t->height) || t->width <= 0 || t->height <= 0) {
    t->owner = nullptr;  // not ours until it holds a texture
    if (!Decode(t.get())) return nullptr;
  }
  _textures.insert(t.get());
  return t;
}

bool GraphicsImpl::DecodeNow(Texture& texture) {
  auto* t = dynamic_cast<SdlTexture*>(&texture);
  return t && (t->tex || Decode(t));
}

bool GraphicsImpl::Decode(SdlTexture* t) {
  if (t->file.empty()) return false;
  SDL_Surface* s = IMG_Load(t->file.c_str());
  if (!s) {
    Log().warn("cannot read the picture {}: {}", t->file, IMG_GetError());
    t->file.clear();  // not tried again every frame
    return false;
  }
  bool opaque = false;
  SDL_Texture* tex = TextureOf(s, &opaque);
  int w = s->w, h = s->h;
  SDL_FreeSurface(s);
  if (!tex) {
    Log().warn("cannot make a texture of {}: {}", t->file, SDL_GetError());
    t->file.clear();
    return false;
  }
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
  t->width = w;
  t->height = h;
  t->tex = tex;
  t->owner = this;
  t->opaque = opaque;
  t->usedFrame = _frame;
  _pictureBytes += size_t(w) * h * 4;
  return true;
}

SDL_Texture* GraphicsImpl::TextureOf(SDL_Surface* s, bool* opaque) {
  // The texture SDL would make of the picture, in the same format, made without a third copy of
  // the picture on the way: a decode holds the file's pixels and the texture, nothing more.
  const SDL_PixelFormat* f = s->format;
  SDL_RendererInfo info;
  bool plain = SDL_GetRendererInfo(_renderer, &info) == 0 && !SDL_HasColorKey(s) &&
               !(s->flags & SDL_RLEACCEL) && (f->BytesPerPixel == 4 || f->palette);
  Uint32 format = SDL_PIXELFORMAT_UNKNOWN;
  for (Uint32 k = 0; plain && k < info.num_texture_formats; ++k)
    if (info.texture_formats[k] == f->format) format = f->format;
  if (plain && format == SDL_PIXELFORMAT_UNKNOWN) {
    // Palette pictures become the renderer's first format without alpha when every colour is
    // opaque; any other picture goes SDL's own way.
    for (int k = 0; f->palette && k < f->palette->ncolors; ++k)
      if (f->palette->colors[k].a != 0xFF) plain = false;
    for (Uint32 k = 0; plain && f->palette && k < info.num_texture_formats; ++k)
      if (!SDL_ISPIXELFORMAT_FOURCC(info.texture_formats[k]) &&
          !SDL_ISPIXELFORMAT_ALPHA(info.texture_formats[k])) {
        format = info.texture_formats[k];
        break;
      }
    if (format == SDL_PIXELFORMAT_UNKNOWN || SDL_BYTESPERPIXEL(format) != 4) plain = false;
  }
  if (!plain) {
    SDL_Texture* tex = SDL_CreateTextureFromSurface(_renderer, s);
    *opaque = tex && SurfaceOpaque(s);
    return tex;
  }
  SDL_Texture* tex = SDL_CreateTexture(_renderer, format, SDL_TEXTUREACCESS_STATIC, s->w, s->h);
  if (!tex) return nullptr;
  *opaque = true;
  bool ok = true;
  if (format == f->format) {
    ok = SDL_UpdateTexture(tex, nullptr, s->pixels, s->pitch) == 0;
    for (int y = 0; ok && f->Amask && *opaque && y < s->h; ++y) {
      auto* row =
          reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
      for (int x = 0; x < s->w; ++x)
        if ((row[x] & f->Amask) != f->Amask) {
          *opaque = false;
          break;
        }
    }
  } else {
    // A palette picture: its colours looked up a band of rows at a time.
    constexpr int kBand = 32;
    SDL_Surface* to = SDL_CreateRGBSurfaceWithFormat(0, s->w, kBand, 32, format);
    ok = to != nullptr;
    for (int y = 0; ok && y < s->h; y += kBand) {
      int rows = std::min(kBand, s->h - y);
      SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(
          static_cast<uint8_t*>(s->pixels) + size_t(y) * s->pitch, s->w, rows, f->BitsPerPixel,
          s->pitch, f->format);
      SDL_Rect r{0, y, s->w, rows};
      ok = from && SDL_SetSurfacePalette(from, f->palette) == 0 &&
           SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE) == 0 &&
           SDL_BlitSurface(from, nullptr, to, nullptr) == 0 &&
           SDL_UpdateTexture(tex, &r, to->pixels, to->pitch) == 0;
      if (from) SDL_FreeSurface(from);
    }
    if (to) SDL_FreeSurface(to);
  }
  if (!ok) {
    SDL_DestroyTexture(tex);
    return nullptr;
  }
  return tex;
}

void GraphicsImpl::Unload(SdlTexture* t, bool keepCopies) {
  for (auto it = _stretched.begin(); it != _stretched.end();) {
    bool its = it->first.tex == t || (t->tex && it->first.tex == t->tex);
    if (its && !(keepCopies && it->first.tex == t)) {
      if (it->second.tex) SDL_DestroyTexture(it->second.tex);
      it = _stretched.erase(it);
    } else {
      ++it;
    }
  }
  // Draws of a file's picture are told apart by the picture, not by its texture, so only a
  // picture going away (whose address a new one may take) needs the next frame drawn whole.
  if (!keepCopies) _wholeNext = true;
  if (!t->tex) return;
  SDL_DestroyTexture(t->tex);
  t->tex = nullptr;
  if (!t->file.empty()) _pictureBytes -= size_t(t->width) * t->height * 4;
}

namespace {

size_t TextureBytes(SDL_Texture* t) {
  int w = 0, h = 0;
  if (!t || SDL_QueryTexture(t, nullptr, nullptr, &w, &h) != 0) return 0;
  return size_t(w) * h * 4;
}

}  // namespace

size_t GraphicsImpl::CopyBytes() const {
  size_t bytes = 0;
  for (const auto& [key, st] : _stretched) bytes += TextureBytes(st.tex);
  return bytes;
}

size_t GraphicsImpl::TrimCopies() {
  // Stretched copies of pictures no longer drawn at that size go a few frames later (a picture
  // drawn at another size for a frame comes back to its copy); a screen left behind keeps its
  // pictures, not copies as large as the window. Copies of pictures gone from the screen go at
  // once, but for a small keep (a button that blinks off for a frame is not stretched again), so
  // the screen being left holds none of them while the next one makes its own.
  constexpr size_t kGoneKeep = 256u << 10;
  size_t freed = 0;
  std::vector<std::pair<size_t, decltype(_stretched)::iterator>> gone;
  for (auto it = _stretched.begin(); it != _stretched.end();) {
    Stretch& st = it->second;
    if (st.usedFrame == _frame) {
      ++it;
      continue;
    }
    if (_frame - st.usedFrame > 8) {
      freed += TextureBytes(st.tex);
      if (st.tex) SDL_DestroyTexture(st.tex);
      it = _stretched.erase(it);
      continue;
    }
    auto* pic = static_cast<SdlTexture*>(const_cast<void*>(it->first.tex));
    bool file = _textures.count(pic) > 0;
    bool shown = !file || pic->usedFrame == _frame || pic->copyFrame == _frame;
    if (!shown && st.tex) gone.push_back({TextureBytes(st.tex), it});
    ++it;
  }
  // The smallest stay.
  std::sort(gone.begin(), gone.end(), [](auto& a, auto& b) { return a.first < b.first; });
  size_t kept = 0;
  for (auto& [bytes, it] : gone) {
    kept += bytes;
    if (kept <= kGoneKeep) continue;
    freed += bytes;
    SDL_DestroyTexture(it->second.tex);
    _stretched.erase(it);
  }
  return freed;
}

void GraphicsImpl::TrimPictures() {
  // Pictures of screens the player has left stay while they fit in a small budget, so going
  // back to a screen is quick; past it the oldest go.
  constexpr size_t kIdleBudget = 6u << 20;
  size_t idle = 0;
  for (SdlTexture* t : _textures) {
    if (!t->tex || t->file.empty() || t->usedFrame == _frame) continue;
    // A picture shown only through its stretched copy needs no pixels of its own meanwhile.
    if (t->copyFrame == _frame)
      Unload(t);
    else
      idle += size_t(t->width) * t->height * 4;
  }
  if (idle <= kIdleBudget) return;  // the usual frame: nothing more to look at
  std::vector<SdlTexture*> old;
  for (SdlTexture* t : _textures)
    if (t->tex && !t->file.empty() && t->usedFrame != _frame) old.push_back(t);
  std::sort(old.begin(), old.end(),
            [](SdlTexture* a, SdlTexture* b) { return a->usedFrame < b->usedFrame; });
  for (SdlTexture* t : old) {
    if (idle <= kIdleBudget) break;
    idle -= size_t(t->width) * t->height * 4;
    Unload(t);
  }
}

SDL_Texture* GraphicsImpl::EnsureTexture(Sprite* s) {
  if (!s) return nullptr;
  auto* st = dynamic_cast<SdlTexture*>(s->texture.get());
  if (st && st->owner == this && (st->tex || Decode(st))) {
    st->usedFrame = _frame;
    return st->tex;
  }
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
  if (st && st->owner == this) return nullptr;  // its file cannot be read (logged)
  // Loaded before a renderer was there (or by another one): load it for this renderer.
  if (s->file.empty() || _failedFiles.count(s->file)) return nullptr;
  auto t = LoadTexture(s->file);
  auto* raw = static_cast<SdlTexture*>(t.get());
  if (!t || (!raw->tex && !Decode(raw))) {
    _failedFiles.insert(s->file);
    return nullptr;
  }
  raw->usedFrame = _frame;
  s->width = t->width;
  s->height = t->height;
  s->texture = std::move(t);
  return raw->tex;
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

void GraphicsImpl::SetClip(const SDL_Rect& r) { _clip = r; }

void GraphicsImpl::Record(DrawOp op, const SDL_Rect& box) {
  op.clip = _clip;
  // What a draw list compares: the box it touches (for a copy, its destination).
  if (op.kind == DrawOp::Geometry) op.dst = box;
  _ops.push_back(op);
}

bool GraphicsImpl::DrawnFrom(DrawOp& op, SdlTexture* pic) {
  op.pic = pic;
  Stretch* kept = nullptr;
  if (op.cacheable && (op.src.w != op.dst.w || op.src.h != op.dst.h) && StretchKept(op)) {
    // At rest two frames running, a picture is kept stretched at the size it is drawn; one
    // stretched anew every frame is in a tween and keeps drawing from its own pixels. So does one
    // drifting slowly across the screen, whose drawn size wavers by a pixel as its edges round
    // apart: a copy made at each such size would be dropped again a few frames later.
    auto [it, fresh] = _stretched.try_emplace(KeyOf(op), Stretch{nullptr, _frame, op.x, op.y});
    kept = &it->second;
    if (!fresh && kept->usedFrame == _frame) kept->many = true;  // a second place this frame
    bool seenLast = !fresh && kept->usedFrame + 1 >= _frame &&
                    (kept->many || (kept->x == op.x && kept->y == op.y));
    kept->usedFrame = _frame;
    kept->x = op.x, kept->y = op.y;
    if (kept->tex) {
      pic->copyFrame = _frame;
      op.tex = kept->tex;
      op.fromCopy = true;
      return true;
    }
    if (!seenLast) kept = nullptr;
  }
  if (!pic->tex && !Decode(pic)) return false;
  pic->usedFrame = _frame;
  op.tex = pic->tex;
  if (kept && (kept->tex = MakeStretch(op))) {
    op.tex = kept->tex;
    op.fromCopy = true;
  }
  return true;
}

bool GraphicsImpl::Quad(SDL_Texture* tex, const SDL_Rect& src, int texW, int texH, const Rect& r,
                        const Affine& m, Color c, bool opaque, bool stretchPiece, bool still,
                        SdlTexture* pic) {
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
    DrawOp op;
    op.dst = dst;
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
      op.clip = _clip;
      if (!DrawnFrom(op, pic)) {
        ++_stats.skipped;
        return false;
      }
      op.blend = pic->opaque && ca == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
    }
    Record(op, dst);
    return true;
  }
  // Rotated or skewed: two triangles.
  SDL_Rect box = PixelBox(m, r);
  if (!Visible(box)) return false;
  if (pic) {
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
  op.firstVertex = static_cast<uint32_t>(_verts.size());
  op.vertices = 4;
  op.firstIndex = static_cast<uint32_t>(_idx.size());
  op.indices = 6;
  for (const SDL_Vertex& v : {vert(r.x, r.y, u0, v1), vert(r.XMax(), r.y, u1, v1),
                              vert(r.XMax(), r.YMax(), u1, v0), vert(r.x, r.YMax(), u0, v0)})
    _verts.push_back(v);
  for (int k : {0, 1, 2, 0, 2, 3}) _idx.push_back(k);
  // A pixel of slack: triangle edges may touch the pixel beyond the rounded box.
  Record(op, {box.x - 1, box.y - 1, box.w + 2, box.h + 2});
  return true;
}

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
  SDL_Texture* tex = pic || (s->Empty() && !s->texture) ? nullptr : EnsureTexture(s);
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
                 i == 1 || j == 1, true, pic))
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
  if (Quad(tex, src, W, H, r, m, c, opaque, false, true, pic)) ++_stats.images;
}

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
  l.drawnValid = false;
  l.rubies.clear();
  // A line being typed out is laid out whole, so a phrase never jumps to the next line as it
  // grows.
  const bool typing = !st.whole.empty() && st.whole.size() > st.text.size() &&
                      st.whole.starts_with(st.text);
  l.chars = ParseRichText(typing ? st.whole : st.text, st.richText, st.bold, &l.rubies);
  int px = std::max(1, st.fontSize);
  LayoutParams p;
  p.fontSize = static_cast<float>(px);
  p.width = width;
  p.wrap = st.wrap;
  p.lineHeight = _fonts->LineSkip(px) * st.lineSpacing;
  l.laid = LayoutChars(l.chars, p,
                       [&](const StyledChar& c) { return _fonts->Advance(px, c.bold, c.cp); });
  if (typing)
    l.laid = FirstChars(l.laid, l.chars, ParseRichText(st.text, st.richText, st.bold).size());
  return l;
}

float GraphicsImpl::Height(const Text& text, float width) {
  TextStyle st;
  st.text = text.text;
  st.whole = text.typedWhole;
  st.fontSize = text.fontSize;
  st.lineSpacing = text.lineSpacing;
  st.richText = text.richText;
  st.bold = text.bold;
  st.wrap = text.wrap;
  return LayoutFor(&text, st, width).laid.Height();
}

Vec2 GraphicsImpl::EndOfText(const Text& text, float width) {
  TextStyle st;
  st.text = text.text;
  st.whole = text.typedWhole;
  st.fontSize = text.fontSize;
  st.lineSpacing = text.lineSpacing;
  st.richText = text.richText;
  st.bold = text.bold;
  st.wrap = text.wrap;
  const LaidOutText& laid = LayoutFor(&text, st, width).laid;
  if (laid.glyphs.empty()) return {0, 0};
  const PlacedGlyph& g = laid.glyphs.back();
  const int hAlign = static_cast<int>(text.alignment) % 3;
  const float lw = laid.lineWidths[g.line];
  const float left = hAlign == 0 ? 0 : hAlign == 1 ? (width - lw) / 2 : width - lw;
  return {left + g.x + g.advance, (g.line + 0.5f) * laid.lineHeight};
}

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
    if (l.drawnValid && std::memcmp(&now, &l.drawnFor, sizeof now) == 0) {
      _ops.insert(_ops.end(), l.drawn.begin(), l.drawn.end());
      _stats.glyphs += l.drawnGlyphs;
      return;
    }
  }
  const size_t firstOp = _ops.size();
  const int glyphsBefore = _stats.glyphs;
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
  _idx.insert(_idx.end(), mesh.indices.begin(), mesh.indices.end());
  int bx = static_cast<int>(std::floor(x0)) - 1, by = static_cast<int>(std::floor(y0)) - 1;
  Record(op, {bx, by, static_cast<int>(std::ceil(x1)) + 1 - bx,
              static_cast<int>(std::ceil(y1)) + 1 - by});
}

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
  if (group && group->Enabled())
    a *= std::clamp(static_cast<const CanvasGroup*>(group)->alpha, 0.f, 1.f);
  if (a <= kMinAlpha) {
    ++_stats.skipped;  // a faded-out group costs nothing
    return;
  }
  const Rect rect = isRoot ? n->LocalRect() : n->LocalRectIn(parentRect);
  Affine m = isRoot ? Affine{} : parent * n->LocalToParentIn(parentRect);
  for (auto& comp : comps) {
    if (!drawsItself) break;
    Role role = comp->Role();
    if (role != Role::Image && role != Role::Text && role != Role::Mesh) continue;
    auto* g = static_cast<Graphic*>(comp.get());
    if (!g->Enabled()) continue;
    if (g->color.ClampedAlpha() * a <= kMinAlpha) {
      ++_stats.skipped;
      continue;
    }
    if (role == Role::Image) {
      DrawImage(*static_cast<Image*>(g), *n, rect, m, a);
    } else if (role == Role::Text) {
      auto* txt = static_cast<Text*>(g);
      if (!Visible(PixelBox(m, rect))) {
        ++_stats.skipped;
        continue;
      }
      if (!txt->font.empty() && _unknownFonts.insert(txt->font).second)
        Log().warn("{}: font \"{}\" is not loaded; drawn with {}", n->Path(), txt->font,
                   _fonts->File());
      TextStyle st;
      st.text = txt->text;
      st.whole = txt->typedWhole;
      st.fontSize = txt->fontSize;
      st.lineSpacing = txt->lineSpacing;
      st.richText = txt->richText;
      st.bold = txt->bold;
      st.wrap = txt->wrap;
      st.align = txt->alignment;
      st.color = txt->color;
      st.outline = txt->outline;
      DrawTextBlock(txt, st, rect, m, a);
    } else {
      DrawMesh(*static_cast<Mesh*>(g), m, a);
    }
  }
  SDL_Rect saved = _clip;
  if (mask && mask->Enabled()) {
    SDL_Rect box = PixelBox(m, rect), cut;
    if (!SDL_IntersectRect(&box, &_clip, &cut)) {
      ++_stats.skipped;  // nothing of the children can show
      return;
    }
    SetClip(cut);
  }
  for (auto& child : n->Children()) DrawNode(child.get(), m, rect, a, false);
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

bool GraphicsImpl::SameOp(const DrawOp& a, const std::vector<SDL_Vertex>& av,
                          const std::vector<int>& ai, const DrawOp& b,
                          const std::vector<SDL_Vertex>& bv, const std::vector<int>& bi) const {
  if (a.kind != b.kind || a.blend != b.blend || a.scale != b.scale || a.flip != b.flip ||
      a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a || a.pic != b.pic ||
      // A file's picture looks the same from its pixels and from its copy stretched as drawn.
      (!a.pic && a.tex != b.tex) ||
      !SDL_RectEquals(&a.dst, &b.dst) || !SDL_RectEquals(&a.clip, &b.clip))
    return false;
  if (a.kind == DrawOp::Copy) return SDL_RectEquals(&a.src, &b.src);
  if (a.kind != DrawOp::Geometry) return true;
  if (a.vertices != b.vertices || a.indices != b.indices) return false;
  for (uint32_t k = 0; k < a.vertices; ++k) {
    const SDL_Vertex &x = av[a.firstVertex + k], &y = bv[b.firstVertex + k];
    if (std::memcmp(&x.position, &y.position, sizeof x.position) ||
        std::memcmp(&x.color, &y.color, sizeof x.color) ||
        std::memcmp(&x.tex_coord, &y.tex_coord, sizeof x.tex_coord))
      return false;
  }
  return std::equal(ai.begin() + a.firstIndex, ai.begin() + a.firstIndex + a.indices,
                    bi.begin() + b.firstIndex);
}

namespace {

SDL_Rect Unite(const SDL_Rect& a, const SDL_Rect& b) {
  if (a.w <= 0 || a.h <= 0) return b;
  if (b.w <= 0 || b.h <= 0) return a;
  SDL_Rect u;
  SDL_UnionRect(&a, &b, &u);
  return u;
}

// All of a texture: a kept copy is drawn from the whole of it.
SDL_Rect WholeOf(SDL_Texture* t) {
  SDL_Rect r{0, 0, 0, 0};
  SDL_QueryTexture(t, nullptr, nullptr, &r.w, &r.h);
  return r;
}

// The part of the output an op can touch.
SDL_Rect Touched(const SDL_Rect& dst, const SDL_Rect& clip) {
  SDL_Rect t{0, 0, 0, 0};
  return SDL_IntersectRect(&dst, &clip, &t) ? t : SDL_Rect{0, 0, 0, 0};
}

}  // namespace

SDL_Rect GraphicsImpl::Damage(bool* nothing) {
  SDL_Rect all{0, 0, _outW, _outH};
  *nothing = false;
  if (_wholeNext) return all;
  const auto &now = _ops, &was = _shownOps;
  size_t n = now.size(), w = was.size(), p = 0, q = 0;
  while (p < n && p < w && SameOp(now[p], _verts, _idx, was[p], _shownVerts, _shownIdx)) ++p;
  while (q < n - p && q < w - p &&
         SameOp(now[n - 1 - q], _verts, _idx, was[w - 1 - q], _shownVerts, _shownIdx))
    ++q;
  if (p == n && n == w) {
    *nothing = true;
    return {0, 0, 0, 0};
  }
  if (!_partial) return all;
  SDL_Rect d{0, 0, 0, 0};
  if (n - p - q == w - p - q) {
    for (size_t k = p; k < n - q; ++k)
      if (!SameOp(now[k], _verts, _idx, was[k], _shownVerts, _shownIdx))
        d = Unite(Unite(d, Touched(now[k].dst, now[k].clip)), Touched(was[k].dst, was[k].clip));
  } else {
    for (size_t k = p; k < n - q; ++k) d = Unite(d, Touched(now[k].dst, now[k].clip));
    for (size_t k = p; k < w - q; ++k) d = Unite(d, Touched(was[k].dst, was[k].clip));
  }
  // A picture stretched as it is drawn samples differently when cut short: one the changed
  // area only partly covers is drawn again whole, so the area looks as a full frame would. Cut
  // exactly are copies one to one (a kept copy among them) and, in software, a stretch reaching
  // beyond the output, which SDL makes whole before it is cut.
  auto exact = [&](const DrawOp& op) {
    if (op.kind == DrawOp::Fill) return true;
    if (op.kind != DrawOp::Copy || op.flip) return false;
    if ((op.src.w == op.dst.w && op.src.h == op.dst.h) || op.fromCopy) return true;
    if (_rendererName == "software" && (op.dst.x < 0 || op.dst.y < 0 ||
                                        op.dst.x + op.dst.w > _outW || op.dst.y + op.dst.h > _outH))
      return true;
    // A texture made by code finds its copy as it is drawn: there is one, or it is made now.
    if (op.pic || !StretchKept(op)) return false;
    auto it = _stretched.find(KeyOf(op));
    return it != _stretched.end() && (it->second.tex || it->second.usedFrame + 1 >= _frame);
  };
  for (int round = 0; round < 4; ++round) {
    bool grew = false;
    for (const DrawOp& op : now) {
      if (exact(op)) continue;
      SDL_Rect t = Touched(op.dst, op.clip), in;
      if (t.w <= 0 || !SDL_IntersectRect(&t, &d, &in) || SDL_RectEquals(&in, &t)) continue;
      d = Unite(d, t);
      grew = true;
    }
    if (!grew) break;
  }
  SDL_Rect out;
  return SDL_IntersectRect(&d, &all, &out) ? out : SDL_Rect{0, 0, 0, 0};
}

bool GraphicsImpl::StretchKept(const DrawOp& op) const {
  if (!op.cacheable || _rendererName != "software") return false;
  // A copy cut by its clip inside the output is stretched over the visible part only: keeping
  // it stretched whole would not give the same pixels.
  SDL_Rect in;
  bool inside = SDL_IntersectRect(&op.dst, &op.clip, &in) && SDL_RectEquals(&in, &op.dst);
  bool beyond = op.dst.x < 0 || op.dst.y < 0 || op.dst.x + op.dst.w > _outW ||
                op.dst.y + op.dst.h > _outH;
  return inside || beyond;
}

SDL_Texture* GraphicsImpl::Stretched(const DrawOp& op) {
  StretchKey key = KeyOf(op);
  auto it = _stretched.find(key);
  if (it == _stretched.end()) {
    _stretched[key] = {nullptr, _frame};  // seen once: one stretched every frame is a tween
    return nullptr;
  }
  Stretch& st = it->second;
  bool seenLast = st.usedFrame + 1 >= _frame;
  st.usedFrame = _frame;
  if (st.tex || !seenLast) return st.tex;
  st.tex = MakeStretch(op);
  return st.tex;
}

SDL_Texture* GraphicsImpl::MakeStretch(const DrawOp& op) {
  // Kept in the picture's own format, so it blends through the same path as a stretched copy.
  Uint32 format = SDL_PIXELFORMAT_ARGB8888;
  SDL_QueryTexture(op.tex, &format, nullptr, nullptr, nullptr);
  SDL_Texture* target = SDL_GetRenderTarget(_renderer);
  auto stretch = [&](SDL_Texture* from, const SDL_Rect* src, int w, int h) -> SDL_Texture* {
    SDL_Texture* t = SDL_CreateTexture(_renderer, format, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!t) return nullptr;
    if (SDL_SetRenderTarget(_renderer, t) != 0) {
      SDL_DestroyTexture(t);
      return nullptr;
    }
    SDL_SetTextureColorMod(from, 255, 255, 255);
    SDL_SetTextureAlphaMod(from, 255);
    SDL_SetTextureBlendMode(from, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(from, static_cast<SDL_ScaleMode>(op.scale));
    SDL_RenderCopy(_renderer, from, src, nullptr);
    return t;
  };
  SDL_Texture* t = stretch(op.tex, &op.src, op.dst.w, op.dst.h);
  if (t && op.scale == SDL_ScaleModeNearest) {
    // A piece enlarged by nearest pixel is blended while it is stretched, in other arithmetic
    // than a copy drawn one to one; so its copy is kept twice as wide and drawn halved, which
    // blends the same way and picks every other column whatever the clip.
    SDL_Texture* wide = stretch(t, nullptr, 2 * op.dst.w, op.dst.h);
    SDL_DestroyTexture(t);
    t = wide;
  }
  SDL_SetRenderTarget(_renderer, target);
  SDL_RenderSetClipRect(_renderer, &_replayClip);
  if (t) SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  return t;
}

void GraphicsImpl::Issue(const DrawOp& op) {
  if (op.kind == DrawOp::Fill) {
    // Opaque, a fill is a plain store: the pixels blending at full alpha gives, at a fraction of
    // the software renderer's cost.
    if (op.a == 255) SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(_renderer, op.r, op.g, op.b, op.a);
    SDL_RenderFillRect(_renderer, &op.dst);
    if (op.a == 255) SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
    return;
  }
  if (op.kind == DrawOp::Geometry) {
    if (op.tex) {
      SDL_SetTextureColorMod(op.tex, 255, 255, 255);
      SDL_SetTextureAlphaMod(op.tex, 255);
      SDL_SetTextureBlendMode(op.tex, SDL_BLENDMODE_BLEND);
    }
    SDL_RenderGeometry(_renderer, op.tex, _verts.data() + op.firstVertex,
                       static_cast<int>(op.vertices), _idx.data() + op.firstIndex,
                       static_cast<int>(op.indices));
    return;
  }
  SDL_Texture* tex = op.tex;
  SDL_Rect src = op.fromCopy ? WholeOf(tex) : op.src;
  // A file's picture found its kept copy, if it has one, when it was recorded.
  bool stretched = !op.pic && (src.w != op.dst.w || src.h != op.dst.h) && StretchKept(op);
  if (stretched) {
    if (SDL_Texture* kept = Stretched(op)) {
      tex = kept;
      src = WholeOf(kept);
    }
  }
  SDL_SetTextureColorMod(tex, op.r, op.g, op.b);
  SDL_SetTextureAlphaMod(tex, op.a);
  SDL_ScaleMode have;
  if (SDL_GetTextureScaleMode(tex, &have) == 0 && have != op.scale) {
    SDL_RenderFlush(_renderer);  // queued copies of this texture keep the mode they were given
    SDL_SetTextureScaleMode(tex, static_cast<SDL_ScaleMode>(op.scale));
  }
  SDL_SetTextureBlendMode(tex, static_cast<SDL_BlendMode>(op.blend));
  if (op.flip)
    SDL_RenderCopyEx(_renderer, tex, &src, &op.dst, 0, nullptr,
                     static_cast<SDL_RendererFlip>(op.flip));
  else if ((src.w == op.dst.w && src.h == op.dst.h) || !CopyInSight(tex, src, op))
    SDL_RenderCopy(_renderer, tex, &src, &op.dst);
}

namespace {

// One axis of a scaled copy: the whole source pixels [a, b) whose picture covers the visible
// span [v0, v1) of the destination [d0, d0 + dn), with a pixel or more to spare on each side
// so the edge of the view blends with the pixels beyond it, and where they land [e0, e1).
// Landing places follow from the source pixels alone, so a dragged picture keeps its place and
// size; of the few ends to hand, the ones landing nearest a whole output pixel are taken.
struct Span {
  int a, b, e0, e1;
};

Span InSight(int sn, int d0, int dn, int v0, int v1) {
  // Ends looked at beyond the first: at most 8 source pixels, and no more than 16 output
  // pixels' worth, so a picture enlarged many times over is not cut much wider than its view.
  double k = double(dn) / sn;
  int choice = static_cast<int>(std::min(8.0, std::floor(16 / k)));
  auto miss = [k](int i) { return std::fabs(i * k - std::round(i * k)); };
  int a = std::max(0, static_cast<int>(std::floor((v0 - d0) / k)) - 1);
  int b = std::min(sn, static_cast<int>(std::ceil((v1 - d0) / k)) + 1);
  for (int i = a - 1, lo = std::max(0, a - choice); i >= lo; --i)
    if (miss(i) < miss(a) - 1e-9) a = i;
  for (int i = b + 1, hi = std::min(sn, b + choice); i <= hi; ++i)
    if (miss(i) < miss(b) - 1e-9) b = i;
  return {a, b, d0 + static_cast<int>(std::lround(a * k)), d0 + static_cast<int>(std::lround(b * k))};
}

}  // namespace

bool GraphicsImpl::CopyInSight(SDL_Texture* tex, const SDL_Rect& src, const DrawOp& op) {
  // Only where SDL would stretch the whole picture into a scratch surface of its full size
  // first: a destination reaching beyond the output.
  SDL_Rect out{0, 0, _outW, _outH}, view, sight;
  bool beyond = op.dst.x < 0 || op.dst.y < 0 || op.dst.x + op.dst.w > _outW ||
                op.dst.y + op.dst.h > _outH;
  if (!beyond || _rendererName != "software" || src.w <= 0 || src.h <= 0 ||
      !SDL_IntersectRect(&op.clip, &out, &view) || !SDL_IntersectRect(&op.dst, &view, &sight))
    return false;
  // The cut picture lands up to half a pixel from where the whole one would: no matter on a
  // picture zoomed and dragged about, but a screen at rest (a background a little enlarged) is
  // drawn whole so its pixels stay as they are.
  if (int64_t(sight.w) * sight.h * 2 > int64_t(op.dst.w) * op.dst.h) return false;
  Span x = InSight(src.w, op.dst.x, op.dst.w, sight.x, sight.x + sight.w);
  Span y = InSight(src.h, op.dst.y, op.dst.h, sight.y, sight.y + sight.h);
  int w = x.e1 - x.e0, h = y.e1 - y.e0;
  if (w <= 0 || h <= 0) return false;
  Uint32 format = SDL_PIXELFORMAT_ARGB8888;
  SDL_QueryTexture(tex, &format, nullptr, nullptr, nullptr);
  if (!_sight.tex || _sight.w < w || _sight.h < h || _sight.format != format) {
    if (_sight.tex) SDL_DestroyTexture(_sight.tex);
    // A little room to spare: the cut's size changes by a pixel as the picture is dragged.
    _sight = {SDL_CreateTexture(_renderer, format, SDL_TEXTUREACCESS_TARGET, w + 16, h + 16),
              w + 16, h + 16, format, _frame};
    if (!_sight.tex) return false;
  }
  _sight.usedFrame = _frame;
  SDL_Texture* target = SDL_GetRenderTarget(_renderer);
  if (SDL_SetRenderTarget(_renderer, _sight.tex) != 0) return false;
  // Stretched as SDL stretches a picture beyond the output (its own pixels, unblended), then
  // copied one to one, so the clip cuts it exactly.
  SDL_Rect part{src.x + x.a, src.y + y.a, x.b - x.a, y.b - y.a}, at{0, 0, w, h};
  SDL_SetTextureColorMod(tex, 255, 255, 255);
  SDL_SetTextureAlphaMod(tex, 255);
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
  SDL_RenderCopy(_renderer, tex, &part, &at);
  SDL_SetRenderTarget(_renderer, target);
  SDL_RenderSetClipRect(_renderer, &_replayClip);
  SDL_SetTextureColorMod(_sight.tex, op.r, op.g, op.b);
  SDL_SetTextureAlphaMod(_sight.tex, op.a);
  SDL_SetTextureBlendMode(_sight.tex, static_cast<SDL_BlendMode>(op.blend));
  SDL_Rect dst{x.e0, y.e0, w, h};
  SDL_RenderCopy(_renderer, _sight.tex, &at, &dst);
  return true;
}

void GraphicsImpl::Replay(const SDL_Rect& area, bool whole) {
  if (whole) {
    SDL_RenderSetClipRect(_renderer, nullptr);
    SDL_SetRenderDrawColor(_renderer, 0, 0, 0, 255);
    SDL_RenderClear(_renderer);
  } else {
    _replayClip = area;
    SDL_RenderSetClipRect(_renderer, &area);
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(_renderer, 0, 0, 0, 255);
    SDL_RenderFillRect(_renderer, &area);
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
  }
  _replayClip = {0, 0, 0, 0};
  for (const DrawOp& op : _ops) {
    SDL_Rect c, t;
    if (!SDL_IntersectRect(&op.clip, &area, &c) || !SDL_IntersectRect(&op.dst, &c, &t)) continue;
    if (!SDL_RectEquals(&c, &_replayClip)) {
      _replayClip = c;
      SDL_RenderSetClipRect(_renderer, &c);
    }
    Issue(op);
  }
  SDL_RenderSetClipRect(_renderer, nullptr);
  if (_sight.tex && _frame - _sight.usedFrame > 8) {  // nothing zoomed for a while
    SDL_DestroyTexture(_sight.tex);
    _sight = {};
  }
}

void GraphicsImpl::Draw(Scene& scene) {
  _lastScene = &scene;
  ++_frame;
  _stats = {};
  int renderedBefore = _atlas->Rendered();
  int w = _outW, h = _outH;
  UpdateView();
  if (w != _outW || h != _outH) _wholeNext = true;
  _ops.clear();
  _verts.clear();
  _idx.clear();
  SetClip(_canvasClip);
  DrawNode(scene.Root(), Affine{}, Rect{}, 1.f, true);
  DrawToast(scene);
  _stats.glyphsRendered = _atlas->Rendered() - renderedBefore;
  SDL_Rect all{0, 0, _outW, _outH};
  if (_canvasTarget) {  // a screenshot drawn apart: the window's own frame stays as it is
    Replay(all, true);
    return;
  }
  // What this frame does not draw goes before it is drawn, so its scratch space and what it
  // lets go are never held together.
  const size_t pictures = _pictureBytes;
  const size_t freed = TrimCopies();
  TrimPictures();
  // What a screen left behind freed, and what the story's reading threads freed in their own
  // heaps, goes back to the system now and then instead of waiting in the allocator.
  if (_window && (_frame % 600 == 1 || freed + (pictures - _pictureBytes) >= (1u << 20)))
    malloc_trim(0);
  bool nothing = false;
  SDL_Rect area = Damage(&nothing);
  if (!nothing) {
    bool whole = SDL_RectEquals(&area, &all);
    Replay(area, whole);
    _stats.redrawX = area.x, _stats.redrawY = area.y;
    _stats.redrawW = area.w, _stats.redrawH = area.h;
    if (_pendingPresent && !_presentWhole)  // two frames before one present: show both
      area = Unite(area, _presentArea);
    _presentArea = area;
    _presentWhole = whole || (_pendingPresent && _presentWhole);
    if (_window)
      _pendingPresent = true;
    else
      SDL_RenderFlush(_renderer);
    _ops.swap(_shownOps);
    _verts.swap(_shownVerts);
    _idx.swap(_shownIdx);
    _wholeNext = false;
  }
  _drawn = true;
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
