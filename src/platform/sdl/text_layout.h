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

// Japanese rules: a line may break between any two characters, but no line starts with a
// closing bracket, 。、，．・ー！？ or a small kana (such a character hangs past the edge
// instead), and no line ends with an opening bracket. Latin words break at spaces. A line's
// breaks depend only on what comes before, so a line being typed out one character at a time
// never reflows (words of Latin letters excepted, which move down whole when they outgrow it).
// A ruby base is never split: it moves down whole, like a word.
LaidOutText LayoutChars(const std::vector<StyledChar>& chars, const LayoutParams& params,
                        const std::function<float(const StyledChar&)>& advance);

bool IsNoBreakBefore(char32_t cp);  // may not start a line
bool IsNoBreakAfter(char32_t cp);   // may not end a line

}  // namespace nz::sdl
