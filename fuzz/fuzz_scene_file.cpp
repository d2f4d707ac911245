// Scene and settings files: any text is built into nodes (components reading their settings) or
// refused with a message; the settings assets read or are refused, never crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/resources.h"
#include "engine/scene.h"
#include "fuzz_common.h"
#include "ui/settings_data.h"

#ifndef NZ_SOURCE_DIR
#define NZ_SOURCE_DIR "."
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nz::fuzz::Quiet();
  std::string text(reinterpret_cast<const char*>(data), size);
  nlohmann::json settings = nz::Resources::ParseSettings(text, "fuzz");
  if (!settings.is_object()) __builtin_trap();
  (void)nz::EditorSettingData::FromJson(settings);
  (void)nz::AdvertisementData::FromJson(settings);

  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded()) return 0;
  // An empty assets folder: includes and pictures are simply not found.
  nz::Scene scene(NZ_SOURCE_DIR "/fuzz/no_assets");
  std::string error;
  (void)scene.LoadSceneJson(doc, "fuzz.json", nullptr, &error);
  return 0;
}
