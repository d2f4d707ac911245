/*
 * Turns tagged UTF-8 text into placed glyphs in two steps. ParseRichText strips the tags and gives
 * one StyledChar per code point, carrying its boldness, colour and ruby group. LayoutChars then
 * measures each character with the caller's advance function and breaks lines by Japanese and
 * Latin rules. Its glyphs refer to the characters by index, so both results must be kept together.
 * Nothing is remembered between calls.
 */
#include "platform/sdl/text_layout.h"

#include <algorithm>
#include <cstdio>

namespace nz::sdl {

namespace {

// One code point from UTF-8 at s[i]; advances i. Malformed sequences give U+FFFD.
char32_t DecodeUtf8(std::string_view s, size_t& i) {
  // Bytes are read unsigned so that those from 0x80 up compare and shift as positive numbers.
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) {
    ++i;
    return c;
  }
  // The lead byte's top bits give the length; 0 marks a byte that cannot start a sequence.
  int len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (len == 0) {
    ++i;
    return 0xFFFD;
  }
  if (i + len > s.size()) {  // cut short at the end: one replacement for the whole stub
    ++i;
    while (i < s.size() && (b(i) & 0xC0) == 0x80) ++i;
    return 0xFFFD;
  }
  // The mask keeps the lead byte's payload bits, and each further byte adds six. E3 81 82: 3, then
  // 0xC1, then 0x3042.
  char32_t cp = c & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) {
      // Only the lead byte is skipped, so the bytes after it are decoded afresh: E3 41 42 gives
      // U+FFFD, A, B.
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Smallest code point allowed for each length, which refuses overlong forms: C0 80 decodes to 0,
  // below 0x80.
  static const char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  i += len;
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  return cp;
}

// Takes a colour name in lower case, #RRGGBB or #RRGGBBAA, with or without double quotes. On
// failure out is left untouched.
bool ParseHexColor(std::string_view v, Color& out) {
  if (!v.empty() && v.front() == '"' && v.back() == '"' && v.size() >= 2)
    v = v.substr(1, v.size() - 2);
  static const std::pair<const char*, Color> kNames[] = {
      {"white", {1, 1, 1, 1}},      {"black", {0, 0, 0, 1}},
      {"red", {1, 0, 0, 1}},        {"green", {0, 0.5f, 0, 1}},
      {"blue", {0, 0, 1, 1}},       {"yellow", {1, 0.92f, 0.016f, 1}},
      {"orange", {1, 0.65f, 0, 1}}, {"grey", {0.5f, 0.5f, 0.5f, 1}}};
  for (auto& [name, c] : kNames)
    if (v == name) {
      out = c;
      return true;
    }
  if (v.size() != 7 && v.size() != 9) return false;
  if (v[0] != '#') return false;
  unsigned ch[4] = {0, 0, 0, 255};
  // Three or four channels by length; without the fourth, alpha stays 255. "#FF8000" gives 255,
  // 128, 0, 255.
  for (size_t k = 0; k < (v.size() - 1) / 2; ++k) {
    unsigned x = 0;
    for (size_t d = 0; d < 2; ++d) {
      char h = v[1 + k * 2 + d];
      int n = h >= '0' && h <= '9'   ? h - '0'
              : h >= 'a' && h <= 'f' ? h - 'a' + 10
              : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                     : -1;
      if (n < 0) return false;
      x = x * 16 + n;
    }
    ch[k] = x;
  }
  out = Color::FromRGBA8(ch[0], ch[1], ch[2], ch[3]);
  return true;
}

bool IsSpace(char32_t cp) { return cp == ' ' || cp == '\t' || cp == 0x3000; }

// Letters and digits of Latin text, which break only at spaces.
bool IsWordChar(char32_t cp) {
  // The last range is accented Latin letters, less the multiplication and division signs that sit
  // among them.
  return (cp >= '0' && cp <= '9') || (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') ||
         cp == '\'' || cp == '-' || cp == '_' ||
         (cp >= 0xC0 && cp <= 0x24F && cp != 0xD7 && cp != 0xF7);
}

}  // namespace

bool IsNoBreakBefore(char32_t cp) {
  static const char32_t kChars[] =
      U"。、，．・ー！？!?,.:;：；…‥）」』】〕〉》｝］〙〗)]}’”〟"
      U"ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶㇰㇱㇲㇳㇴㇵㇶㇷㇸㇹㇺㇻㇼㇽㇾㇿ"
      U"々〻ゝゞヽヾ゛゜～〜";
  // The loop also meets the literal's closing zero; testing c keeps a zero code point from
  // matching it.
  for (char32_t c : kChars)
    if (c && c == cp) return true;
  return false;
}

bool IsNoBreakAfter(char32_t cp) {
  static const char32_t kChars[] = U"（「『【〔〈《｛［〘〖([{‘“〝";
  for (char32_t c : kChars)
    if (c && c == cp) return true;
  return false;
}

// With richText false the tags are kept as plain characters. Ruby groups are numbered from 0 even
// when rubies is null; the numbers index the list only if it came in empty.
std::vector<StyledChar> ParseRichText(std::string_view text, bool richText, bool bold,
                                      std::vector<std::string>* rubies) {
  std::vector<StyledChar> out;
  out.reserve(text.size());
  // A stack, so that closing an inner colour brings the outer one back.
  std::vector<Color> colors;
  int boldDepth = 0;
  int ruby = -1, rubyCount = 0;
  size_t i = 0;
  while (i < text.size()) {
    // A reading may be longer than any other tag.
    if (richText && text.substr(i, 6) == "<ruby=") {
      size_t close = text.find('>', i + 6);
      // The limit is in bytes from the opening bracket. A tag that is longer or never closed falls
      // through and is drawn as text.
      if (close != std::string_view::npos && close - i < 400) {
        if (rubies) rubies->emplace_back(text.substr(i + 6, close - i - 6));
        ruby = rubyCount++;
        i = close + 1;
        continue;
      }
    }
    if (richText && text.substr(i, 7) == "</ruby>") {
      ruby = -1;
      i += 7;
      continue;
    }
    if (richText && text[i] == '<') {
      size_t close = text.find('>', i + 1);
      if (close != std::string_view::npos && close - i < 40) {
        std::string_view tag = text.substr(i + 1, close - i - 1);
        bool known = true;
        Color c;
        if (tag.starts_with("color=") && ParseHexColor(tag.substr(6), c)) {
          colors.push_back(c);
        } else if (tag == "/color") {
          if (!colors.empty()) colors.pop_back();
        } else if (tag == "b") {
          ++boldDepth;
        } else if (tag == "/b") {
          // Stopped at zero so that a stray closing tag does not cancel the next opening one.
          boldDepth = std::max(0, boldDepth - 1);
        } else if (tag == "i" || tag == "/i" || tag == "/size" || tag.starts_with("size=")) {
          // Italic and sizes are not drawn differently; the tags themselves must not show.
        } else {
          // An unknown tag, or a colour that cannot be read, stays visible as ordinary characters.
          known = false;
        }
        if (known) {
          i = close + 1;
          continue;
        }
      }
    }
    StyledChar sc;
    sc.cp = DecodeUtf8(text, i);
    sc.bold = bold || boldDepth > 0;
    sc.ruby = ruby;
    if (!colors.empty()) {
      sc.hasColor = true;
      sc.color = colors.back();
    }
    out.push_back(sc);
  }
  return out;
}

// Places characters greedily from left to right and, when one does not fit, decides what moves
// down with it. With wrapping off or a width of zero or less, only newlines break.
LaidOutText LayoutChars(const std::vector<StyledChar>& chars, const LayoutParams& params,
                        const std::function<float(const StyledChar&)>& advance) {
  LaidOutText out;
  out.lineHeight = params.lineHeight;
  const bool wrapping = params.wrap && params.width > 0;
  const float width = params.width;
  int line = 0;
  float x = 0;
  size_t lineStart = 0;  // first glyph of the current line in out.glyphs

  auto newLine = [&] {
    ++line;
    x = 0;
    lineStart = out.glyphs.size();
  };
  // Moves the glyphs from `from` on to a fresh line.
  auto carryDown = [&](size_t from) {
    // Moved glyphs are placed again from x = 0, and x ends just after them, where the character
    // being placed goes next.
    ++line;
    lineStart = from;
    x = 0;
    for (size_t g = from; g < out.glyphs.size(); ++g) {
      out.glyphs[g].line = line;
      out.glyphs[g].x = x;
      x += out.glyphs[g].advance;
    }
  };

  for (size_t i = 0; i < chars.size(); ++i) {
    char32_t cp = chars[i].cp;
    // Skipped so that a CR LF pair makes one break, not two.
    if (cp == '\r') continue;
    if (cp == '\n') {
      newLine();
      continue;
    }
    float adv = advance(chars[i]);
    // The first glyph of a line is placed however wide it is; this also guarantees a previous
    // glyph for the checks below.
    bool lineEmpty = out.glyphs.size() == lineStart;
    if (wrapping && !lineEmpty) {
      // fontSize stands for the room the next character needs. At width 280, size 28 and x 252, a
      // bracket 28 wide fits exactly, but 308 is past the edge, so it moves down.
      if (IsNoBreakAfter(cp) && x + adv + params.fontSize > width) {
        // An opening bracket with no room left after it starts the next line instead.
        newLine();
      } else if (x + adv > width) {
        char32_t prev = chars[out.glyphs.back().index].cp;
        if (IsNoBreakBefore(cp) || IsSpace(cp)) {
          // Hangs past the edge: a line never starts with it.
        } else if (chars[i].ruby >= 0 && chars[out.glyphs.back().index].ruby == chars[i].ruby) {
          // A ruby group is kept on one line because its characters share a single reading.
          size_t groupStart = out.glyphs.size();
          while (groupStart > lineStart &&
                 chars[out.glyphs[groupStart - 1].index].ruby == chars[i].ruby)
            --groupStart;
          if (groupStart > lineStart)
            carryDown(groupStart);
          else
            newLine();  // a base longer than the line: cut it
        } else if (IsWordChar(cp) && IsWordChar(prev)) {
          // Walks back to the word's start. With width 50 and advances of 10, "abc def" overflows
          // at e: d moves to the next line at 0 and e follows at 10.
          size_t wordStart = out.glyphs.size();
          while (wordStart > lineStart && IsWordChar(chars[out.glyphs[wordStart - 1].index].cp))
            --wordStart;
          if (wordStart > lineStart)
            carryDown(wordStart);
          else
            newLine();  // one word longer than the line: cut it
        } else if (IsNoBreakAfter(prev) && out.glyphs.size() - lineStart > 1) {
          // Takes an opening bracket down with the character it belongs to, unless it is alone on
          // the line, which would be left empty.
          carryDown(out.glyphs.size() - 1);
        } else {
          newLine();
        }
      }
    }
    // The index counts in chars, not glyphs: line breaks have no glyph, so the two drift apart.
    out.glyphs.push_back({i, line, x, adv});
    x += adv;
  }

  // One entry per line, empty ones included: "a" and a newline give two widths, the second 0. No
  // characters give no lines.
  out.lineWidths.assign(chars.empty() ? 0 : line + 1, 0.f);
  for (auto& g : out.glyphs) {
    // Trailing spaces add no width, while inner ones count through the x of what follows. Hanging
    // punctuation does count, so a line may be wider than params.width.
    if (IsSpace(chars[g.index].cp)) continue;
    out.lineWidths[g.line] = std::max(out.lineWidths[g.line], g.x + g.advance);
  }
  return out;
}

}  // namespace nz::sdl
