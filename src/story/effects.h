#pragma once
// Small reusable effect components for the story and result screens: a drifting background,
// flip-book and tweened sprite animations, a pulsing icon, an expanding list button and a
// gradient image that can be cut at a fill fraction. They know nothing of the story; their
// parameters are scene settings unless a caller sets them.
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/routine.h"
#include "engine/tween.h"
#include "engine/ui.h"

namespace nz {

struct Sprite;

// Scene-file names of the easing curves and loop types ("InCubic", "Yoyo"...). Unknown names
// keep the fallback.
Ease ParseEase(const nlohmann::json& v, Ease fallback);
LoopType ParseLoopType(const nlohmann::json& v, LoopType fallback);

// Where a node's pivot sits on the canvas, and moving it there.
Vec2 WorldPosition(const Node* n);
void SetWorldPosition(Node* n, Vec2 canvasPos);

// Drifts its node every frame and puts it back at the start point once it reaches the end
// point's x. The story's enlargement effect sets the speeds per chapter.
class BackgroundAnimation : public Component {
  NZ_COMPONENT(BackgroundAnimation)
 public:
  Node* startPos = nullptr;
  Node* endPos = nullptr;
  float xVal = 5.f;  // units per second
  float yVal = 5.f;
  void LoadSettings(const nlohmann::json& s) override;
  void Update() override;
};

// A flip-book: shows its pictures one after the other on an image.
class ParaparaAnimation : public Component {
  NZ_COMPONENT(ParaparaAnimation)
 public:
  Image* spriteImage = nullptr;
  std::vector<Sprite*> spriteTextures;
  float animationFrameSeconds = 0.1f;
  bool debug = false;
  bool loop = false;
  void LoadSettings(const nlohmann::json& s) override;
  void Update() override;
  // Times the flip routine has been started (a book without pictures restarts every frame).
  int RoutineStarts() const { return _starts; }

 private:
  Routine Flip();
  bool _running = false;
  int _starts = 0;
};

// Steps through pictures by a tweened index while enabled.
class SpriteAnimation : public Component {
  NZ_COMPONENT(SpriteAnimation)
 public:
  Ease EaseType = Ease::Linear;
  LoopType _loopType = LoopType::Restart;
  float _motionTime = 1.f;
  int _motionCount = -1;  // for ever
  std::vector<Sprite*> _answerCircleList;
  Image* _answerCircleImage = nullptr;
  void LoadSettings(const nlohmann::json& s) override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  int ShownIndex() const { return _shown; }

 private:
  void Show(int index);
  void KillAction();
  TweenHandle _myAction;
  float _value = 0;
  int _shown = -1;
};

// A pulsing icon: scales up by _addScale and back, for ever, while enabled.
class IconAnimation : public Component {
  NZ_COMPONENT(IconAnimation)
 public:
  Ease EaseType = Ease::InOutSine;
  LoopType _loopType = LoopType::Yoyo;
  float _addScale = 0.1f;
  float _motionTime = 0.5f;
  void LoadSettings(const nlohmann::json& s) override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void KillAction();
  Vec2 _originalScale{1, 1};
  TweenHandle _myAction;
};

// A list button that opens its row: the row grows to 100 x 500 and the list lays itself out again.
class SlideButton : public Component {
  NZ_COMPONENT(SlideButton)
 public:
  Node* _button = nullptr;  // defaults to this node
  void LoadSettings(const nlohmann::json& s) override;
  void Awake() override;
  void Open();

 private:
  bool _wired = false;
};

// The colour gradient laid over an image's mesh: splits the quads along one axis and colours the
// vertices from the gradient. The quads are a vertex stream of six vertices (two triangles) each.
struct GradientEffect {
  int axis = 1;       // 0: horizontal, 1: vertical
  int divisions = 8;  // pieces each quad is cut into along the axis
  std::vector<Color> colors{{1, 1, 1, 1}, {1, 1, 1, 1}};  // from the axis minimum to the maximum
  // The covered range along the axis of the last stream given to Subdivide.
  float minimum = 0, maximum = 0;

  void Subdivide(std::vector<MeshVertex>& stream);
  void Colorize(std::vector<MeshVertex>& stream) const;
  Color Sample(float t) const;
};

// An image drawn with a gradient that can be cut off at a fraction of its length (a gauge). The
// cut crops the picture rather than squeezing it.
class GradientImageFilled : public Component {
  NZ_COMPONENT(GradientImageFilled)
 public:
  GradientEffect gradient;
  float _fillAmount = 1.f;
  Mesh* tempHelper = nullptr;  // the last mesh it built into
  Sprite* sprite = nullptr;

  void LoadSettings(const nlohmann::json& s) override;
  void Awake() override;
  void OnEnable() override;
  void Update() override;
  void OnDestroy() override;

  // Builds the image's mesh afresh (the plain quad of the node's rectangle) and modifies it.
  void Rebuild();
  // Cuts and colours the vertex stream of one build; the builder's content is replaced.
  void ModifyMesh(Mesh& builder);
  // Cuts a stream at _fillAmount (public for the mesh checks).
  void Cut(std::vector<MeshVertex>& stream) const;
  void SetFillAmount(float f);
  // Shows a quarter, then three quarters 2.5 s later.
  void ActionGradientImage();

 private:
  Vec2 _builtSize{-1, -1};
};

// Flattens a mesh's indexed triangles into a stream of vertices, three per triangle.
std::vector<MeshVertex> MeshToStream(const Mesh& m);
// Replaces a mesh's content with a stream (indices 0, 1, 2, ...).
void StreamToMesh(const std::vector<MeshVertex>& stream, Mesh& m);

}  // namespace nz
