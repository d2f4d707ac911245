#pragma once
// The build's settings assets: texts, links and ad unit ids that belong to this build rather than
// to the content file. They live as JSON under assets/settings/ and are read by resource path.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace nz {

class Resources;

// assets/settings/EditorSettingData.json
struct EditorSettingData {
  static constexpr const char* kResourcePath = "settings/EditorSettingData";

  std::string TARGET_DIRECTORY_NAME;
  int32_t TARGET_DIRECTORY_NUMBER = 0;
  std::string PRIVACY_POLICY;       // opened by the title and the settings dialog
  std::string REMOTE_URL;           // the content file
  std::string SHARE_TEXT;           // the share action's text
  std::string REVIEW_DEFAULT_TEXT;  // review request between puzzle questions
  std::string REVIEW_HINT_TEXT;     // review request that unlocks a hint
  std::string PUSH_TEXT_48H;        // come-back reminders
  std::string PUSH_TEXT_168H;
  std::string RECRUIT_URL;  // the maker's recruiting page
  std::string HOUSE_AD_URL;  // the maker's own ad server ("" : no house ad is asked for)

  // Reads the asset; nullopt (logged) when it is missing, unreadable or a field has the wrong type.
  static std::optional<EditorSettingData> Load(Resources& res);
  static std::optional<EditorSettingData> FromJson(const nlohmann::json& j);
};

// assets/settings/AdvertisementData.json: the unit ids of each ad network, per platform.
struct AdvertisementData {
  static constexpr const char* kResourcePath = "settings/AdvertisementData";

  struct Advertisement {
    std::string MAX_REWARD;
    std::string MAX_INTERSTIAL;
    std::string MAX_BANNER;
    std::string ADMOB_APPID;
    std::string ADMOB_RECTANGLE;
    std::string ADMOB_RECTANGLE_2;
    std::string ADMOB_RECTANGLE_3;
    std::string ADMOB_RECTANGLE_4;
    std::string ADMOB_RECTANGLE_5;
    std::string ADGENE_RECTANGLE;
    std::string HOUSE;
    std::string GA_GAME_KEY;
    std::string GA_SECRET_KEY;
  };
  Advertisement IOS;
  Advertisement ANDROID;

  // The record this build reads (the Android one, like the content's Android blocks).
  const Advertisement& Current() const { return ANDROID; }

  static std::optional<AdvertisementData> Load(Resources& res);
  static std::optional<AdvertisementData> FromJson(const nlohmann::json& j);
};

// Player-facing build data. The game never loads it; it is kept with the other settings.
struct PlayerSettingsData {
  struct PlatformData {
    std::string BUNDLE_ID;
    std::string BUILD;
  };
  std::string APPLICATION_NAME, COMPANY_NAME, VERSION, SIGNIN_TEAM_ID, PRIVACY_POLICY, REMOTE_URL,
      SHARE_TEXT, REVIEW_DEFAULT_TEXT, REVIEW_HINT_TEXT, PUSH_TEXT_48H, PUSH_TEXT_168H,
      QZ_RECRUIT_URL;
  PlatformData IOS, ANDROID;
};

}  // namespace nz
