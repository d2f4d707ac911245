#pragma once
// Small helpers shared by the story screen's source files.
#include "engine/node.h"
#include "engine/tween.h"
#include "engine/ui.h"

namespace nz::novel_parts {

inline TweenHandle FadeNow(Graphic* g, float alpha, Ease ease) {
  return tw::Fade(g, alpha, 0.f).SetEase(ease);
}

inline void SetActive(Node* n, bool on) {
  if (n) n->SetActive(on);
}

}  // namespace nz::novel_parts
