#include "platform/sdl/text_layout.h"

#include <gtest/gtest.h>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "engine/ruby.h"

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

std::string Utf8(const std::u32string& s) {
  std::string out;
  for (char32_t cp : s) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// The lines of a text joined by "|", readable in a failure message.
std::string Joined(const std::vector<std::u32string>& lines) {
  std::string out;
  for (auto& l : lines) out += (out.empty() ? "" : "|") + Utf8(l);
  return out;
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
  // At 120 it would fit, but 「桐生院さんと」 is one phrase and fits a line of its own.
  EXPECT_EQ(Lines(text, 120)[0], U"あいう");
  EXPECT_EQ(Lines(text, 120)[1], U"桐生院さんと");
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
  // Small kana and 」 likewise (「いけないっ」かなあ」 is one phrase, longer than the line).
  EXPECT_EQ(Lines("いけないっ」かなあ", 100)[0], U"いけないっ」");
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
    for (size_t n = 1; n <= chars.size(); ++n) {
      auto part = FirstChars(full, chars, n);
      ASSERT_EQ(part.glyphs.size(), n);
      for (size_t g = 0; g < n; ++g) {
        ASSERT_EQ(part.glyphs[g].line, full.glyphs[g].line) << "width " << width << " at " << n;
        ASSERT_EQ(part.glyphs[g].x, full.glyphs[g].x) << "width " << width << " at " << n;
      }
      ASSERT_EQ(part.lineWidths.size(), static_cast<size_t>(part.glyphs.back().line + 1));
    }
  }
}

// The message window's text, 640 wide, at each text size (30 and 38: one em a character here).
// The lines that used to split a word (旦/那様, カッ/プ, コレクショ/ン) break between phrases.
TEST(TextLayout, SampleLinesBreakBetweenPhrasesAtEachTextSize) {
  struct Case {
    const char* text;
    float em;
    const char* lines;
  };
  const Case cases[] = {
      {"わたくし、当家のメイドの小雪と申します。旦那様にお伝えしてまいりますね。", 30,
       "わたくし、当家のメイドの小雪と申します。|旦那様にお伝えしてまいりますね。"},
      {"わたくし、当家のメイドの小雪と申します。旦那様にお伝えしてまいりますね。", 38,
       "わたくし、当家のメイドの小雪と|申します。旦那様にお伝えして|まいりますね。"},
      {"このカップだけ、お茶が満杯のままだ。アヤネさんの部屋に置いたものですね？", 30,
       "このカップだけ、お茶が満杯のままだ。|アヤネさんの部屋に置いたものですね？"},
      {"このカップだけ、お茶が満杯のままだ。アヤネさんの部屋に置いたものですね？", 38,
       "このカップだけ、お茶が満杯の|ままだ。アヤネさんの部屋に置いた|ものですね？"},
      {"<ruby=きりゅう>桐生</ruby>邸……だよね。時計のコレクションで有名な、あのお屋敷。", 30,
       "桐生邸……だよね。時計のコレクションで|有名な、あのお屋敷。"},
      {"<ruby=きりゅう>桐生</ruby>邸……だよね。時計のコレクションで有名な、あのお屋敷。", 38,
       "桐生邸……だよね。時計の|コレクションで有名な、あのお屋敷。"},
      {"ここで旦那様のお夜食を作っておりました。オーブンの記録が残っているはずです。", 30,
       "ここで旦那様のお夜食を作っておりました。|オーブンの記録が残っているはずです。"},
      {"ここで旦那様のお夜食を作っておりました。オーブンの記録が残っているはずです。", 38,
       "ここで旦那様のお夜食を作って|おりました。オーブンの記録が|残っているはずです。"},
  };
  for (const Case& c : cases) {
    LayoutParams p;
    p.fontSize = c.em;
    p.width = 640;
    p.lineHeight = c.em * 1.8f;
    auto chars = ParseRichText(c.text, true, false);
    auto laid =
        LayoutChars(chars, p, [&](const StyledChar& ch) { return ch.cp < 0x80 ? c.em / 2 : c.em; });
    std::vector<std::u32string> lines(laid.lineWidths.size());
    for (auto& g : laid.glyphs) lines[g.line] += chars[g.index].cp;
    EXPECT_EQ(Joined(lines), c.lines) << c.text << " at " << c.em;
    for (float w : laid.lineWidths) EXPECT_LE(w, 640.f + 2 * c.em) << c.text;
  }
}

