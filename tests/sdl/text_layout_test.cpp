#include "platform/sdl/text_layout.h"

#include <gtest/gtest.h>

namespace nz::sdl {
namespace {

// Full-width characters take one em, ASCII half of one: the shape of a Japanese font.
float Adv(const StyledChar& c) { return c.cp < 0x80 ? 10.f : 20.f; }

LaidOutText Lay(const std::string& text, float width) {
  LayoutParams p;
  p.fontSize = 20;
  p.width = width;
  p.lineHeight = 30;
  return LayoutChars(ParseRichText(text, true, false), p, Adv);
}

// The characters of each line, as UTF-32.
std::vector<std::u32string> Lines(const std::string& text, float width) {
  auto chars = ParseRichText(text, true, false);
  auto laid = Lay(text, width);
  std::vector<std::u32string> lines(laid.lineWidths.size());
  for (auto& g : laid.glyphs) lines[g.line] += chars[g.index].cp;
  return lines;
}

const std::string kParagraph =
    "「この時計、三時十五分で止まっているわね。」葵はそう言って、雨に濡れた窓の外を見つめた。"
    "屋敷の誰かが、嘘をついている。ちょっと待って！ほら、ここ。";

TEST(TextLayout, ARubyBaseIsNeverSplitAtAnyWidth) {
  const std::string text = "あいう<ruby=きりゅう>桐生院</ruby>さんと<ruby=あやね>綾音</ruby>。";
  std::vector<std::string> readings;
  auto chars = ParseRichText(text, true, false, &readings);
  EXPECT_EQ(readings, (std::vector<std::string>{"きりゅう", "あやね"}));
  // From the width of the longer base up: a base wider than the line has to be cut.
  for (float width = 60; width <= 260; width += 20) {
    auto laid = Lay(text, width);
    int line[2] = {-1, -1};
    for (auto& g : laid.glyphs) {
      int r = chars[g.index].ruby;
      if (r < 0) continue;
      if (line[r] < 0) line[r] = g.line;
      EXPECT_EQ(g.line, line[r]) << "width " << width << " splits group " << r;
    }
  }
  // Where it fits whole, the base stays on the line; where it does not, it moves down whole.
  EXPECT_EQ(Lines(text, 120)[0], U"あいう桐生院");
  EXPECT_EQ(Lines(text, 100)[0], U"あいう");
  EXPECT_EQ(Lines(text, 100)[1], U"桐生院さん");
}

TEST(TextLayout, NoLineStartsWithClosingPunctuationAtAnyWidth) {
  for (float width = 60; width <= 420; width += 20) {
    auto lines = Lines(kParagraph, width);
    ASSERT_GT(lines.size(), 1u) << width;
    for (size_t i = 1; i < lines.size(); ++i) {
      ASSERT_FALSE(lines[i].empty());
      EXPECT_FALSE(IsNoBreakBefore(lines[i].front()))
          << "width " << width << " line " << i << " starts with U+" << std::hex
          << uint32_t(lines[i].front());
    }
    for (size_t i = 0; i + 1 < lines.size(); ++i)
      EXPECT_FALSE(IsNoBreakAfter(lines[i].back())) << "width " << width << " line " << i;
  }
}

TEST(TextLayout, PunctuationHangsInsteadOfStartingALine) {
  // Five ems fit; the sixth character is 。, which stays on the first line past the edge.
  auto lines = Lines("あいうえお。かきく", 100);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], U"あいうえお。");
  EXPECT_EQ(lines[1], U"かきく");
  // Small kana and 」 likewise.
  EXPECT_EQ(Lines("あいうえおっ」か", 100)[0], U"あいうえおっ」");
}

TEST(TextLayout, OpeningBracketNeverEndsALine) {
  // 「 would be the fifth em with no room for what follows: it opens the second line.
  auto lines = Lines("あいうえ「かき」", 100);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], U"あいうえ");
  EXPECT_EQ(lines[1], U"「かき」");
}

