#pragma once
// Screen transitions drawn over the story: a cover whose range runs from 0 (clear) to 1
// (covered). Fading in raises the range to 1 over the given time; fading out lowers it from where
// it is to 0 over the given time multiplied by that value. Each calls its completion when done.
//
// The cover is a mesh built every frame from the range: a chequerboard of growing squares, a
// field of growing diamonds, or two eyelids that open. Its colour is the colour of a tint graphic
// (the story's overlay image), so the colour change at each step of a transition shows on screen.
#include <functional>
#include <string>

#include "engine/component.h"
#include "engine/math.h"

namespace nz {

class Graphic;
class Mesh;

class MaskFade : public Component {
  NZ_COMPONENT(MaskFade)
 public:
  enum class Style { Chequer, Diamond, Eyes };

  // Scene settings: "style" ("chequer", "diamond", "eyes"), "mesh" (path of the node whose Mesh
  // is drawn into; default this node), "tint" (path of the graphic lending its colour),
  // "columns", "rows", "range".
  void LoadSettings(const nlohmann::json& s) override;
  void Awake() override;
  void Update() override;
  // It draws again only when its range, size or tint changed, and those change in frames that
  // are drawn anyway.
  bool MayRest() const override { return true; }
  void OnDestroy() override;

  float Range() const { return _range; }
  void SetRange(float range);
  // Covers (range to 1) over time seconds, then calls done.
  void FadeIn(float time, std::function<void()> done = nullptr);
  // Uncovers from the current range over time x range seconds, then calls done (at once when the
  // range is already 0).
  void FadeOut(float time, std::function<void()> done = nullptr);
  bool IsFading() const { return _fades > 0; }
  // Stops every fade in flight without calling their completions; the range stays where it is.
  void Stop();

  Style style = Style::Chequer;
  int columns = 10;
  int rows = 18;
  Graphic* tint = nullptr;

  // Builds the cover of a range into a mesh over a rectangle (public for the checks).
  static void BuildCover(Mesh& mesh, Style style, Rect area, float range, int columns, int rows,
                         Color color);
  // The fraction of the area a cover hides, estimated on a grid of sample points.
  static float CoveredFraction(const Mesh& mesh, Rect area, int samples = 40);

 private:
  void Fade(float to, float time, std::function<void()> done);
  void Rebuild();
  Mesh* _mesh = nullptr;
  std::string _meshPath, _tintPath;
  float _range = 0;
  float _builtRange = -1;
  Color _builtColor{-1, -1, -1, -1};
  Vec2 _builtSize{-1, -1};
  int _fades = 0;
};

}  // namespace nz
