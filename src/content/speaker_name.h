#pragma once
// A speaker's name on the story's name plate. The content may name anyone at any length; the
// plate is one line of a fixed width. A name that does not fit is drawn smaller, down to a least
// size, and past that cut short with an ellipsis, so it never spills out of its plate.
//
// Widths are worked out from the characters, the same on every platform and in the checker: a
// full-width character (kana, kanji, full-width forms) takes one em, any other character 0.6 em.
#include <string>
#include <string_view>

namespace nz {

// The shipped plate: 300 pixels wide with the name at 30 pixels; a name may go down to 20.
inline constexpr float kNamePlateWidth = 300.f;
inline constexpr float kNamePlateMargin = 24.f;  // both sides together
inline constexpr int kNameFontSize = 30;
inline constexpr int kMinNameFontSize = 20;
inline constexpr const char* kNameEllipsis = "…";

// The width of text at fontSize, in pixels.
float NameWidth(std::string_view text, int fontSize);

struct NameFit {
  std::string text;  // the name, or its start and the ellipsis
  int fontSize = 0;
  bool shrunk = false, cut = false;
};
// How name fits width (pixels) at fontSize, going down to minSize at the least.
NameFit FitName(std::string_view name, int fontSize = kNameFontSize,
                float width = kNamePlateWidth - kNamePlateMargin, int minSize = kMinNameFontSize);

}  // namespace nz
