/*
 * Builds the composite preference keys by joining prefixes, names and decimal indexes, and turns
 * the stored furthest position back into numbers. The builders check nothing, so a key is found
 * again only with exactly the arguments it was written with.
 */
#include "state/pref_keys.h"

#include <charconv>

namespace nz::pref_key {

bool ParseChapterAndSection(const std::string& text, int32_t& chapter, int32_t& section) {
  auto sep = text.find('_');
  if (sep == std::string::npos) return false;
  // Succeeds only if the number fills its whole range: "3x_1" stops before the separator and "_4"
  // has no first digit, so both fail, as does a value too large for int32_t.
  auto parse = [](const char* b, const char* e, int32_t& out) {
    auto [p, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && p == e && out >= 0;
  };
  const char* s = text.data();
  auto next = text.find('_', sep + 1);
  size_t secEnd = next == std::string::npos ? text.size() : next;
  // Parsed into locals so that "3_x", whose first half is valid, cannot leave a new chapter paired
  // with the old section.
  int32_t c = 0, sc = 0;
  if (!parse(s, s + sep, c) || !parse(s + sep + 1, s + secEnd, sc)) return false;
  chapter = c;
  section = sc;
  return true;
}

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
