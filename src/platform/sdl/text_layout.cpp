#include "platform/sdl/text_layout.h"

#include <algorithm>
#include <cstdio>

#include "engine/phrases.h"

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

namespace {

// How welcome a line break is before a character.
enum Break : unsigned char { kNever, kCharacter, kPhrase };

struct Paragraph {
  std::vector<size_t> idx;  // into the styled characters
  std::vector<float> adv;
  std::vector<Break> before;  // before[j]: a break between j-1 and j
};

bool Hangs(char32_t cp) { return IsNoBreakBefore(cp) || IsSpace(cp); }

void RateBreaks(const std::vector<StyledChar>& chars, Paragraph& p) {
  const size_t n = p.idx.size();
  std::u32string cps(n, 0);
  for (size_t j = 0; j < n; ++j) cps[j] = chars[p.idx[j]].cp;
  const std::vector<bool> starts = phrases::PhraseStarts(cps);
  p.before.assign(n, kNever);
  for (size_t j = 1; j < n; ++j) {
    const StyledChar& a = chars[p.idx[j - 1]];
    const StyledChar& b = chars[p.idx[j]];
    if (a.ruby >= 0 && a.ruby == b.ruby) continue;  // a reading stays over its whole base
    if (IsNoBreakBefore(b.cp) || IsNoBreakAfter(a.cp) || IsSpace(b.cp)) continue;
    if (IsWordChar(a.cp) && IsWordChar(b.cp)) continue;
    p.before[j] = starts[j] || IsSpace(a.cp) ? kPhrase : kCharacter;
  }
}

}  // namespace

LaidOutText LayoutChars(const std::vector<StyledChar>& chars, const LayoutParams& params,
                        const std::function<float(const StyledChar&)>& advance) {
  LaidOutText out;
  out.lineHeight = params.lineHeight;
  const bool wrapping = params.wrap && params.width > 0;
  // Rounding in the advances must not push a line that fits exactly onto two.
  const float width = params.width + 0.01f;
  int line = 0;

  auto place = [&](const Paragraph& p, size_t from, size_t to) {
    float x = 0;
    for (size_t j = from; j < to; ++j) {
      out.glyphs.push_back({p.idx[j], line, x, p.adv[j]});
      x += p.adv[j];
    }
    ++line;
  };

  auto layParagraph = [&](Paragraph& p) {
    const size_t n = p.idx.size();
    if (!wrapping || n == 0) {
      place(p, 0, n);
      return;
    }
    RateBreaks(chars, p);
    std::vector<float> sum(n + 1, 0.f);  // sum[j]: width of the first j characters
    for (size_t j = 0; j < n; ++j) sum[j + 1] = sum[j] + p.adv[j];
    // Where the visible part of a line [s, b) ends: spaces and up to two characters that may
    // not start a line (。」, っ」) hang past the edge rather than begin the next one.
    auto inkEnd = [&](size_t s, size_t b) {
      while (b > s + 1 && IsSpace(chars[p.idx[b - 1]].cp)) --b;
      for (int k = 0; k < 2 && b > s + 1 && IsNoBreakBefore(chars[p.idx[b - 1]].cp); ++k) --b;
      return b;
    };
    auto fits = [&](size_t s, size_t b) { return sum[inkEnd(s, b)] - sum[s] <= width; };
    auto nextPhrase = [&](size_t j) {
      size_t e = j + 1;
      while (e < n && p.before[e] != kPhrase) ++e;
      return e;
    };
    std::vector<size_t> ends;
    for (size_t s = 0; s < n;) {
      size_t any = 0, phrase = 0, plain = s + 1;
      for (size_t b = s + 1; b <= n; ++b) {
        if (sum[b] - sum[s] > width && !Hangs(chars[p.idx[b - 1]].cp)) break;
        if (!fits(s, b)) continue;
        if (b == n || p.before[b] != kNever) any = b;
        if (b == n || p.before[b] == kPhrase) phrase = b;
        plain = b;
      }
      size_t b;
      if (any == 0) {
        b = plain;  // nothing may break here: a base or a word longer than the line is cut
      } else if (phrase > s && (phrase == any || fits(phrase, nextPhrase(phrase)))) {
        b = phrase;  // the phrase that does not fit moves down whole
      } else {
        b = any;  // a phrase longer than a line breaks where a character may
      }
      ends.push_back(b);
      s = b;
    }
    // A paragraph should not end on a line of one or two characters (「う。」): the line before
    // gives some up when it can, at a phrase if there is one near.
    auto visible = [&](size_t s, size_t b) {
      size_t k = 0;
      for (size_t j = s; j < b; ++j) k += !IsSpace(chars[p.idx[j]].cp);
      return k;
    };
    if (ends.size() >= 2) {
      const size_t last = ends[ends.size() - 2];
      const size_t prevStart = ends.size() >= 3 ? ends[ends.size() - 3] : 0;
      if (visible(last, n) < 3) {
        size_t best = 0, bestPhrase = 0;
        for (size_t b = last - 1; b > prevStart; --b) {
          if (p.before[b] == kNever) continue;
          if (!fits(b, n)) break;
          if (visible(prevStart, b) < 3) break;
          if (visible(b, n) < 3) continue;
          if (best == 0) best = b;
          if (p.before[b] == kPhrase && bestPhrase == 0 && last - b <= 4) bestPhrase = b;
        }
        if (bestPhrase) best = bestPhrase;
        if (best) ends[ends.size() - 2] = best;
      }
    }
    size_t s = 0;
    for (size_t b : ends) {
      place(p, s, b);
      s = b;
    }
  };

  Paragraph para;
  auto flush = [&] {
    layParagraph(para);
    para.idx.clear();
    para.adv.clear();
  };
  for (size_t i = 0; i < chars.size(); ++i) {
    char32_t cp = chars[i].cp;
    if (cp == '\r') continue;
    if (cp == '\n') {
      flush();
      continue;
    }
    para.idx.push_back(i);
    para.adv.push_back(advance(chars[i]));
  }
  flush();
  if (chars.empty()) line = 0;

  out.lineWidths.assign(line, 0.f);
  for (auto& g : out.glyphs) {
    if (IsSpace(chars[g.index].cp)) continue;
    out.lineWidths[g.line] = std::max(out.lineWidths[g.line], g.x + g.advance);
  }
  return out;
}

LaidOutText FirstChars(const LaidOutText& whole, const std::vector<StyledChar>& chars,
                       size_t count) {
  LaidOutText out;
  out.lineHeight = whole.lineHeight;
  int lines = 0;
  for (const PlacedGlyph& g : whole.glyphs) {
    if (g.index >= count) continue;
    out.glyphs.push_back(g);
    lines = std::max(lines, g.line + 1);
  }
  out.lineWidths.assign(lines, 0.f);
  for (auto& g : out.glyphs) {
    if (IsSpace(chars[g.index].cp)) continue;
    out.lineWidths[g.line] = std::max(out.lineWidths[g.line], g.x + g.advance);
  }
  return out;
}

}  // namespace nz::sdl
