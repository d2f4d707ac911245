/*
 * Draws a transition cover as triangles in a Mesh and animates how far it is closed. A fade tweens
 * one range value through SetRange, which rebuilds the cover at once; Update rebuilds too, so a
 * new tint colour or node size shows without a fade. Rebuild compares range, size and colour with
 * those of the last build and skips the work when they agree. BuildCover and CoveredFraction are
 * static and work from their arguments alone.
 */
#include "story/mask_fade.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/tween.h"
#include "engine/ui.h"

namespace nz {

NZ_REGISTER_COMPONENT(MaskFade);

namespace {

constexpr Color kWhite{1, 1, 1, 1};

float Clamp01(float v) { return std::clamp(v, 0.f, 1.f); }

// A cell's own progress in a sweep: cells start one after the other (by delay in 0..1) and each
// grows over the rest of the range.
float CellProgress(float range, float delay, float spread) {
  // The factor 1 + spread lets a cell of delay 1 fill exactly at range 1. With spread 1, a cell of
  // delay 0.5 starts at range 0.25, is half grown at 0.5 and full at 0.75.
  return Clamp01(range * (1.f + spread) - delay * spread);
}

void AddTriangle(Mesh& m, Vec2 a, Vec2 b, Vec2 c, Color col) {
  int base = static_cast<int>(m.vertices.size());
  m.vertices.push_back({a, col, {0, 0}});
  m.vertices.push_back({b, col, {0, 0}});
  m.vertices.push_back({c, col, {0, 0}});
  m.indices.insert(m.indices.end(), {base, base + 1, base + 2});
}

void AddQuadPoints(Mesh& m, Vec2 a, Vec2 b, Vec2 c, Vec2 d, Color col) {
  int base = static_cast<int>(m.vertices.size());
  for (Vec2 p : {a, b, c, d}) m.vertices.push_back({p, col, {0, 0}});
  m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// A point is inside when the three cross products do not mix signs. This holds for either winding,
// and a point on an edge (a product of 0) counts as inside.
bool InTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  auto cross = [](Vec2 o, Vec2 u, Vec2 v) {
    return (u.x - o.x) * (v.y - o.y) - (u.y - o.y) * (v.x - o.x);
  };
  float d1 = cross(a, b, p), d2 = cross(b, c, p), d3 = cross(c, a, p);
  bool neg = d1 < 0 || d2 < 0 || d3<0, pos = d1> 0 || d2 > 0 || d3 > 0;
  return !(neg && pos);
}

}  // namespace

void MaskFade::LoadSettings(const nlohmann::json& s) {
  std::string st = s.value("style", std::string("chequer"));
  // An unknown style name falls back to the chequer.
  style = st == "eyes" ? Style::Eyes : st == "diamond" ? Style::Diamond : Style::Chequer;
  _meshPath = s.value("mesh", std::string());
  _tintPath = s.value("tint", std::string());
  // BuildCover divides by both counts, so they are kept at 1 or more.
  columns = std::max(1, s.value("columns", columns));
  rows = std::max(1, s.value("rows", rows));
  _range = Clamp01(s.value("range", _range));
}

void MaskFade::Awake() {
  Node* meshNode = GetNode();
  if (!_meshPath.empty()) {
    meshNode = GetNode()->Find(_meshPath);
    if (!meshNode && GetScene()) meshNode = GetScene()->Find(_meshPath);
  }
  // Without a mesh Rebuild does nothing, but fades still run and call their completions.
  if (meshNode) _mesh = meshNode->GetComponent<Mesh>();
  if (!_mesh) Log().warn("MaskFade {}: no mesh to draw the cover into", Name());
  // A tint set from code before Awake wins over the path in the settings.
  if (!_tintPath.empty() && !tint) {
    // The tint is looked for below this node, then beside it, then from the canvas.
    Node* t = GetNode()->Find(_tintPath);
    if (!t && GetNode()->Parent()) t = GetNode()->Parent()->Find(_tintPath);
    if (!t && GetScene()) t = GetScene()->Find(_tintPath);
    if (!t) Log().warn("MaskFade {}: no tint graphic \"{}\"", Name(), _tintPath);
    if (t) tint = t->GetComponent<Graphic>();
  }
  Rebuild();
}

void MaskFade::OnDestroy() {
  // The fade tweens capture this component, so they must not outlive it.
  if (Scene* s = GetScene()) s->Tweens().Kill(this);
}

void MaskFade::SetRange(float range) {
  _range = Clamp01(range);
  Rebuild();
}

void MaskFade::FadeIn(float time, std::function<void()> done) { Fade(1.f, time, std::move(done)); }

void MaskFade::FadeOut(float time, std::function<void()> done) {
  // From range 0.5 a fade of 2 s takes 1 s, which keeps the speed the same wherever it starts.
  Fade(0.f, time * _range, std::move(done));
}

void MaskFade::Fade(float to, float time, std::function<void()> done) {
  Scene* scene = GetScene();
  // Here done runs before Fade returns, so callers must have their own state ready before they
  // start a fade.
  if (!scene || time <= 0) {
    SetRange(to);
    if (done) done();
    return;
  }
  // Fades can overlap, so they are counted: IsFading stays true until the last one completes.
  ++_fades;
  // Earlier fades are left running: each transition's completion must still arrive, or the
  // story would stay locked behind it.
  scene->Tweens()
      .To([this] { return _range; }, [this](float v) { SetRange(v); }, to, time)
      .SetEase(Ease::Linear)
      .SetTarget(this)
      .OnComplete([this, done = std::move(done)] {
        // The count drops before the completion runs, so a completion that starts another fade
        // does not find this one still counted.
        --_fades;
        if (done) done();
      });
}

void MaskFade::Stop() {
  if (Scene* scene = GetScene()) scene->Tweens().Kill(this);
  // Killed tweens do not reach the completion that lowers the count, so it is reset here.
  _fades = 0;
}

void MaskFade::Update() { Rebuild(); }

void MaskFade::Rebuild() {
  if (!_mesh) return;
  Graphic* own = _mesh;
  // The tint lends only its red, green and blue; the cover keeps its own alpha. A tint that is the
  // mesh itself needs no copy.
  if (tint && tint != own) {
    Color c = tint->color;
    c.a = own->color.a;
    if (c != own->color) own->SetColor(c);
  }
  Vec2 size = _mesh->GetNode()->Size();
  Color col = own->color;
  // The built values start at -1, which no clamped range equals, so the first call builds.
  if (_range == _builtRange && size == _builtSize && col == _builtColor) return;
  _builtRange = _range;
  _builtSize = size;
  _builtColor = col;
  BuildCover(*_mesh, style, _mesh->GetNode()->LocalRect(), _range, columns, rows, kWhite);
  if (Scene* s = GetScene()) s->MarkDirty();
}

void MaskFade::BuildCover(Mesh& mesh, Style style, Rect area, float range, int columns, int rows,
                          Color color) {
  mesh.Clear();
  range = Clamp01(range);
  // Range 0 leaves the mesh empty, with nothing to draw.
  if (range <= 0) return;
  if (style == Style::Eyes) {
    // Two lids meeting on a curve: closed at range 1, wide open at 0.
    const float cy = area.y + area.h * 0.5f;
    const float halfW = area.w * 0.5f * 1.15f;
    // The curve is wider than the area, so at the side edges 1 - u * u is still about 0.24. With
    // the factor 2.1 the lids there open to about 0.51 of the height near range 0, just past the
    // half they need to clear the corners.
    const float open = std::pow(1.f - range, 1.5f) * (area.h * 2.1f);
    const int n = 32;
    for (int i = 0; i < n; ++i) {
      float x0 = area.x + area.w * i / n, x1 = area.x + area.w * (i + 1) / n;
      auto lid = [&](float x) {
        float u = (x - (area.x + area.w * 0.5f)) / halfW;
        return std::max(0.f, open * (1.f - u * u));
      };
      float top = area.YMax(), bottom = area.y;
      float u0 = std::min(top, cy + lid(x0)), u1 = std::min(top, cy + lid(x1));
      float l0 = std::max(bottom, cy - lid(x0)), l1 = std::max(bottom, cy - lid(x1));
      if (u0 < top || u1 < top)
        AddQuadPoints(mesh, {x0, u0}, {x1, u1}, {x1, top}, {x0, top}, color);
      if (l0 > bottom || l1 > bottom)
        AddQuadPoints(mesh, {x0, bottom}, {x1, bottom}, {x1, l1}, {x0, l0}, color);
    }
    return;
  }
  const float cw = area.w / columns, ch = area.h / rows;
  // A grid of one cell would give 0 here and a division by zero in the sweep.
  const int diag = std::max(1, columns + rows - 2);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      Vec2 centre{area.x + cw * (c + 0.5f), area.y + ch * (r + 0.5f)};
      // Sweep from the top left; in the chequer the dark squares come first, then the light ones.
      float sweep = static_cast<float>(c + (rows - 1 - r)) / diag;
      if (style == Style::Chequer) {
        // Dark squares get delays from 0 to 0.5 and light ones from 0.5 to 1, so the two waves
        // follow each other across the same diagonal.
        float delay = ((c + r) % 2 == 0 ? 0.f : 0.5f) + sweep * 0.5f;
        float p = CellProgress(range, delay, 1.f);
        if (p <= 0) continue;
        // A hair larger than the cell at the end, so the finished cover has no seams.
        float hw = cw * 0.5f * p + (p >= 1 ? 0.5f : 0.f),
              hh = ch * 0.5f * p + (p >= 1 ? 0.5f : 0.f);
        AddQuadPoints(mesh, {centre.x - hw, centre.y - hh}, {centre.x + hw, centre.y - hh},
                      {centre.x + hw, centre.y + hh}, {centre.x - hw, centre.y + hh}, color);
      } else {
        // With spread 0.8 the last diamond starts at range 0.8 / 1.8, about 0.44, and is full at
        // 1.
        float p = CellProgress(range, sweep, 0.8f);
        if (p <= 0) continue;
        // A diamond with half-diagonals of one cell covers its own cell entirely.
        float dx = cw * p + 0.5f, dy = ch * p + 0.5f;
        AddTriangle(mesh, {centre.x, centre.y - dy}, {centre.x + dx, centre.y},
                    {centre.x, centre.y + dy}, color);
        AddTriangle(mesh, {centre.x, centre.y - dy}, {centre.x, centre.y + dy},
                    {centre.x - dx, centre.y}, color);
      }
    }
  }
}

float MaskFade::CoveredFraction(const Mesh& mesh, Rect area, int samples) {
  int hit = 0, total = 0;
  for (int i = 0; i < samples; ++i) {
    for (int j = 0; j < samples; ++j) {
      Vec2 p{area.x + area.w * (i + 0.5f) / samples, area.y + area.h * (j + 0.5f) / samples};
      ++total;
      // The search stops at the first triangle that holds the sample, so overlapping cells count a
      // point once.
      for (size_t k = 0; k + 2 < mesh.indices.size(); k += 3) {
        if (InTriangle(p, mesh.vertices[mesh.indices[k]].position,
                       mesh.vertices[mesh.indices[k + 1]].position,
                       mesh.vertices[mesh.indices[k + 2]].position)) {
          ++hit;
          break;
        }
      }
    }
  }
  return total ? static_cast<float>(hit) / total : 0.f;
}

}  // namespace nz
