#pragma once
// The game's screens by id. Each screen of the layer table is a node of that table in
// scenes/main.json carrying a LayerBase component of the same name; code names a screen by its
// id, the scene file by its name. A new screen: an id at the end and its name at the end of the
// names, here.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace nz {

enum class ScreenId : uint8_t {
  // Two that are not rows of the table. The opening is built over the title from its template
  // on the first entry of a launch; the diagnosis questions' summary is asked for by the
  // diagnosis screens and carried by no screen (a switch to it is logged and changes nothing).
  Opening,
  ShindanSummaryPlay,
  // The screens of the layer table.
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
inline constexpr std::array<std::string_view, 19> kScreenNames = {
    "OpeningLayer",     "ShindanSummaryPlayLayer",
    "SplashLayer",      "TopLayer",
    "NovelLayer",       "PlayLayer",
    "ClearLayer",       "MissLayer",
    "RetryLayer",       "NextLayer",
    "GoodClearLayer",   "BadEndLayer",
    "StageSelectLayer", "StageSelectPageLayer",
    "CategoryLayer",    "ResultLayer",
    "ScoreLayer",       "ConfirmLayer",
    "CushionLayer",
};
static_assert(kScreenNames.size() == static_cast<size_t>(ScreenId::Cushion) + 1,
              "one name for each id");
// The ids from this one on are the layer table's.
inline constexpr size_t kFirstTableScreen = static_cast<size_t>(ScreenId::Splash);

// The screen's name in the scene file ("PlayLayer").
constexpr std::string_view ScreenName(ScreenId id) { return kScreenNames[static_cast<size_t>(id)]; }

// The id of a screen named in the scene file; none for a name no id carries.
constexpr std::optional<ScreenId> ScreenIdOf(std::string_view name) {
  for (size_t i = 0; i < kScreenNames.size(); ++i)
    if (kScreenNames[i] == name) return static_cast<ScreenId>(i);
  return std::nullopt;
}

}  // namespace nz
