/*
 * Splits story text into plain pieces and bases with readings, and builds the tag form, the typing
 * steps and the lengths from those pieces. Parse scans the UTF-8 bytes once from left to right,
 * and the other conversions start from its result. Check scans the text separately with the same
 * marker helpers and reports broken markup, which Parse keeps as plain text. Offsets and lengths
 * are in bytes, and steps over ordinary text go through Decode so that they land on character
 * starts.
 */
#include "engine/ruby.h"

namespace nz::ruby {

namespace {

constexpr std::string_view kBar = "｜";
constexpr std::string_view kOpen = "《";
constexpr std::string_view kClose = "》";

// The code point at s[i] and its length in bytes (a broken byte counts as one, U+FFFD).
char32_t Decode(std::string_view s, size_t i, size_t& len) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The lead byte's high bits give the length; 0 stands for a stray continuation byte or an
  // invalid lead.
  len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    len = 1;
    return 0xFFFD;
  }
  // The mask keeps the lead byte's payload bits. For 桐 (E6 A1 90) len is 3, so E6 & 0F = 6, and
  // the two continuation bytes bring it to 1A1 and then 6850.
  char32_t cp = len == 1 ? c : c & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    unsigned char b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      len = 1;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  return cp;
}

// i may equal s.size(), which compares an empty rest, but substr throws when i is beyond it.
bool At(std::string_view s, size_t i, std::string_view what) { return s.substr(i, what.size()) == what; }
bool BarAt(std::string_view s, size_t i) { return At(s, i, kBar) || At(s, i, "|"); }
// Valid only where BarAt is true: any start other than the wide bar counts as the one-byte "|".
size_t BarLen(std::string_view s, size_t i) { return At(s, i, kBar) ? kBar.size() : 1; }

// The closing 》 of a reading opened at i (just after 《), on the same line; npos when none.
size_t CloseOf(std::string_view s, size_t i) {
  size_t close = s.find(kClose, i);
  size_t nl = s.find('\n', i);
  if (close == std::string_view::npos || (nl != std::string_view::npos && nl < close))
    return std::string_view::npos;
  return close;
}

// Start of the run of kanji that ends at end (bytes), or end when the character before is none.
size_t KanjiRunStart(std::string_view s, size_t from, size_t end) {
  // Walk forward keeping where the current run of kanji began.
  size_t runStart = end;
  // Starts at from, so kanji already placed in an earlier piece are not taken again. In 彼は桐生 the は
  // resets the run, and the result is the offset of 桐, 6.
  for (size_t i = from; i < end;) {
    size_t len;
    char32_t cp = Decode(s, i, len);
    if (IsKanji(cp)) {
      if (runStart == end) runStart = i;
    } else {
      runStart = end;
    }
    i += len;
  }
  return runStart;
}

void AddPlain(std::vector<Piece>& out, std::string_view text) {
  if (text.empty()) return;
  // Joins neighbouring plain text into one piece. An empty reading is what marks a piece as plain,
  // so a ruby piece must have a reading.
  if (!out.empty() && out.back().reading.empty())
    out.back().base.append(text);
  else
    out.push_back({std::string(text), {}});
}

}  // namespace

