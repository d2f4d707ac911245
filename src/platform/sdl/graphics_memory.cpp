// The pictures' memory: decoding a file's picture into a texture, keeping a still picture
// stretched at the size it is drawn, and letting both go when the screens that drew them are left.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstring>

#include "engine/log.h"
#include "platform/sdl/graphics_impl.h"

namespace nz::sdl {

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

}  // namespace nz::sdl
