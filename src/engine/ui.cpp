/*
 * Implements the UI components: graphics, buttons, scroll views and layout. LoadSettings copies
 * scene JSON into fields, mostly keeping the current value when a key is absent, and has to run
 * before Awake for scroll views, because Awake resolves the paths it stored. Setters that change
 * what is drawn mark the scene dirty. Scroll handlers move the content node's anchored position
 * and then clamp it, measuring in viewport space and converting the result to the space of the
 * content's parent. Layout groups place children along a cursor, fitting text heights first so
 * that each step uses the final height.
 */
#include "engine/ui.h"

#include <algorithm>

#include "engine/log.h"
#include "engine/node.h"
#include "engine/resources.h"
#include "engine/scene.h"

namespace nz {

NZ_REGISTER_COMPONENT(Image);
NZ_REGISTER_COMPONENT(Text);
NZ_REGISTER_COMPONENT(Mesh);
NZ_REGISTER_COMPONENT(CanvasGroup);
NZ_REGISTER_COMPONENT(RectMask);
NZ_REGISTER_COMPONENT(Canvas);
NZ_REGISTER_COMPONENT(Button);
NZ_REGISTER_COMPONENT(ScrollRect);
NZ_REGISTER_COMPONENT(LayoutGroup);
NZ_REGISTER_COMPONENT(ContentSizeFitter);

namespace {

// A component that is not in a scene has nothing to mark, so its setters still work and only
// change the field.
void Dirty(const Component* c) {
  if (Scene* s = c->GetScene()) s->MarkDirty();
}

}  // namespace

// "#RRGGBB", "#RRGGBBAA" or [r, g, b(, a)] in 0..1.
bool ParseColor(const nlohmann::json& j, Color& out) {
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    // Seven characters are '#' and three hex pairs, nine add an alpha pair. On any failure out
    // keeps its old value, which callers rely on to keep their default.
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return false;
    auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    // Alpha starts at 255, so the short form is opaque: "#FF8000" fills 255, 128, 0 and leaves the
    // 255.
    unsigned v[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < (s.size() - 1) / 2; ++i) {
      int hi = hex(s[1 + i * 2]), lo = hex(s[2 + i * 2]);
      if (hi < 0 || lo < 0) return false;
      v[i] = static_cast<unsigned>(hi * 16 + lo);
    }
    out = Color::FromRGBA8(v[0], v[1], v[2], v[3]);
    return true;
  }
  if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
    for (auto& x : j)
      if (!x.is_number()) return false;
    // Array components are taken as they are, without clamping to 0..1.
    out = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(),
           j.size() == 4 ? j[3].get<float>() : 1.f};
    return true;
  }
  return false;
}

void Graphic::SetColor(Color c) {
  color = c;
  Dirty(this);
}

void Graphic::SetAlpha(float a) {
  color.a = a;
  Dirty(this);
}

void Graphic::LoadSettings(const nlohmann::json& s) {
  if (s.contains("color") && !ParseColor(s["color"], color))
    Log().warn("{}: bad colour in scene settings", GetNode() ? GetNode()->Path() : "?");
  // Read after the colour, so a separate "alpha" wins over the alpha inside "color".
  if (s.contains("alpha") && s["alpha"].is_number()) color.a = s["alpha"].get<float>();
  raycastTarget = s.value("raycastTarget", raycastTarget);
}

void Image::SetSprite(Sprite* s) {
  sprite = s;
  Dirty(this);
}

void Image::SetSpritePath(const std::string& path) {
  Scene* s = GetScene();
  // The scene owns the way to the resources, so without one the current sprite stays.
  if (!s) return;
  SetSprite(s->GetResources().LoadSprite(path));
}

void Image::SetNativeSize() {
  if (!sprite || !GetNode()) return;
  GetNode()->SetSize({static_cast<float>(sprite->width), static_cast<float>(sprite->height)});
}

void Image::LoadSettings(const nlohmann::json& s) {
  Graphic::LoadSettings(s);
  if (s.contains("sprite") && s["sprite"].is_string())
    SetSpritePath(s["sprite"].get<std::string>());
  preserveAspect = s.value("preserveAspect", preserveAspect);
  // An absent type keeps the current one, while an unrecognised name falls back to Simple.
  std::string t = s.value("imageType", std::string());
  if (t == "sliced")
    type = Type::Sliced;
  else if (t == "filled")
    type = Type::Filled;
  else if (!t.empty())
    type = Type::Simple;
  fillAmount = s.value("fillAmount", fillAmount);
  if (s.value("fillMethod", std::string()) == "vertical") fillMethod = FillMethod::Vertical;
  fillOrigin = s.value("fillOrigin", fillOrigin);
  pixelsPerUnit = s.value("pixelsPerUnit", pixelsPerUnit);
  // Comes last because it needs the sprite loaded above; without a sprite the node keeps its size.
  if (s.value("nativeSize", false)) SetNativeSize();
}