bool IsKanji(char32_t cp) {
  // The marks compared singly lie outside the ranges. Without 々 the run in 佐々木《ささき》 would break
  // and only 木 would get the reading.
  return (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
         (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0x20000 && cp <= 0x2FA1F) || cp == U'々' ||
         cp == U'〆' || cp == U'ヶ' || cp == U'〇';
}

std::vector<Piece> Parse(std::string_view s) {
  std::vector<Piece> out;
  // Text from plainFrom up to i has been scanned but not output. Markup that fails moves only i,
  // so its characters are later output as plain text.
  size_t plainFrom = 0;  // start of text not yet placed
  size_t i = 0;
  while (i < s.size()) {
    if (BarAt(s, i)) {
      size_t bar = i, after = i + BarLen(s, i);
      if (At(s, after, kOpen)) {  // ｜《 : a literal 《
        AddPlain(out, s.substr(plainFrom, bar - plainFrom));
        AddPlain(out, kOpen);
        // Continues after the escaped 《, so its 》 is met as ordinary text: a｜《b》 becomes the
        // single plain piece a《b》.
        i = plainFrom = after + kOpen.size();
        continue;
      }
      size_t open = s.find(kOpen, after);
      size_t nl = s.find('\n', after);
      // The base must be non-empty and on the bar's own line, but it may hold any characters, kana
      // included.
      if (open != std::string_view::npos && (nl == std::string_view::npos || open < nl) &&
          open > after) {
        size_t close = CloseOf(s, open + kOpen.size());
        if (close != std::string_view::npos && close > open + kOpen.size()) {
          AddPlain(out, s.substr(plainFrom, bar - plainFrom));
          out.push_back({std::string(s.substr(after, open - after)),
                         std::string(s.substr(open + kOpen.size(), close - open - kOpen.size()))});
          i = plainFrom = close + kClose.size();
          continue;
        }
      }
      i = after;  // a bar that opens nothing stays as text
      continue;
    }
    if (At(s, i, kOpen)) {
      size_t close = CloseOf(s, i + kOpen.size());
      // With no bar, only the kanji directly before 《 form the base: 彼は桐生《きりゅう》 gives plain 彼は,
      // then 桐生 with its reading. With no kanji there, base equals i and the 《 stays as text.
      size_t base = KanjiRunStart(s, plainFrom, i);
      if (close != std::string_view::npos && close > i + kOpen.size() && base < i) {
        AddPlain(out, s.substr(plainFrom, base - plainFrom));
        out.push_back({std::string(s.substr(base, i - base)),
                       std::string(s.substr(i + kOpen.size(), close - i - kOpen.size()))});
        i = plainFrom = close + kClose.size();
        continue;
      }
      i += kOpen.size();
      continue;
    }
    size_t len;
    Decode(s, i, len);
    i += len;
  }
  AddPlain(out, s.substr(plainFrom));
  return out;
}

std::string ToRichText(const std::vector<Piece>& pieces) {
  std::string out;
  for (const Piece& p : pieces) {
    if (p.reading.empty()) {
      out += p.base;
    } else {
      out += "<ruby=" + p.reading + ">" + p.base + "</ruby>";
    }
  }
  return out;
}

std::string ToRichText(std::string_view text) { return ToRichText(Parse(text)); }

// Markup bars are dropped along with the readings, while an escaped ｜《 leaves its 《.
std::string BaseText(std::string_view text) {
  std::string out;
  for (const Piece& p : Parse(text)) out += p.base;
  return out;
}

std::vector<std::string> TypingSteps(std::string_view text) {
  std::vector<std::string> steps;
  std::string shown;
  for (const Piece& p : Parse(text)) {
    if (!p.reading.empty()) {
      shown += "<ruby=" + p.reading + ">" + p.base + "</ruby>";
      // The whole group appears at once, so the tag is never cut in half. Each step is a full copy
      // of the text so far.
      steps.push_back(shown);
      continue;
    }
    for (size_t i = 0; i < p.base.size();) {
      size_t len;
      Decode(p.base, i, len);
      shown.append(p.base, i, len);
      i += len;
      steps.push_back(shown);
    }
  }
  return steps;
}

// Can exceed the number of TypingSteps entries: 桐生 with a reading is one step but counts as 2
// here.
int BaseLength(std::string_view text) {
  std::string base = BaseText(text);
  int n = 0;
  for (size_t i = 0; i < base.size(); ++n) {
    size_t len;
    Decode(base, i, len);
    i += len;
  }
  return n;
}

std::vector<Problem> Check(std::string_view s) {
  std::vector<Problem> out;
  bool literalOpen = false;  // an escaped 《 on this line: its 》 is plain text too
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '\n') literalOpen = false;
    if (BarAt(s, i)) {
      size_t after = i + BarLen(s, i);
      if (At(s, after, kOpen)) {
        literalOpen = true;
        i = after + kOpen.size();
        continue;
      }
      size_t open = s.find(kOpen, after);
      size_t nl = s.find('\n', after);
      if (open == std::string_view::npos || (nl != std::string_view::npos && nl < open))
        out.push_back({i, "｜ with no reading 《…》 after it"});
      else if (open == after)
        out.push_back({i, "｜ with no base text before 《"});
      // Moves past the bar only, so the 《 that follows gets its own check for a missing 》 or an
      // empty reading.
      i = after;
      continue;
    }
    if (At(s, i, kOpen)) {
      size_t close = CloseOf(s, i + kOpen.size());
      if (close == std::string_view::npos)
        out.push_back({i, "《 with no closing 》 on its line"});
      else if (close == i + kOpen.size())
        out.push_back({i, "empty reading 《》"});
      // Jumps past the matching 》 so that it is not reported as a stray one.
      i = close == std::string_view::npos ? i + kOpen.size() : close + kClose.size();
      continue;
    }
    if (At(s, i, kClose)) {
      if (!literalOpen) out.push_back({i, "》 with no 《 before it"});
      // One escaped 《 excuses one 》: in ｜《a》b》 the first passes and the second is reported at
      // offset 11.
      literalOpen = false;
      i += kClose.size();
      continue;
    }
    size_t len;
    Decode(s, i, len);
    i += len;
  }
  return out;
}

}  // namespace nz::ruby
