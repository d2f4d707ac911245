#pragma once
// Laying out the game's text: rich-text colour tags, Japanese line breaking and alignment. Pure
// arithmetic over glyph advances, so the rules can be checked without a font or a window.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"

namespace nz::sdl {

// One character of a text with the style its tags gave it.
struct StyledChar {
  char32_t cp = 0;
  bool hasColor = false;  // false: the text's own colour
  Color color;
  bool bold = false;
  int ruby = -1;  // the ruby group it is the base of (index into the readings), or -1
};

// Decodes UTF-8 (invalid bytes become U+FFFD). With richText, <color=#RRGGBB(AA)>...</color>
// and <b>...</b> set the style; <i>, <size=N> and their closing tags are dropped; anything else
// that looks like a tag is kept as text. <ruby=READING>base</ruby> marks a base whose reading is
// drawn small above it; the readings go to `rubies` in order (dropped when it is null).
std::vector<StyledChar> ParseRichText(std::string_view text, bool richText, bool bold,
                                      std::vector<std::string>* rubies = nullptr);

struct LayoutParams {
  float fontSize = 28;
  float width = 0;  // <= 0: no wrapping
  bool wrap = true;
  float lineHeight = 34;  // distance between baselines, line spacing included
};

struct PlacedGlyph {
  size_t index;  // into the styled characters
  int line;
  float x;  // pen position from the line's left edge
  float advance;
};

struct LaidOutText {
  std::vector<PlacedGlyph> glyphs;  // newlines are not placed
  std::vector<float> lineWidths;    // visible width of each line (trailing spaces left out)
  float lineHeight = 0;
  float Height() const { return lineWidths.size() * lineHeight; }
};

// Japanese rules. Kinsoku is the hard rule: no line starts with a closing bracket,
// 。、，．・ー！？ or a small kana (up to two such characters hang past the edge instead), no line
// ends with an opening bracket, a ruby base is never split and Latin words break at spaces.
// Within that, lines break between phrases (文節, see engine/phrases.h), and between any two
// characters only where a phrase is longer than the line. A paragraph does not end on a line
// of fewer than three characters when the line before can give some up. Breaks look ahead, so
// a line being typed out is laid out whole and shown in part (FirstChars).
LaidOutText LayoutChars(const std::vector<StyledChar>& chars, const LayoutParams& params,
                        const std::function<float(const StyledChar&)>& advance);

// The first `count` characters of a laid-out text, where they stand in the whole.
LaidOutText FirstChars(const LaidOutText& whole, const std::vector<StyledChar>& chars,
                       size_t count);

bool IsNoBreakBefore(char32_t cp);  // may not start a line
bool IsNoBreakAfter(char32_t cp);   // may not end a line

}  // namespace nz::sdl