void Text::SetText(const std::string& t) {
  if (text == t) return;
  text = t;
  Dirty(this);
}

// Uses the scene's text layout when there is one, otherwise estimates from character counts. The
// result depends on the node's current width, so set the width first.
float Text::PreferredHeight() const {
  Scene* s = GetScene();
  float width = GetNode() ? GetNode()->Size().x : 0;
  if (s && s->TextLayout()) return s->TextLayout()->Height(*this, width);
  // No renderer: estimate with one full-width character per font size.
  int lines = 1;
  size_t chars = 0;
  for (unsigned char ch : text) {
    if (ch == '\n') {
      ++lines;
      chars = 0;
    } else if ((ch & 0xC0) != 0x80) {
      ++chars;
      // With width 100 and font size 30 the fourth character would reach 120, so it opens a second
      // line and counts as its first. A width of 0 breaks only at newlines. Bytes of the form
      // 10xxxxxx continue a UTF-8 character and are not counted.
      if (width > 0 && chars * fontSize > width) {
        ++lines;
        chars = 1;
      }
    }
  }
  return lines * fontSize * lineSpacing * 1.2f;
}

void Text::LoadSettings(const nlohmann::json& s) {
  Graphic::LoadSettings(s);
  // Texts take no taps unless the scene says so (the constructor's default).
  text = s.value("text", text);
  fontSize = s.value("fontSize", fontSize);
  lineSpacing = s.value("lineSpacing", lineSpacing);
  richText = s.value("richText", richText);
  bold = s.value("bold", bold);
  wrap = s.value("wrap", wrap);
  font = s.value("font", font);
  // A bad outline colour leaves the current outline, without a warning.
  if (s.contains("outline")) ParseColor(s["outline"], outline);
  static const std::pair<const char*, Align> kAligns[] = {
      {"UpperLeft", Align::UpperLeft},       {"UpperCenter", Align::UpperCenter},
      {"UpperRight", Align::UpperRight},     {"MiddleLeft", Align::MiddleLeft},
      {"MiddleCenter", Align::MiddleCenter}, {"MiddleRight", Align::MiddleRight},
      {"LowerLeft", Align::LowerLeft},       {"LowerCenter", Align::LowerCenter},
      {"LowerRight", Align::LowerRight}};
  std::string a = s.value("alignment", std::string());
  for (auto& [name, v] : kAligns)
    if (a == name) alignment = v;
}

// Appends one quad, with colours going round from the (x, y) corner: c0, c1 at the right, c2
// diagonally opposite, c3. The second texture coordinate runs against y, being 1 at r.y and 0 at
// YMax.
void Mesh::AddQuad(Rect r, Color c0, Color c1, Color c2, Color c3) {
  int base = static_cast<int>(vertices.size());
  vertices.push_back({{r.x, r.y}, c0, {0, 1}});
  vertices.push_back({{r.XMax(), r.y}, c1, {1, 1}});
  vertices.push_back({{r.XMax(), r.YMax()}, c2, {1, 0}});
  vertices.push_back({{r.x, r.YMax()}, c3, {0, 0}});
  // Two triangles share the diagonal from corner 0 to 2. The base offset lets quads pile up: after
  // one quad, the next uses 4, 5, 6 and 4, 6, 7.
  for (int i : {0, 1, 2, 0, 2, 3}) indices.push_back(base + i);
  Dirty(this);
}

void CanvasGroup::SetAlpha(float a) {
  alpha = a;
  Dirty(this);
}

void CanvasGroup::LoadSettings(const nlohmann::json& s) {
  alpha = s.value("alpha", alpha);
  interactable = s.value("interactable", interactable);
  blocksRaycasts = s.value("blocksRaycasts", blocksRaycasts);
}

bool Button::IsInteractable() const {
  if (!interactable) return false;
  // Starts at the button's own node and climbs to the root; one enabled group that is not
  // interactable is enough to block it. Disabled groups are ignored.
  for (const Node* n = GetNode(); n; n = n->Parent())
    if (auto* g = n->GetComponent<CanvasGroup>(); g && g->Enabled() && !g->interactable)
      return false;
  return true;
}

void Button::OnPointerClick(PointerEvent&) {
  if (!IsInteractable()) return;
  // A listener added during the click first runs on the next one, and one removed during it still
  // runs this time.
  auto copy = _listeners;  // a listener may change the list
  for (auto& fn : copy) fn();
}

void Button::LoadSettings(const nlohmann::json& s) {
  interactable = s.value("interactable", interactable);
}

// ---------------------------------------------------------------- scroll view

