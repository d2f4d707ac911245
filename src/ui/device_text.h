#pragma once
// A hint that says what works on this machine: its "touch" words where fingers are the pointer
// (pinch, swipe), its "pointer" words where a mouse is (wheel, drag). Sits beside a Text.
#include <string>

#include "engine/component.h"

namespace nz {

class DeviceText : public Component {
  NZ_COMPONENT(DeviceText)
 public:
  // Scene settings: "touch", "pointer" (either may be missing: the Text keeps its words then).
  void LoadSettings(const nlohmann::json& s) override;
  // The words are chosen each time the text is shown.
  void OnEnable() override;

  std::string touch, pointer;
};

}  // namespace nz
