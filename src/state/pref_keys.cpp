#include "state/pref_keys.h"

namespace nz::pref_key {

std::string OpenedHint(int chapter, int section, int talk) {
  return std::string(OPENED_HINT_DATA) + std::to_string(chapter) + "_" + std::to_string(section) +
         "_" + std::to_string(talk);
}

std::string OpenedRank(const std::string& category, const std::string& rank, int stage) {
  return std::string(OPENED_RANK_DATA) + category + rank + std::to_string(stage);
}

std::string PlayedSection(const std::string& category, const std::string& rank, int stage,
                          int section) {
  return std::string(PLAYED_SECTION_DATA) + category + rank + std::to_string(stage) +
         std::to_string(section);
}

std::string PlayStageSection(int stage, int section) {
  return std::string(PLAY) + std::to_string(stage) + "_" + std::to_string(section);
}

std::string Answer(const std::string& category, const std::string& rank, int stage, int section) {
  return std::string(ANSWER) + category + "_" + rank + "_" + std::to_string(stage) + "_" +
         std::to_string(section);
}

}  // namespace nz::pref_key
