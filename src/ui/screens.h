#pragma once
// The game's screens by id. Each is a node of the layer table in scenes/main.json carrying a
// LayerBase component of the same name; code names a screen by its id, the scene file by name.
// A new screen: an id here and its name beside it, in the same place.
#include <array>
#include <cstdint>
#include <string_view>

namespace nz {

enum class ScreenId : uint8_t {
  Splash,
  Top,
  Novel,
  Play,
  Clear,
  Miss,
  Retry,
  Next,
  GoodClear,
  BadEnd,
  StageSelect,
  StageSelectPage,
  Category,
  Result,
  Score,
  Confirm,
  Cushion,
};

// The screens' node and component names in the scene file, in the order of the ids.
inline constexpr std::array<std::string_view, 17> kScreenNames = {
    "SplashLayer",    "TopLayer",    "NovelLayer",       "PlayLayer",
    "ClearLayer",     "MissLayer",   "RetryLayer",       "NextLayer",
    "GoodClearLayer", "BadEndLayer", "StageSelectLayer", "StageSelectPageLayer",
    "CategoryLayer",  "ResultLayer", "ScoreLayer",       "ConfirmLayer",
    "CushionLayer",
};
static_assert(kScreenNames.size() == static_cast<size_t>(ScreenId::Cushion) + 1);

// The screen's name in the scene file ("PlayLayer").
constexpr std::string_view ScreenName(ScreenId id) { return kScreenNames[static_cast<size_t>(id)]; }

}  // namespace nz