// A phrase longer than the line breaks between characters (kinsoku still holding), and the
// last line keeps at least three characters when the line before can give them.
TEST(TextLayout, LongPhrasesAndShortLastLines) {
  struct Case {
    const char* text;
    float width;
    const char* lines;
  };
  const Case cases[] = {
      // 「コレクションで」 is seven ems; five fit, and ョ may not start a line.
      {"コレクションで", 100, "コレク|ションで"},
      // 「ない。」 alone would be too short: a phrase of the line before comes down with it.
      // 「ない」 alone would be too short; the line before keeps three characters and gives one.
      {"まだ証拠がない", 120, "まだ証拠|がない"},
      // The full stop hangs rather than starting a line of its own.
      {"まだ証拠がない。", 140, "まだ証拠がない。"},
      {"とんでもないです！　ごはん、すっごく美味しかったです。", 240,
       "とんでもないです！　|ごはん、すっごく|美味しかったです。"},
      {"あいう。", 320, "あいう。"},
  };
  for (const Case& c : cases) EXPECT_EQ(Joined(Lines(c.text, c.width)), c.lines) << c.text;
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

namespace nz::sdl {
namespace {

// Every line of the sample story at both text sizes: kinsoku holds, no ruby base is split, and no
// paragraph ends on a line of one or two characters.
TEST(TextLayout, TheSampleStoryAtBothTextSizes) {
  std::ifstream in(std::string(NZ_SOURCE_DIR) + "/content/nazotoki.json");
  ASSERT_TRUE(in);
  std::vector<std::string> texts;
  std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& j) {
    if (j.is_object()) {
      for (auto& [k, v] : j.items())
        if (k == "text" && v.is_string())
          texts.push_back(ruby::ToRichText(v.get<std::string>()));
        else
          walk(v);
    } else if (j.is_array()) {
      for (auto& v : j) walk(v);
    }
  };
  walk(nlohmann::json::parse(in));
  ASSERT_GT(texts.size(), 100u);
  int wrapped = 0;
  for (float em : {30.f, 38.f}) {
    LayoutParams p;
    p.fontSize = em;
    p.width = 640;
    p.lineHeight = em;
    for (const std::string& text : texts) {
      auto chars = ParseRichText(text, true, false);
      auto laid = LayoutChars(
          chars, p, [&](const StyledChar& ch) { return ch.cp < 0x80 ? em / 2 : em; });
      std::vector<std::u32string> lines(laid.lineWidths.size());
      std::vector<int> rubyLine(64, -1);
      for (auto& g : laid.glyphs) {
        lines[g.line] += chars[g.index].cp;
        if (int r = chars[g.index].ruby; r >= 0 && r < 64) {
          if (rubyLine[r] < 0) rubyLine[r] = g.line;
          EXPECT_EQ(rubyLine[r], g.line) << text;
        }
      }
      if (lines.size() < 2 || text.find('\n') != std::string::npos) continue;
      ++wrapped;
      const std::string shown = Joined(lines);
      EXPECT_GE(lines.back().size(), 3u) << shown << " at " << em;
      for (size_t i = 1; i < lines.size(); ++i) EXPECT_FALSE(IsNoBreakBefore(lines[i].front())) << shown;
      for (size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_FALSE(IsNoBreakAfter(lines[i].back())) << shown;
    }
  }
  EXPECT_GT(wrapped, 50);
}

}  // namespace
}  // namespace nz::sdl
