#pragma once
// The keys of the preference store. Every progress value the game keeps between runs lives under
// one of these; the spelling of each key is what stores on players' devices already hold, so it
// must never change.
#include <cstdint>
#include <string>

namespace nz::pref_key {

// "<chapter>_<section>" of the furthest position, both 0-based decimal.
inline constexpr const char* LAST_PLAYED_CHAPTER_AND_SECTION = "LAST_PLAYED_CHAPTER_AND_SECTION";
// The talk index, within the resume section, of the line the player left (0: its start).
inline constexpr const char* LAST_PLAYED_TALK = "LAST_PLAYED_TALK";
// 1 once the last section of the story has ended.
inline constexpr const char* ALL_CLEARED = "all_cleared";
// 1 once the ending film has been watched to its last slide: from then on a tap skips it.
inline constexpr const char* ENDING_SEEN = "ending_seen";
// 1 once the player opened the store review link.
inline constexpr const char* IS_REVIEW_DONE = "is_review_done";
// Prefix of the opened-hint keys: prefix + chapter + "_" + section + "_" + talk.
inline constexpr const char* OPENED_HINT_DATA = "opened_hint_data";
// Number of hints unlocked in total.
inline constexpr const char* HINT_COUNT = "hint_count";
// Grade points; each SaveGradeData adds 100.
inline constexpr const char* GRADE_DATA = "Grade_data";
// The player's clue notebook: a JSON list of the lines kept, {"c", "s", "id", "fp", "on"} each.
inline constexpr const char* CLUE_NOTEBOOK = "clue_notebook";
// Prefixes of keys that only the level-page screens (never entered) use.
inline constexpr const char* OPENED_RANK_DATA = "Opened_rank_data";
inline constexpr const char* PLAYED_SECTION_DATA = "Played_section_data";
inline constexpr const char* PLAY = "play_";
inline constexpr const char* ANSWER = "Answer_";
inline constexpr const char* LAST_PLAYED_CHAPTER = "LAST_PLAYED_CHAPTER";
inline constexpr const char* LAST_PLAYED_SECTION = "LAST_PLAYED_SECTION";

// "opened_hint_data" + chapter + "_" + section + "_" + talk (no separator after the prefix).
std::string OpenedHint(int chapter, int section, int talk);
// The furthest position's text: "3_12" -> 3 and 12 (anything after a second "_" is ignored);
// false, with both left alone, for anything else (also negative indexes).
bool ParseChapterAndSection(const std::string& text, int32_t& chapter, int32_t& section);
// "Opened_rank_data" + category + rank + stage, glued without separators.
std::string OpenedRank(const std::string& category, const std::string& rank, int stage);
// "Played_section_data" + category + rank + stage + section, glued without separators.
std::string PlayedSection(const std::string& category, const std::string& rank, int stage,
                          int section);
// "play_" + stage + "_" + section.
std::string PlayStageSection(int stage, int section);
// "Answer_" + category + "_" + rank + "_" + stage + "_" + section.
std::string Answer(const std::string& category, const std::string& rank, int stage, int section);

}  // namespace nz::pref_key