void ScrollRect::LoadSettings(const nlohmann::json& s) {
  _contentPath = s.value("content", std::string());
  _viewportPath = s.value("viewport", std::string());
  horizontal = s.value("horizontal", horizontal);
  vertical = s.value("vertical", vertical);
  clamped = s.value("clamped", clamped);
  scrollSensitivity = s.value("scrollSensitivity", scrollSensitivity);
}

// The viewport falls back to this node when its path is empty or not found. Missing content only
// warns, and the other methods then return early.
void ScrollRect::Awake() {
  if (!_viewportPath.empty()) viewport = GetNode()->Find(_viewportPath);
  if (!viewport) viewport = GetNode();
  if (!_contentPath.empty()) content = GetNode()->Find(_contentPath);
  if (!_contentPath.empty() && !content)
    Log().warn("{}: scroll view content \"{}\" not found", GetNode()->Path(), _contentPath);
}

void ScrollRect::OnBeginDrag(PointerEvent& e) {
  if (!content) return;
  dragging = true;
  // Each drag step is computed from these two start values, not from the previous step, so
  // movement cut off by clamping does not build up as an error.
  _dragStartContent = content->anchoredPosition();
  _dragStartPointer = e.position;
}

void ScrollRect::OnDrag(PointerEvent& e) {
  if (!content || !dragging) return;
  Vec2 d = e.position - _dragStartPointer;
  // The pointer moves in screen units; the content moves in its parent's units.
  Affine toParent = content->Parent()->LocalToCanvas().Inverse();
  // Subtracting the transformed origin removes the translation and leaves only scale and rotation:
  // under a parent scaled by 2, a 10 unit drag moves the content by 5.
  Vec2 d0 = toParent.Apply({0, 0});
  Vec2 d1 = toParent.Apply(d);
  Vec2 dl = d1 - d0;
  Vec2 p = _dragStartContent;
  if (horizontal) p.x += dl.x;
  if (vertical) p.y += dl.y;
  content->SetAnchoredPosition(p);
  // Clamped before the callback, so listeners are told the position really shown.
  Clamp();
  if (onValueChanged) onValueChanged(NormalizedPosition());
}

void ScrollRect::OnEndDrag(PointerEvent&) { dragging = false; }

// The delta times the sensitivity is applied directly in anchored units, with no conversion from
// screen units as in a drag.
void ScrollRect::OnScroll(PointerEvent& e) {
  if (!content) return;
  Vec2 p = content->anchoredPosition();
  // A wheel step down shows what lies below: the content moves up.
  if (vertical) p.y -= e.scrollDelta.y * scrollSensitivity;
  if (horizontal) p.x += e.scrollDelta.x * scrollSensitivity;
  content->SetAnchoredPosition(p);
  Clamp();
  if (onValueChanged) onValueChanged(NormalizedPosition());
}

namespace {
// The content's rectangle in the viewport's space.
Rect ContentInViewport(const Node* content, const Node* viewport) {
  Affine m = viewport->LocalToCanvas().Inverse() * content->LocalToCanvas();
  Rect r = content->LocalRect();
  Vec2 a = m.Apply({r.x, r.y}), b = m.Apply({r.XMax(), r.YMax()});
  // Taking the minimum and absolute difference keeps the size non-negative when a negative scale
  // swaps the corners.
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}
}  // namespace

// Finds the smallest shift that closes a gap between the content's edge and the viewport's. With
// the viewport at y 0..400 and 1000 high content at y 50, the gap at the bottom gives a shift of
// -50. Content larger than the viewport can show a gap on only one side of an axis, so one branch
// per axis is enough.
void ScrollRect::Clamp() {
  if (!content || !viewport || !clamped) return;
  Rect v = viewport->LocalRect();
  Rect c = ContentInViewport(content, viewport);
  Vec2 shift{};
  // A content smaller than the viewport sticks to the top (vertical) or left (horizontal).
  if (c.w <= v.w)
    shift.x = v.x - c.x;
  else if (c.x > v.x)
    shift.x = v.x - c.x;
  else if (c.XMax() < v.XMax())
    shift.x = v.XMax() - c.XMax();
  if (c.h <= v.h)
    shift.y = v.YMax() - c.YMax();
  else if (c.YMax() < v.YMax())
    shift.y = v.YMax() - c.YMax();
  else if (c.y > v.y)
    shift.y = v.y - c.y;
  // An axis that does not scroll is left where the scene placed it, even when it does not fit.
  if (!horizontal) shift.x = 0;
  if (!vertical) shift.y = 0;
  if (shift.x == 0 && shift.y == 0) return;
  // Convert the shift from viewport space to the content's parent space.
  Affine m = content->Parent()->LocalToCanvas().Inverse() * viewport->LocalToCanvas();
  Vec2 d = m.Apply(shift) - m.Apply({0, 0});
  content->SetAnchoredPosition(content->anchoredPosition() + d);
}

