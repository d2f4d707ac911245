#pragma once
// A writer's preview: the game starts as usual and, once the title is up and the story has
// arrived, goes straight to one screen by its layer name (`nazotoki --screen CushionLayer`), the
// way its predecessor would (through the fade, header shown). The diagnosis screens have no way
// in from the story; this is theirs.
#include <string>

#include "engine/component.h"

namespace nz {

class Scene;

class ScreenPreview : public Component {
  NZ_COMPONENT(ScreenPreview)
 public:
  void Update() override;
  std::string screen;
  bool entered = false;
};

// Adds the preview to a loaded scene. False (nothing added) when no layer of the scene bears the
// name.
bool StartScreenPreview(Scene& scene, const std::string& screen);

}  // namespace nz
