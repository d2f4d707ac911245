/*
 * Sets the Text on the same node to the touch or the pointer words whenever it is enabled; without
 * a scene or platform to ask, the pointer words are used, and empty words change nothing.
 */
#include "ui/device_text.h"

#include "engine/node.h"
#include "engine/platform.h"
#include "engine/scene.h"
#include "engine/ui.h"

namespace nz {

NZ_REGISTER_COMPONENT(DeviceText);

void DeviceText::LoadSettings(const nlohmann::json& s) {
  touch = s.value("touch", touch);
  pointer = s.value("pointer", pointer);
}

void DeviceText::OnEnable() {
  Scene* scene = GetScene();
  IServices* platform = scene ? scene->Platform() : nullptr;
  const bool fingers = platform && platform->HasTouchScreen();
  const std::string& words = fingers ? touch : pointer;
  if (words.empty()) return;
  if (Text* text = GetComponent<Text>()) text->SetText(words);
}

}  // namespace nz
