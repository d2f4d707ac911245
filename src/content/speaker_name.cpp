#include "content/speaker_name.h"

#include <cmath>
#include <cstdint>

namespace nz {

namespace {

// The length of the UTF-8 sequence starting with c (1 for a stray byte).
size_t SequenceLength(unsigned char c) {
  return c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
}

char32_t CodePoint(std::string_view s, size_t i, size_t n) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  if (n == 1) return b(0);
  char32_t cp = b(0) & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (b(k) & 0x3F);
  return cp;
}

bool FullWidth(char32_t cp) {
  return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
         (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
         (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
         (cp >= 0xFFE0 && cp <= 0xFFE6) || cp >= 0x1F300;
}

// The character at text[i]: its length in bytes and its width in ems.
float CharEms(std::string_view text, size_t i, size_t& n) {
  n = SequenceLength(static_cast<unsigned char>(text[i]));
  if (i + n > text.size()) n = text.size() - i;
  return FullWidth(CodePoint(text, i, n)) ? 1.f : 0.6f;
}

float Ems(std::string_view text) {
  float ems = 0;
  for (size_t i = 0, n = 0; i < text.size(); i += n) ems += CharEms(text, i, n);
  return ems;
}

}  // namespace

float NameWidth(std::string_view text, int fontSize) {
  return Ems(text) * static_cast<float>(fontSize);
}

NameFit FitName(std::string_view name, int fontSize, float width, int minSize) {
  NameFit fit{std::string(name), fontSize};
  const float ems = Ems(name);
  if (ems * static_cast<float>(fontSize) <= width) return fit;
  // The largest size it fits at, no smaller than the least size.
  const int fitting = static_cast<int>(std::floor(width / ems));
  fit.shrunk = true;
  fit.fontSize = fitting >= minSize ? fitting : minSize;
  if (fitting >= minSize) return fit;
  // Cut at a character's start so that what is left and the ellipsis fit.
  const float room = width / static_cast<float>(minSize) - Ems(kNameEllipsis);
  size_t keep = 0;
  float used = 0;
  for (size_t n = 0; keep < name.size(); keep += n) {
    used += CharEms(name, keep, n);
    if (used > room) break;
  }
  fit.text = std::string(name.substr(0, keep)) + kNameEllipsis;
  fit.cut = true;
  return fit;
}

}  // namespace nz
