/*
 * Turns two JSON assets into typed records: the general settings and the ad settings of both
 * platforms. Load fetches the JSON and hands it to FromJson, which returns a record or nullopt. A
 * string field that is missing only costs a warning and stays empty, while one of the wrong type
 * fails the whole asset.
 */
#include "ui/settings_data.h"

#include "engine/log.h"
#include "engine/resources.h"

namespace nz {

namespace {

// Reads one string field; a missing field stays empty (logged), a wrong type fails the asset.
bool ReadString(const nlohmann::json& j, const char* asset, const char* key, std::string& out) {
  auto it = j.find(key);
  if (it == j.end()) {
    Log().warn("### {}: {} is not set", asset, key);
    // True means carry on, so the && chains of the callers go on to the next field.
    return true;
  }
  if (!it->is_string()) {
    Log().error("### {}: {} must be a string", asset, key);
    return false;
  }
  out = it->get<std::string>();
  return true;
}

bool ReadAdvertisement(const nlohmann::json& j, const char* name,
                       AdvertisementData::Advertisement& a) {
  // Unlike a single missing field, a missing platform section fails the asset.
  auto it = j.find(name);
  if (it == j.end() || !it->is_object()) {
    Log().error("### AdvertisementData: {} is missing", name);
    return false;
  }
  const nlohmann::json& r = *it;
  const char* asset = "AdvertisementData";
  // The chain stops at the first field of a wrong type, so the fields after it are neither read
  // nor logged.
  return ReadString(r, asset, "MAX_REWARD", a.MAX_REWARD) &&
         ReadString(r, asset, "MAX_INTERSTIAL", a.MAX_INTERSTIAL) &&
         ReadString(r, asset, "MAX_BANNER", a.MAX_BANNER) &&
         ReadString(r, asset, "ADMOB_APPID", a.ADMOB_APPID) &&
         ReadString(r, asset, "ADMOB_RECTANGLE", a.ADMOB_RECTANGLE) &&
         ReadString(r, asset, "ADMOB_RECTANGLE_2", a.ADMOB_RECTANGLE_2) &&
         ReadString(r, asset, "ADMOB_RECTANGLE_3", a.ADMOB_RECTANGLE_3) &&
         ReadString(r, asset, "ADMOB_RECTANGLE_4", a.ADMOB_RECTANGLE_4) &&
         ReadString(r, asset, "ADMOB_RECTANGLE_5", a.ADMOB_RECTANGLE_5) &&
         ReadString(r, asset, "ADGENE_RECTANGLE", a.ADGENE_RECTANGLE) &&
         ReadString(r, asset, "HOUSE", a.HOUSE) &&
         ReadString(r, asset, "GA_GAME_KEY", a.GA_GAME_KEY) &&
         ReadString(r, asset, "GA_SECRET_KEY", a.GA_SECRET_KEY);
}

}  // namespace

std::optional<EditorSettingData> EditorSettingData::FromJson(const nlohmann::json& j) {
  const char* asset = "EditorSettingData";
  // An empty object counts as missing, the same as a value that is no object.
  if (!j.is_object() || j.empty()) {
    Log().error("### {} is missing from the resources", asset);
    return std::nullopt;
  }
  EditorSettingData d;
  // The number may be absent without a warning and then keeps the record's default. A value such
  // as 3.0 is refused, because the JSON library holds it as a float.
  if (auto it = j.find("TARGET_DIRECTORY_NUMBER"); it != j.end()) {
    if (!it->is_number_integer()) {
      Log().error("### {}: TARGET_DIRECTORY_NUMBER must be an integer", asset);
      return std::nullopt;
    }
    d.TARGET_DIRECTORY_NUMBER = it->get<int32_t>();
  }
  bool ok = ReadString(j, asset, "TARGET_DIRECTORY_NAME", d.TARGET_DIRECTORY_NAME) &&
            ReadString(j, asset, "PRIVACY_POLICY", d.PRIVACY_POLICY) &&
            ReadString(j, asset, "REMOTE_URL", d.REMOTE_URL) &&
            ReadString(j, asset, "SHARE_TEXT", d.SHARE_TEXT) &&
            ReadString(j, asset, "REVIEW_DEFAULT_TEXT", d.REVIEW_DEFAULT_TEXT) &&
            ReadString(j, asset, "REVIEW_HINT_TEXT", d.REVIEW_HINT_TEXT) &&
            ReadString(j, asset, "PUSH_TEXT_48H", d.PUSH_TEXT_48H) &&
            ReadString(j, asset, "PUSH_TEXT_168H", d.PUSH_TEXT_168H) &&
            ReadString(j, asset, "RECRUIT_URL", d.RECRUIT_URL) &&
            ReadString(j, asset, "HOUSE_AD_URL", d.HOUSE_AD_URL);
  // d may be half filled at this point, so it is dropped rather than returned.
  if (!ok) return std::nullopt;
  return d;
}

std::optional<EditorSettingData> EditorSettingData::Load(Resources& res) {
  return FromJson(res.LoadSettings(kResourcePath));
}

std::optional<AdvertisementData> AdvertisementData::FromJson(const nlohmann::json& j) {
  if (!j.is_object() || j.empty()) {
    Log().error("### AdvertisementData is missing from the resources");
    return std::nullopt;
  }
  AdvertisementData d;
  // Both sections have to be valid, whichever platform the game runs on. ANDROID is not looked at
  // once IOS has failed.
  if (!ReadAdvertisement(j, "IOS", d.IOS) || !ReadAdvertisement(j, "ANDROID", d.ANDROID))
    return std::nullopt;
  return d;
}

std::optional<AdvertisementData> AdvertisementData::Load(Resources& res) {
  return FromJson(res.LoadSettings(kResourcePath));
}

}  // namespace nz
