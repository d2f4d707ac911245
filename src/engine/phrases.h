#pragma once
// Where Japanese text may break between phrases (文節): 「旦那様が」「カップを」 stay whole, so a
// line wraps the way a reader expects instead of between any two characters. The scores are a
// trained table (third_party/budoux); this only looks the characters around each gap up in it.
#include <string>
#include <string_view>
#include <vector>

namespace nz::phrases {

// For each gap of the text, gaps[i] is true when a new phrase starts at text[i] (gaps[0] is
// always false). The answer for a gap depends only on the three characters either side of it.
std::vector<bool> PhraseStarts(std::u32string_view text);

// The text cut at its phrase starts.
std::vector<std::u32string> Split(std::u32string_view text);

}  // namespace nz::phrases