// x goes from 0 at the left to 1 at the right, y from 0 at the bottom to 1 at the top. For a 400
// high viewport at y 0 and 1000 high content, a content y of -600 gives 600 / 600 = 1. An axis
// with nothing to scroll reports 0 for x or 1 for y, which also avoids dividing by zero.
Vec2 ScrollRect::NormalizedPosition() const {
  if (!content || !viewport) return {0, 0};
  Rect v = viewport->LocalRect();
  Rect c = ContentInViewport(content, viewport);
  Vec2 out{0, 1};
  if (c.w > v.w) out.x = (v.x - c.x) / (c.w - v.w);
  if (c.h > v.h) out.y = (v.y - c.y) / (c.h - v.h);
  return out;
}

// Inverts NormalizedPosition: with the sizes 400 and 1000, 0.5 puts the content's y at -300. Axes
// without overflow are left to Clamp. It does not run onValueChanged.
void ScrollRect::SetNormalizedPosition(Vec2 p) {
  if (!content || !viewport) return;
  Rect v = viewport->LocalRect();
  Rect c = ContentInViewport(content, viewport);
  Vec2 shift{};
  if (horizontal && c.w > v.w) shift.x = (v.x - p.x * (c.w - v.w)) - c.x;
  if (vertical && c.h > v.h) shift.y = (v.y - p.y * (c.h - v.h)) - c.y;
  Affine m = content->Parent()->LocalToCanvas().Inverse() * viewport->LocalToCanvas();
  Vec2 d = m.Apply(shift) - m.Apply({0, 0});
  content->SetAnchoredPosition(content->anchoredPosition() + d);
  Clamp();
}

void ScrollRect::SetVerticalNormalizedPosition(float v) {
  SetNormalizedPosition({NormalizedPosition().x, v});
}

// ---------------------------------------------------------------- layout

void LayoutGroup::LoadSettings(const nlohmann::json& s) {
  vertical = s.value("vertical", vertical);
  spacing = s.value("spacing", spacing);
  // The order is left, right, top, bottom; an array of another length is ignored.
  if (s.contains("padding") && s["padding"].is_array() && s["padding"].size() == 4) {
    padLeft = s["padding"][0].get<float>();
    padRight = s["padding"][1].get<float>();
    padTop = s["padding"][2].get<float>();
    padBottom = s["padding"][3].get<float>();
  }
  controlChildWidth = s.value("controlChildWidth", controlChildWidth);
  controlChildHeight = s.value("controlChildHeight", controlChildHeight);
  fitContent = s.value("fitContent", fitContent);
}

void LayoutGroup::Awake() { Rebuild(); }

void LayoutGroup::Rebuild() {
  Node* n = GetNode();
  if (!n) return;
  Vec2 size = n->Size();
  // Children are placed from the top-left corner, each with its top-left anchor.
  float cursor = vertical ? padTop : padLeft;
  int placed = 0;
  for (auto& ch : n->Children()) {
    // Inactive children take no space and keep their old placement.
    if (!ch->ActiveSelf()) continue;
    // Has to come before the size is read, or the cursor would advance by the old text height.
    if (auto* f = ch->GetComponent<ContentSizeFitter>()) f->Fit();
    // The size it has now (a stretched child included), kept once its anchors become a point.
    Vec2 cs = ch->Size();
    ch->SetAnchors({0, 1}, {0, 1});
    ch->SetPivot({0, 1});
    if (vertical) {
      if (controlChildWidth) cs.x = size.x - padLeft - padRight;
      // The anchors are already a single point here, so the size delta is the full size.
      ch->SetSizeDelta(cs);
      // y points up, so going down from the top-left anchor is negative.
      ch->SetAnchoredPosition({padLeft, -cursor});
      cursor += cs.y + spacing;
    } else {
      if (controlChildHeight) cs.y = size.y - padTop - padBottom;
      ch->SetSizeDelta(cs);
      ch->SetAnchoredPosition({cursor, -padTop});
      cursor += cs.x + spacing;
    }
    ++placed;
  }
  if (fitContent) {
    // The cursor ends one spacing too far. With top and bottom padding 10, spacing 5 and children
    // 50 and 30 high, it stands at 100, so used is 100 - 5 + 10 = 105. With no child placed only
    // the padding remains.
    float used = cursor - (placed ? spacing : 0) + (vertical ? padBottom : padRight);
    if (vertical)
      n->SetSize({size.x, used});
    else
      n->SetSize({used, size.y});
  }
}

void ContentSizeFitter::Fit() {
  Node* n = GetNode();
  if (!n) return;
  // Changes only the height and keeps the width, since the text's height is worked out from it.
  // Nodes without a Text are left alone.
  if (auto* t = n->GetComponent<Text>()) n->SetSize({n->Size().x, t->PreferredHeight()});
}

}  // namespace nz
