/*
 * Animates and shapes what scene nodes draw: drifting positions, picture sequences, a pulsing
 * scale, a row that opens on a tap, and a gradient image cut at a fill amount. Settings come from
 * JSON, and most values keep their present setting when a key is missing. Tweens start on enable
 * and are killed on disable and destroy, with the component itself as the target they are found
 * by. The gradient image rebuilds its mesh from a plain quad in a fixed order: Subdivide measures
 * the extent, then Cut and Colorize work from it.
 */
#include "story/effects.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/node.h"
#include "engine/resources.h"
#include "engine/scene.h"

namespace nz {

NZ_REGISTER_COMPONENT(BackgroundAnimation);
NZ_REGISTER_COMPONENT(ParaparaAnimation);
NZ_REGISTER_COMPONENT(SpriteAnimation);
NZ_REGISTER_COMPONENT(IconAnimation);
NZ_REGISTER_COMPONENT(SlideButton);
NZ_REGISTER_COMPONENT(GradientImageFilled);

namespace {

// Null means either no usable setting, silently, or a path that was not found, with a warning.
Node* NodeSetting(const Component* c, const nlohmann::json& s, const char* key) {
  if (!s.contains(key) || !s[key].is_string()) return nullptr;
  std::string path = s[key].get<std::string>();
  // Below the component's node, then beside it, then from the canvas.
  Node* self = c->GetNode();
  Node* n = self ? self->Find(path) : nullptr;
  if (!n && self && self->Parent()) n = self->Parent()->Find(path);
  if (!n && c->GetScene()) n = c->GetScene()->Find(path);
  if (!n) Log().warn("{}: \"{}\" not found for {}", c->ClassName(), path, key);
  return n;
}

// Keeps the order of the array, which is the order the pictures play in. A missing key gives an
// empty list, and the callers assign it, so unlike the numeric settings an earlier list is not
// kept.
std::vector<Sprite*> SpriteList(const Component* c, const nlohmann::json& s, const char* key) {
  std::vector<Sprite*> out;
  if (!s.contains(key) || !s[key].is_array() || !c->GetScene()) return out;
  for (auto& v : s[key])
    if (v.is_string())
      out.push_back(c->GetScene()->GetResources().LoadSprite(v.get<std::string>()));
  return out;
}

}  // namespace

// A value that is not a string and a name EaseByName does not know both give the fallback.
Ease ParseEase(const nlohmann::json& v, Ease fallback) {
  if (!v.is_string()) return fallback;
  return EaseByName(v.get<std::string>()).value_or(fallback);
}

LoopType ParseLoopType(const nlohmann::json& v, LoopType fallback) {
  if (!v.is_string()) return fallback;
  std::string name = v.get<std::string>();
  if (name == "Restart") return LoopType::Restart;
  if (name == "Yoyo") return LoopType::Yoyo;
  if (name == "Incremental") return LoopType::Incremental;
  return fallback;
}

// The node's own origin in canvas coordinates, so nodes under different parents can be compared.
Vec2 WorldPosition(const Node* n) { return n->LocalToCanvas().Apply({0, 0}); }

// A local position is measured in the parent's space, hence the conversion through the parent. A
// node without one stays where it is.
void SetWorldPosition(Node* n, Vec2 canvasPos) {
  if (!n->Parent()) return;
  n->SetLocalPosition(n->Parent()->CanvasToLocal(canvasPos));
}

// ---------------------------------------------------------------- BackgroundAnimation

void BackgroundAnimation::LoadSettings(const nlohmann::json& s) {
  if (Node* n = NodeSetting(this, s, "startPos")) startPos = n;
  if (Node* n = NodeSetting(this, s, "endPos")) endPos = n;
  xVal = s.value("xVal", xVal);
  yVal = s.value("yVal", yVal);
}

void BackgroundAnimation::Update() {
  Scene* scene = GetScene();
  if (!scene) return;
  float dt = scene->DeltaTime();
  Vec2 p = WorldPosition(GetNode());
  // xVal and yVal are canvas units per second: 60 moves the node 1 unit in a frame of 1/60 second.
  p += Vec2{xVal * dt, yVal * dt};
  SetWorldPosition(GetNode(), p);
  // Only x is compared, so the wrap suits a drift to the right. The jump takes both coordinates of
  // startPos and drops any overshoot past endPos.
  if (endPos && startPos && p.x >= WorldPosition(endPos).x)
    SetWorldPosition(GetNode(), WorldPosition(startPos));
}

// ---------------------------------------------------------------- ParaparaAnimation

void ParaparaAnimation::LoadSettings(const nlohmann::json& s) {
  if (Node* n = NodeSetting(this, s, "spriteImage")) spriteImage = n->GetComponent<Image>();
  // Without a usable spriteImage setting the pictures go to the image on this component's own
  // node.
  if (!spriteImage) spriteImage = GetComponent<Image>();
  spriteTextures = SpriteList(this, s, "spriteTextures");
  animationFrameSeconds = s.value("animationFrameSeconds", animationFrameSeconds);
  debug = s.value("debug", debug);
  loop = s.value("loop", loop);
}

void ParaparaAnimation::Update() {
  // Keeps a single Flip at work. Flip clears the flag when it ends, so the next Update starts a
  // new run from the first picture even when loop is false.
  if (_running) return;
  _running = true;
  ++_starts;
  StartRoutine(Flip());
}

Routine ParaparaAnimation::Flip() {
  // The emptiness test in the condition matters: with no pictures nothing is awaited, and a
  // looping routine would never hand control back.
  do {
    for (size_t i = 0; i < spriteTextures.size(); ++i) {
      if (spriteImage) spriteImage->SetSprite(spriteTextures[i]);
      if (debug) Log().debug("ParaparaAnimation {}: picture {}", Name(), i);
      co_await Seconds(animationFrameSeconds);
    }
  } while (loop && !spriteTextures.empty());
  _running = false;
}

// ---------------------------------------------------------------- SpriteAnimation

void SpriteAnimation::LoadSettings(const nlohmann::json& s) {
  // A missing key is passed on as a null value, which ParseEase answers with the present ease.
  EaseType = ParseEase(s.value("EaseType", nlohmann::json()), EaseType);
  _loopType = ParseLoopType(s.value("loopType", nlohmann::json()), _loopType);
  _motionTime = s.value("motionTime", _motionTime);
  _motionCount = s.value("motionCount", _motionCount);
  _answerCircleList = SpriteList(this, s, "sprites");
}

void SpriteAnimation::Awake() { _answerCircleImage = GetComponent<Image>(); }

void SpriteAnimation::Show(int index) {
  if (_answerCircleList.empty()) return;
  // An ease may overshoot its ends, so the index is clamped: with 5 pictures, -1 shows picture 0
  // and 5 shows picture 4.
  index = std::clamp(index, 0, static_cast<int>(_answerCircleList.size()) - 1);
  _shown = index;
  if (_answerCircleImage) _answerCircleImage->SetSprite(_answerCircleList[index]);
}

// Finds the tween by its target, so a tween started here must call SetTarget(this) or it would
// outlive the component's disabling.
void SpriteAnimation::KillAction() {
  if (Scene* s = GetScene()) s->Tweens().Kill(this);
  _myAction.Reset();
}

// The old tween is killed before a new one starts; two at once would both write _value.
void SpriteAnimation::OnEnable() {
  Show(0);
  KillAction();
  Scene* s = GetScene();
  if (!s || _answerCircleList.empty()) return;
  // The tween's getter reads this, so it is put back to 0 before the new run.
  _value = 0;
  // The tween runs over picture indexes. With 5 pictures it goes from 0 to 4, and floor turns 2.7
  // into picture 2; the last picture shows only once the value reaches 4.
  float last = static_cast<float>(_answerCircleList.size() - 1);
  _myAction = s->Tweens()
                  .To([this] { return _value; }, [this](float v) { _value = v; }, last, _motionTime)
                  .SetEase(EaseType)
                  .SetLoops(_motionCount, _loopType)
                  .SetTarget(this)
                  .OnUpdate([this] { Show(static_cast<int>(std::floor(_value))); });
}

void SpriteAnimation::OnDisable() {
  Show(0);
  KillAction();
}

// The tween's callbacks hold this, so it must be gone before the component is.
void SpriteAnimation::OnDestroy() { KillAction(); }

// ---------------------------------------------------------------- IconAnimation

void IconAnimation::LoadSettings(const nlohmann::json& s) {
  EaseType = ParseEase(s.value("EaseType", nlohmann::json()), EaseType);
  _loopType = ParseLoopType(s.value("loopType", nlohmann::json()), _loopType);
  _addScale = s.value("addScale", _addScale);
  _motionTime = s.value("motionTime", _motionTime);
}

// Taken once, before any pulse has run. Reading it in OnEnable instead could pick up a scale left
// halfway through a pulse and let the size creep.
void IconAnimation::Awake() { _originalScale = GetNode()->localScale(); }

void IconAnimation::KillAction() {
  if (Scene* s = GetScene()) s->Tweens().Kill(this);
  _myAction.Reset();
}

void IconAnimation::OnEnable() {
  KillAction();
  GetNode()->SetLocalScale(_originalScale);
  // The amount is added, not multiplied: with 0.1, a scale of 1 grows to 1.1 and a scale of 2 to
  // 2.1.
  Vec2 to{_originalScale.x + _addScale, _originalScale.y + _addScale};
  _myAction = tw::Scale(GetNode(), to, _motionTime)
                  .SetEase(EaseType)
                  .SetLoops(-1, _loopType)
                  .SetTarget(this);
}

// The scale stays where the pulse left it; the next OnEnable restores it.
void IconAnimation::OnDisable() { KillAction(); }
void IconAnimation::OnDestroy() { KillAction(); }

// ---------------------------------------------------------------- SlideButton

void SlideButton::LoadSettings(const nlohmann::json& s) {
  if (Node* n = NodeSetting(this, s, "button")) _button = n;
}

void SlideButton::Awake() {
  if (!_button) _button = GetNode();
  // Prevents a second listener if Awake runs again.
  if (_wired) return;
  if (auto* b = _button->GetComponent<Button>()) {
    b->AddListener([this] { Open(); });
    _wired = true;
  } else {
    Log().warn("SlideButton {}: no button to open with", Name());
  }
}

// Enlarges the row that holds the button, not the button itself. The size is set rather than added
// to, so a second tap changes nothing more.
void SlideButton::Open() {
  Node* row = _button ? _button->Parent() : nullptr;
  if (!row) return;
  row->SetSizeDelta({100, 500});
  // The list around the row has to be laid out again for the neighbours to make room.
  if (Node* list = row->Parent())
    if (auto* layout = list->GetComponent<LayoutGroup>()) layout->Rebuild();
}

// ---------------------------------------------------------------- gradient

std::vector<MeshVertex> MeshToStream(const Mesh& m) {
  // One vertex per index, so shared corners become separate copies: a quad of 4 vertices and 6
  // indices gives 6. That lets each triangle corner be moved and coloured by itself. Indexes
  // outside the vertex list are skipped.
  std::vector<MeshVertex> out;
  out.reserve(m.indices.size());
  for (int i : m.indices)
    if (i >= 0 && static_cast<size_t>(i) < m.vertices.size()) out.push_back(m.vertices[i]);
  return out;
}

// The reverse of MeshToStream, without sharing corners again: the indices simply count 0, 1, 2 and
// so on.
void StreamToMesh(const std::vector<MeshVertex>& stream, Mesh& m) {
  m.Clear();
  m.vertices = stream;
  m.indices.resize(stream.size());
  for (size_t i = 0; i < stream.size(); ++i) m.indices[i] = static_cast<int>(i);
  if (Scene* s = m.GetScene()) s->MarkDirty();
}

namespace {
float AxisOf(Vec2 v, int axis) { return axis == 0 ? v.x : v.y; }
void SetAxis(Vec2& v, int axis, float value) { (axis == 0 ? v.x : v.y) = value; }
MeshVertex LerpVertex(const MeshVertex& a, const MeshVertex& b, float t) {
  MeshVertex v;
  v.position = a.position + (b.position - a.position) * t;
  v.uv = a.uv + (b.uv - a.uv) * t;
  v.color = {Lerp(a.color.r, b.color.r, t), Lerp(a.color.g, b.color.g, t),
             Lerp(a.color.b, b.color.b, t), Lerp(a.color.a, b.color.a, t)};
  return v;
}
}  // namespace

// Each quad of the stream (six vertices: the corners 0 1 2 and 0 2 3 of an axis-aligned
// rectangle) becomes `divisions` quads along the axis, so the colours can change inside it.
void GradientEffect::Subdivide(std::vector<MeshVertex>& stream) {
  std::vector<MeshVertex> out;
  bool any = false;
  // Cut and Colorize read these afterwards. An empty stream leaves both at 0, which they treat as
  // a span of zero.
  minimum = maximum = 0;
  // Only whole groups of six are carried over; a remainder is dropped, so 8 vertices come out as
  // one quad's worth.
  for (size_t q = 0; q + 6 <= stream.size(); q += 6) {
    // Corners in order lower-left, lower-right, upper-right, upper-left.
    const MeshVertex c[4] = {stream[q], stream[q + 1], stream[q + 2], stream[q + 5]};
    // Measured over all quads together, so one gradient runs across the whole mesh instead of
    // starting again in each quad.
    for (auto& v : c) {
      float a = AxisOf(v.position, axis);
      if (!any || a < minimum) minimum = a;
      if (!any || a > maximum) maximum = a;
      any = true;
    }
    int n = std::max(1, divisions);
    for (int i = 0; i < n; ++i) {
      // With 4 divisions, strip 1 runs from 0.25 to 0.5. Its end is computed just as the start of
      // strip 2 is, so the two edges meet exactly.
      float t0 = static_cast<float>(i) / n, t1 = static_cast<float>(i + 1) / n;
      MeshVertex ll, lr, ur, ul;
      if (axis == 0) {  // split left to right
        ll = LerpVertex(c[0], c[1], t0);
        lr = LerpVertex(c[0], c[1], t1);
        ul = LerpVertex(c[3], c[2], t0);
        ur = LerpVertex(c[3], c[2], t1);
      } else {  // split bottom to top
        ll = LerpVertex(c[0], c[3], t0);
        ul = LerpVertex(c[0], c[3], t1);
        lr = LerpVertex(c[1], c[2], t0);
        ur = LerpVertex(c[1], c[2], t1);
      }
      // Same corner order as the input, so Cut can go on reading the stream in groups of six.
      for (const MeshVertex* v : {&ll, &lr, &ur, &ll, &ur, &ul}) out.push_back(*v);
    }
  }
  stream.swap(out);
}

Color GradientEffect::Sample(float t) const {
  if (colors.empty()) return {1, 1, 1, 1};
  if (colors.size() == 1) return colors[0];
  // Stretches t over the gaps between colours: with 3 colours, 0.75 becomes 1.5, halfway between
  // the second and the third.
  t = std::clamp(t, 0.f, 1.f) * static_cast<float>(colors.size() - 1);
  // At t = 1 the index would be the last colour, with none after it. Held one lower, the fraction
  // becomes 1 and gives that last colour.
  size_t i = std::min(static_cast<size_t>(t), colors.size() - 2);
  float f = t - static_cast<float>(i);
  const Color &a = colors[i], &b = colors[i + 1];
  return {Lerp(a.r, b.r, f), Lerp(a.g, b.g, f), Lerp(a.b, b.b, f), Lerp(a.a, b.a, f)};
}

// Tints by multiplying, so a white quad takes the gradient's colours as they are. The extent is
// the one measured before the cut, so colours stay in place as the fill changes: at 0.5 the cut
// edge shows the middle of the gradient.
void GradientEffect::Colorize(std::vector<MeshVertex>& stream) const {
  float span = maximum - minimum;
  for (auto& v : stream) {
    float t = span > 0 ? (AxisOf(v.position, axis) - minimum) / span : 0.f;
    Color g = Sample(t);
    v.color = {v.color.r * g.r, v.color.g * g.g, v.color.b * g.b, v.color.a * g.a};
  }
}

void GradientImageFilled::LoadSettings(const nlohmann::json& s) {
  _fillAmount = std::clamp(s.value("fillAmount", _fillAmount), 0.f, 1.f);
  std::string axis = s.value("axis", std::string("vertical"));
  // Any word other than "horizontal" means vertical.
  gradient.axis = axis == "horizontal" ? 0 : 1;
  gradient.divisions = std::max(1, s.value("divisions", gradient.divisions));
  if (s.contains("colors") && s["colors"].is_array()) {
    // The array replaces the earlier colours as a whole. Entries that cannot be parsed are left
    // out, and if none remain Sample gives white.
    gradient.colors.clear();
    for (auto& c : s["colors"]) {
      Color col;
      if (ParseColor(c, col)) gradient.colors.push_back(col);
    }
  }
  if (s.contains("sprite") && s["sprite"].is_string() && GetScene())
    sprite = GetScene()->GetResources().LoadSprite(s["sprite"].get<std::string>());
}

void GradientImageFilled::Awake() {
  if (!GetComponent<Mesh>()) Log().warn("GradientImageFilled {}: no mesh to draw into", Name());
}

void GradientImageFilled::OnEnable() { Rebuild(); }

void GradientImageFilled::Update() {
  // The mesh is built from the node's size, so a resize is noticed here and an unchanged node
  // costs one comparison.
  if (GetNode()->Size() != _builtSize) Rebuild();
}

void GradientImageFilled::OnDestroy() { tempHelper = nullptr; }

// Starts from a full white quad each time, because cutting and tinting overwrite the vertices;
// applied to their own result they would cut and tint twice. Without a mesh the size is not
// recorded.
void GradientImageFilled::Rebuild() {
  Mesh* mesh = GetComponent<Mesh>();
  if (!mesh) return;
  _builtSize = GetNode()->Size();
  mesh->Clear();
  mesh->texture = sprite;
  mesh->AddQuad(GetNode()->LocalRect(), {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1});
  ModifyMesh(*mesh);
}

// Subdivide must come first, since it sets the extent the other two use. The mesh is remembered
// for the delayed redraw in ActionGradientImage.
void GradientImageFilled::ModifyMesh(Mesh& builder) {
  tempHelper = &builder;
  std::vector<MeshVertex> stream = MeshToStream(builder);
  gradient.Subdivide(stream);
  Cut(stream);
  gradient.Colorize(stream);
  StreamToMesh(stream, builder);
}

// Pulls each vertex beyond the fill line back onto it and moves its texture coordinate along, so
// the picture is cropped, not squeezed. For an extent of 0 to 200 and a fill of 0.5 the line is at
// 100; a strip from 75 to 125 ends at 100 with f = 0.5, halfway through its texture range.
void GradientImageFilled::Cut(std::vector<MeshVertex>& stream) const {
  const int axis = gradient.axis;
  const float lo = gradient.minimum, hi = gradient.maximum;
  const float span = hi - lo;
  const float cut = lo + span * _fillAmount;
  for (size_t q = 0; q + 6 <= stream.size(); q += 6) {
    float uvMin = 0, uvMax = 0, posMin = 0, posMax = 0;
    for (size_t i = 0; i < 6; ++i) {
      float u = AxisOf(stream[q + i].uv, axis), p = AxisOf(stream[q + i].position, axis);
      if (i == 0 || u < uvMin) uvMin = u;
      if (i == 0 || u > uvMax) uvMax = u;
      if (i == 0 || p < posMin) posMin = p;
      if (i == 0 || p > posMax) posMax = p;
    }
    // Texture coordinates may run against the position (a flipped picture): take the ends that
    // belong to the quad's lower and upper positions.
    float uvAtLo = uvMin, uvAtHi = uvMax;
    for (size_t i = 0; i < 6; ++i) {
      float p = AxisOf(stream[q + i].position, axis), u = AxisOf(stream[q + i].uv, axis);
      // Exact comparison works here because posMin and posMax were copied from these same values.
      if (p == posMin) uvAtLo = u;
      if (p == posMax) uvAtHi = u;
    }
    for (size_t i = 0; i < 6; ++i) {
      MeshVertex& v = stream[q + i];
      float p = AxisOf(v.position, axis);
      float rel = span > 0 ? (p - lo) / span : 0.f;
      // Vertices on the line or below it stay as they are. With a zero span rel is 0, so nothing
      // is cut.
      if (rel <= _fillAmount) continue;
      SetAxis(v.position, axis, cut);
      // Linear in the quad's own range (a quad wholly beyond the cut collapses onto it).
      float f = posMax > posMin ? (cut - posMin) / (posMax - posMin) : 0.f;
      SetAxis(v.uv, axis, Lerp(uvAtLo, uvAtHi, f));
    }
  }
}

// Clamped to 0 through 1 and drawn at once, without waiting for Update.
void GradientImageFilled::SetFillAmount(float f) {
  _fillAmount = std::clamp(f, 0.f, 1.f);
  Rebuild();
}

void GradientImageFilled::ActionGradientImage() {
  _fillAmount = 0.25f;
  Invoke("ActionGradientImage", 2.5f, [this] {
    _fillAmount = 0.75f;
    // Null until ModifyMesh has run once, and again after OnDestroy. The quad is put back to full
    // white first, for the same reason as in Rebuild.
    if (tempHelper) {
      tempHelper->Clear();
      tempHelper->AddQuad(GetNode()->LocalRect(), {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1},
                          {1, 1, 1, 1});
      ModifyMesh(*tempHelper);
    }
  });
}

}  // namespace nz
