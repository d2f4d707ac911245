#include "engine/platform.h"

#include <cstdio>
#include <string_view>

namespace nz {

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Lower(s[i]) != prefix[i]) return false;
  return true;
}

// The code point of the UTF-8 sequence at s[i] and its length; length 0 when ill-formed.
char32_t Decode(std::string_view s, size_t i, size_t& len) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = b(0);
  len = 0;
  size_t n = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3
                        : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  // Overlong forms, surrogates and values past the last code point are no characters.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
  len = n;
  return cp;
}

// Characters that change how a line reads: controls (C0, DEL, C1), the bidirectional marks,
// embeddings, overrides and isolates, and the line and paragraph separators.
bool IsControlOrDirection(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x061C || cp == 0x200E ||
         cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) ||
         cp == 0x2028 || cp == 0x2029;
}

// Characters drawn as nothing, which can hide a part of a link (Unicode's default ignorables:
// zero-width spaces and joiners, the soft hyphen, the byte-order mark, the Hangul fillers, the
// invisible operators, variation selectors, tags).
bool IsInvisible(char32_t cp) {
  return cp == 0x00AD || cp == 0x034F || cp == 0x115F || cp == 0x1160 || cp == 0x17B4 ||
         cp == 0x17B5 || (cp >= 0x180B && cp <= 0x180F) || (cp >= 0x200B && cp <= 0x200D) ||
         (cp >= 0x2060 && cp <= 0x206F) || cp == 0x3164 || (cp >= 0xFE00 && cp <= 0xFE0F) ||
         cp == 0xFEFF || cp == 0xFFA0 || (cp >= 0xFFF0 && cp <= 0xFFF8) ||
         (cp >= 0x1BCA0 && cp <= 0x1BCA3) || (cp >= 0x1D173 && cp <= 0x1D17A) ||
         (cp >= 0xE0000 && cp <= 0xE0FFF);
}

bool IsHiddenOrControl(char32_t cp) { return IsControlOrDirection(cp) || IsInvisible(cp); }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A mail link's parameter name, percent-decoded and in lower case.
std::string ParamName(std::string_view p) {
  std::string out;
  for (size_t i = 0; i < p.size() && p[i] != '='; ++i) {
    if (p[i] == '%' && i + 2 < p.size() && HexValue(p[i + 1]) >= 0 && HexValue(p[i + 2]) >= 0) {
      out += Lower(static_cast<char>(HexValue(p[i + 1]) * 16 + HexValue(p[i + 2])));
      i += 2;
    } else {
      out += Lower(p[i]);
    }
  }
  return out;
}

}  // namespace

const char* TextRefusal(const std::string& text, bool lineBreaks) {
  if (text.size() > kMaxOpenableUrlBytes) return "longer than the opener takes";
  for (size_t i = 0; i < text.size();) {
    size_t len = 0;
    char32_t cp = Decode(text, i, len);
    if (len == 0) return "not UTF-8";
    if (IsControlOrDirection(cp) && !(lineBreaks && cp == '\n'))
      return "holds a control or direction character";
    if (IsInvisible(cp)) return "holds an invisible character";
    i += len;
  }
  return nullptr;
}

const char* UrlRefusal(const std::string& url) {
  if (const char* why = TextRefusal(url, false)) return why;
  if (StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://")) return nullptr;
  if (!StartsWithNoCase(url, "mailto:")) return "not an http, https or mailto link";
  // A mail link may fill in the subject and the text, nothing else (no attachments, no hidden
  // copies to others).
  size_t q = url.find('?');
  if (q == std::string::npos) return nullptr;
  std::string_view params = std::string_view(url).substr(q + 1);
  while (!params.empty()) {
    size_t amp = params.find('&');
    std::string_view p = params.substr(0, amp);
    std::string name = ParamName(p);
    if (!p.empty() && name != "subject" && name != "body") return "a mail link with other fields";
    params = amp == std::string_view::npos ? std::string_view() : params.substr(amp + 1);
  }
  return nullptr;
}

bool IsOpenableUrl(const std::string& url) { return UrlRefusal(url) == nullptr; }

std::string UrlForLog(const std::string& url) {
  constexpr size_t kShown = 160;
  std::string out;
  size_t i = 0;
  while (i < url.size() && out.size() < kShown) {
    size_t len = 0;
    char32_t cp = Decode(url, i, len);
    char buf[16];
    if (len == 0) {
      std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(url[i]));
      out += buf;
      ++i;
    } else if (IsHiddenOrControl(cp)) {
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(cp));
      out += buf;
      i += len;
    } else {
      out.append(url, i, len);
      i += len;
    }
  }
  if (i < url.size()) out += "... (" + std::to_string(url.size()) + " bytes)";
  return out;
}

}  // namespace nz
