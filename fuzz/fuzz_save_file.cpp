// The save file as the game reads it back, and the sound switches taken from it: any bytes give
// a readable object or nothing, and the switches come out on or off, never anything else.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/sound.h"
#include "fuzz_common.h"
#include "state/save_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nz::fuzz::Quiet();
  std::string text(reinterpret_cast<const char*>(data), size);
  auto root = nz::SaveManager::ParseSaveText(text);
  nz::SoundManager sound;
  nlohmann::json member = root && root->contains("sound_manager") ? (*root)["sound_manager"] : nlohmann::json();
  sound.LoadJson(member);
  const bool music = sound.IsMusicOn(), effects = sound.IsSoundEffectsOn();
  if (!root) {
    if (!music || !effects) __builtin_trap();  // nothing read: both switches on
    return 0;
  }
  if (!root->is_object()) __builtin_trap();
  // What the game writes back reads the same again.
  nz::SaveMap map = nz::SaveMap::object();
  map["sound_manager"] = {{"is_music_on", music}, {"is_sound_effects_on", effects}};
  auto again = nz::SaveManager::ParseSaveText(nz::SaveManager::Serialize(map));
  if (!again || (*again)["sound_manager"]["is_music_on"] != music) __builtin_trap();
  return 0;
}