TEST(TextLayout, TypedPrefixLaysOutAsTheStartOfTheWholeParagraph) {
  auto chars = ParseRichText(kParagraph, true, false);
  for (float width : {100.f, 170.f, 300.f}) {
    auto full = Lay(kParagraph, width);
    // Every prefix, one character more each frame, as the story types a line out.
    std::string prefix;
    size_t i = 0, n = 0;
    while (i < kParagraph.size()) {
      size_t len = 1;
      unsigned char c = kParagraph[i];
      len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
      prefix = kParagraph.substr(0, i + len);
      i += len;
      ++n;
      auto part = Lay(prefix, width);
      ASSERT_EQ(part.glyphs.size(), n);
      for (size_t g = 0; g < n; ++g) {
        ASSERT_EQ(part.glyphs[g].line, full.glyphs[g].line) << "width " << width << " at " << n;
        ASSERT_EQ(part.glyphs[g].x, full.glyphs[g].x) << "width " << width << " at " << n;
      }
    }
  }
}

TEST(TextLayout, LatinBreaksAtSpacesAndCutsOverlongWords) {
  auto lines = Lines("the quick brown fox", 100);  // 10 half-width characters a line
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], U"the quick ");
  EXPECT_EQ(lines[1], U"brown fox");
  auto laid = Lay("the quick brown fox", 100);
  EXPECT_EQ(laid.lineWidths[0], 90.f);  // the trailing space is not part of the line's width
  auto cut = Lines("abcdefghijklmnop", 100);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0], U"abcdefghij");
}

TEST(TextLayout, NewlinesAndHeight) {
  auto laid = Lay("一行目\n\n三行目", 0);
  EXPECT_EQ(laid.lineWidths.size(), 3u);
  EXPECT_FLOAT_EQ(laid.Height(), 90.f);
  EXPECT_FLOAT_EQ(Lay("", 100).Height(), 0.f);
}

TEST(RichText, ColourTagsColourTheirCharactersOnly) {
  auto chars = ParseRichText("<color=#FF8000>葵</color>「<b>鍵</b>」", true, false);
  ASSERT_EQ(chars.size(), 4u);
  EXPECT_EQ(chars[0].cp, U'葵');
  EXPECT_TRUE(chars[0].hasColor);
  EXPECT_EQ(chars[0].color, Color::FromRGBA8(255, 128, 0));
  EXPECT_FALSE(chars[1].hasColor);
  EXPECT_TRUE(chars[2].bold);
  EXPECT_FALSE(chars[3].bold);
}

TEST(RichText, TagCases) {
  struct Case {
    const char* text;
    bool rich;
    std::u32string shown;
  };
  const Case cases[] = {
      {"<color=#11223344>a</color>b", true, U"ab"},
      {"<color=#FF0000><color=#00FF00>a</color>b</color>", true, U"ab"},
      {"a < b > c", true, U"a < b > c"},                  // not a tag
      {"<color=oops>x</color>", true, U"<color=oops>x"},  // a bad colour shows as written
      {"</color>x", true, U"x"},                          // a stray closing tag is dropped
      {"<i>斜</i><size=40>大</size>", true, U"斜大"},
      {"<color=#FF0000>x</color>", false, U"<color=#FF0000>x</color>"},
      {"\xE3\x81", true, U"\uFFFD"},  // cut UTF-8
  };
  for (auto& c : cases) {
    std::u32string shown;
    for (auto& sc : ParseRichText(c.text, c.rich, false)) shown += sc.cp;
    EXPECT_EQ(shown, c.shown) << c.text;
  }
  auto nested = ParseRichText("<color=#FF0000><color=#00FF00>a</color>b</color>", true, false);
  EXPECT_EQ(nested[0].color, Color::FromRGBA8(0, 255, 0));
  EXPECT_EQ(nested[1].color, Color::FromRGBA8(255, 0, 0));
}

}  // namespace
}  // namespace nz::sdl
