#pragma once
// A row of the settings dialog for a reading comfort: its button steps through the choices and
// shows the one kept in the preference store. Scene settings: "setting" ("text_speed", "auto"
// or "text_size") and "button" (the child holding the button and its "value" text).
#include <string>

#include "engine/component.h"

namespace nz {

class ReadingSettingRow : public Component {
  NZ_COMPONENT(ReadingSettingRow)
 public:
  void LoadSettings(const nlohmann::json& s) override;
  void Start() override;
  void OnEnable() override;

  // The next choice (speeds in turn; the two switches flip), stored and shown.
  void Step();
  // The label of the stored choice.
  std::string ValueText() const;

 private:
  void Show();
  std::string _setting, _button;
};

}  // namespace nz
