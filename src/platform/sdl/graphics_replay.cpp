// A frame: the draw list recorded by the walk is compared with the last one shown, and only
// the area that differs is drawn again and presented; in a letterboxed window, or on an
// offscreen surface for headless screenshots.
#include <SDL.h>
#include <SDL_image.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/log.h"
#include "platform/sdl/graphics_impl.h"

namespace nz::sdl {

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
    if (!StretchThrough(tex, src, op)) SDL_RenderCopy(_renderer, tex, &src, &op.dst);
}

bool GraphicsImpl::StretchThrough(SDL_Texture* tex, const SDL_Rect& src, const DrawOp& op) {
  // A picture in a tween is stretched anew every frame. Blended, SDL would make two
  // temporary surfaces for that (the picture's size and the drawn size), zero and free them
  // each time: a background fading across the screen mapped, faulted and cleared 8 MB a frame.
  // Stretched into one kept scratch texture, then blended one to one, it is the same pixels
  // a kept copy gives, with nothing allocated.
  if (op.scale != SDL_ScaleModeLinear || op.blend != SDL_BLENDMODE_BLEND || op.fromCopy ||
      (src.w == op.dst.w && src.h == op.dst.h) || _canvasTarget)
    return false;
  if (size_t(op.dst.w) * op.dst.h < 256 * 256) return false;  // small: SDL's way is cheap
  // SDL samples a stretch cut by the clip from just the source pixels in it, unless the stretch
  // reaches beyond the output, which it makes whole before cutting: only where the two agree.
  SDL_Rect inClip;
  bool beyond = op.dst.x < 0 || op.dst.y < 0 || op.dst.x + op.dst.w > _outW ||
                op.dst.y + op.dst.h > _outH;
  bool whole = _replayClip.w <= 0 ||
               (SDL_IntersectRect(&op.dst, &_replayClip, &inClip) && SDL_RectEquals(&inClip, &op.dst));
  if (!whole && !(beyond && _rendererName == "software")) return false;
  Uint32 format = SDL_PIXELFORMAT_ARGB8888;
  if (SDL_QueryTexture(tex, &format, nullptr, nullptr, nullptr) != 0) return false;
  if (!_scratch.tex || _scratch.w != op.dst.w || _scratch.h != op.dst.h ||
      _scratch.format != format) {
    if (_scratch.tex) SDL_DestroyTexture(_scratch.tex);
    _scratch = {SDL_CreateTexture(_renderer, format, SDL_TEXTUREACCESS_TARGET, op.dst.w, op.dst.h),
                op.dst.w, op.dst.h, format, _frame};
    if (!_scratch.tex) return false;
  }
  _scratch.usedFrame = _frame;
  SDL_Texture* target = SDL_GetRenderTarget(_renderer);
  if (SDL_SetRenderTarget(_renderer, _scratch.tex) != 0) return false;
  SDL_SetTextureColorMod(tex, 255, 255, 255);
  SDL_SetTextureAlphaMod(tex, 255);
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
  SDL_RenderCopy(_renderer, tex, &src, nullptr);
  SDL_SetRenderTarget(_renderer, target);
  SDL_RenderSetClipRect(_renderer, &_replayClip);
  SDL_SetTextureColorMod(_scratch.tex, op.r, op.g, op.b);
  SDL_SetTextureAlphaMod(_scratch.tex, op.a);
  SDL_SetTextureBlendMode(_scratch.tex, SDL_BLENDMODE_BLEND);
  SDL_RenderCopy(_renderer, _scratch.tex, nullptr, &op.dst);
  return true;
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
  if (_scratch.tex && _frame - _scratch.usedFrame > 1) {  // the tween is over: it comes to rest
    SDL_DestroyTexture(_scratch.tex);
    _scratch = {};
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
