#pragma once
// The engine's built-in UI components: graphics (images, texts, meshes), canvas groups, buttons,
// rect masks, scroll views and layout groups. Scene files create them by class name.
#include <functional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/input.h"
#include "engine/math.h"

namespace nz {

struct Sprite;

// "#RRGGBB", "#RRGGBBAA" or [r, g, b(, a)] in 0..1; false leaves out unchanged.
bool ParseColor(const nlohmann::json& j, Color& out);

// Something drawn in its node's rectangle; a raycast target takes pointer events.
class Graphic : public Component {
 public:
  explicit Graphic(DrawRole role) : Component(role) {}
  Color color{1, 1, 1, 1};
  bool raycastTarget = true;
  void SetColor(Color c);
  void SetAlpha(float a);
  float Alpha() const { return color.a; }
  void LoadSettings(const nlohmann::json& s) override;
};

class Image : public Graphic {
  NZ_COMPONENT(Image)
 public:
  Image() : Graphic(DrawRole::Image) {}
  enum class Type { Simple, Sliced, Filled };
  enum class FillMethod { Horizontal, Vertical };
  Sprite* sprite = nullptr;  // null: a plain rectangle of color
  Type type = Type::Simple;
  bool preserveAspect = false;
  FillMethod fillMethod = FillMethod::Horizontal;
  int fillOrigin = 0;  // 0: left/bottom, 1: right/top
  float fillAmount = 1.f;
  float pixelsPerUnit = 1.f;  // sliced borders are drawn at border / pixelsPerUnit
  void SetSprite(Sprite* s);
  // Loads and sets the sprite at a resource path (an empty sprite when missing).
  void SetSpritePath(const std::string& path);
  void SetNativeSize();
  void LoadSettings(const nlohmann::json& s) override;
};

class Text : public Graphic {
  NZ_COMPONENT(Text)
 public:
  Text() : Graphic(DrawRole::Text) { raycastTarget = false; }  // texts take no taps unless asked to
  enum class Align {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
  };
  std::string text;
  // While a line is typed out: the whole line `text` grows into. Lines then break where they
  // will in the whole, so nothing already shown moves when the next character comes.
  std::string typedWhole;
  int fontSize = 28;
  Align alignment = Align::UpperLeft;
  float lineSpacing = 1.f;
  bool richText = true;
  bool bold = false;
  bool wrap = true;
  std::string font;           // "" the default Japanese font
  Color outline{0, 0, 0, 0};  // alpha 0: no outline
  void SetText(const std::string& t);
  // The laid-out height at the node's current width (needs the platform's text layout).
  float PreferredHeight() const;
  void LoadSettings(const nlohmann::json& s) override;
};

struct MeshVertex {
  Vec2 position;  // in the node's own space
  Color color;
  Vec2 uv;  // 0..1 over the texture
};

// Vertex-coloured, textured triangles in the node's space (gradients, mask transitions, wipes).
class Mesh : public Graphic {
  NZ_COMPONENT(Mesh)
 public:
  Mesh() : Graphic(DrawRole::Mesh) {}
  Sprite* texture = nullptr;
  std::vector<MeshVertex> vertices;
  std::vector<int> indices;
  void Clear() {
    vertices.clear();
    indices.clear();
  }
  void AddQuad(Rect r, Color c0, Color c1, Color c2,
               Color c3);  // lower-left, lower-right, upper-right, upper-left
};

// Multiplies the alpha of everything below it; can make a subtree ignore pointer events.
class CanvasGroup : public Component {
  NZ_COMPONENT(CanvasGroup)
 public:
  CanvasGroup() : Component(DrawRole::CanvasGroup) {}
  float alpha = 1.f;
  bool interactable = true;
  bool blocksRaycasts = true;
  void SetAlpha(float a);
  void LoadSettings(const nlohmann::json& s) override;
};

// Clips what its children draw (and where they take taps) to its rectangle.
class RectMask : public Component {
  NZ_COMPONENT(RectMask)
 public:
  RectMask() : Component(DrawRole::RectMask) {}
};

// The canvas at the root of the scene (750 x 1334).
class Canvas : public Component {
  NZ_COMPONENT(Canvas)
};

class Button : public Component, public IPointerClickHandler {
  NZ_COMPONENT(Button)
 public:
  bool interactable = true;  // a CanvasGroup above with interactable false also blocks it
  bool IsInteractable() const;
  void AddListener(std::function<void()> fn) { _listeners.push_back(std::move(fn)); }
  void RemoveAllListeners() { _listeners.clear(); }
  void OnPointerClick(PointerEvent& e) override;
  void LoadSettings(const nlohmann::json& s) override;

 private:
  std::vector<std::function<void()>> _listeners;
};

// A viewport showing part of a larger content node, dragged to scroll and clamped to its edges.
class ScrollRect : public Component,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
  NZ_COMPONENT(ScrollRect)
 public:
  Node* content = nullptr;
  Node* viewport = nullptr;  // defaults to this node
  bool horizontal = false;
  bool vertical = true;
  bool clamped = true;
  bool dragging = false;
  float scrollSensitivity = 40.f;
  std::function<void(Vec2)> onValueChanged;
  void LoadSettings(const nlohmann::json& s) override;
  void Awake() override;
  void OnBeginDrag(PointerEvent& e) override;
  void OnDrag(PointerEvent& e) override;
  void OnEndDrag(PointerEvent& e) override;
  void OnScroll(PointerEvent& e) override;
  // 0..1; vertical 0 is the bottom, 1 the top.
  Vec2 NormalizedPosition() const;
  void SetNormalizedPosition(Vec2 p);
  void SetVerticalNormalizedPosition(float v);
  // Keeps the content inside the viewport (after its size or position changed).
  void Clamp();

 private:
  std::string _contentPath, _viewportPath;
  Vec2 _dragStartContent, _dragStartPointer;
};

// Lays its active children out in a row or a column.
class LayoutGroup : public Component {
  NZ_COMPONENT(LayoutGroup)
 public:
  bool vertical = true;
  float spacing = 0;
  float padLeft = 0, padRight = 0, padTop = 0, padBottom = 0;
  bool controlChildWidth = false, controlChildHeight = false;
  // Grow this node along the layout axis to fit its children (for scroll-view contents).
  bool fitContent = false;
  void LoadSettings(const nlohmann::json& s) override;
  void Awake() override;  // lays the children out once the scene file is built
  void Rebuild();
};

// A text's node resized to the text's laid-out height (backlog rows).
class ContentSizeFitter : public Component {
  NZ_COMPONENT(ContentSizeFitter)
 public:
  void Fit();
};

}  // namespace nz
