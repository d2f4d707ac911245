/*
 * Turns a tap on a settings button into the next value of one stored reading preference and
 * refreshes its label. The row keeps no copy of the value: Step writes it to the store and Show
 * reads it back through ValueText. Both choose their branch by the setting key, so a new key needs
 * a branch in each.
 */
#include "story/reading_rows.h"

#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/sound.h"
#include "engine/ui.h"
#include "state/reading_settings.h"
#include "ui/click.h"

namespace nz {

NZ_REGISTER_COMPONENT(ReadingSettingRow);

void ReadingSettingRow::LoadSettings(const nlohmann::json& s) {
  _setting = s.value("setting", std::string());
  _button = s.value("button", std::string());
}

void ReadingSettingRow::Start() {
  Node* btn = _button.empty() ? nullptr : GetNode()->Find(_button);
  if (!btn) {
    Log().warn("### ReadingSettingRow: no button \"{}\"", _button);
    return;
  }
  // Reuses a click component the scene already put on the button and adds one only when there is
  // none.
  auto* click = btn->GetComponent<CustomClickEvent>();
  if (!click) click = btn->AddComponent<CustomClickEvent>();
  click->RegisterCallback(CustomClickEvent::CallbackType::PointerClick, [this] { Step(); },
                          CustomClickEvent::Animation::Default);
  Show();
}

// Reads the store again, since the value may have changed while the row was hidden.
void ReadingSettingRow::OnEnable() { Show(); }

void ReadingSettingRow::Step() {
  Scene* scene = GetScene();
  Prefs* prefs = scene ? scene->GetPrefs() : nullptr;
  if (_setting == "text_speed") {
    // Wraps round the four speeds: 2 goes to 3, and 3 back to 0.
    int next = (static_cast<int>(reading::GetTextSpeed(prefs)) + 1) % 4;
    reading::SetTextSpeed(prefs, static_cast<TextSpeed>(next));
  } else if (_setting == "auto") {
    reading::SetAuto(prefs, !reading::GetAuto(prefs));
  } else if (_setting == "text_size") {
    reading::SetLargeText(prefs, !reading::GetLargeText(prefs));
  }
  if (auto* sound = scene ? scene->FindComponent<SoundManager>() : nullptr) sound->PlaySE("kettei");
  Show();
}

std::string ReadingSettingRow::ValueText() const {
  Scene* scene = GetScene();
  const Prefs* prefs = scene ? scene->GetPrefs() : nullptr;
  if (_setting == "text_speed") {
    // Indexed by the number of the TextSpeed value, so order and count must match that enum and
    // the modulo in Step.
    static const char* kNames[] = {"おそい", "ふつう", "はやい", "一瞬"};
    return kNames[static_cast<int>(reading::GetTextSpeed(prefs))];
  }
  if (_setting == "auto") return reading::GetAuto(prefs) ? "オン" : "オフ";
  if (_setting == "text_size") return reading::GetLargeText(prefs) ? "大きい" : "ふつう";
  return "";
}

void ReadingSettingRow::Show() {
  Node* value = GetNode() ? GetNode()->Find(_button + "/value") : nullptr;
  if (auto* text = value ? value->GetComponent<Text>() : nullptr) text->SetText(ValueText());
}

}  // namespace nz
