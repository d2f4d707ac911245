#pragma once
// Ruby (small reading text over hard kanji) in story text, written as web novels write it:
// 「｜桐生《きりゅう》」 names the base explicitly (｜ or |), 「桐生《きりゅう》」 takes the run of kanji
// just before 《. 「｜《」 is a literal 《. Everything else is plain text.
//
// The screen draws ruby from a tag form inside rich text: <ruby=きりゅう>桐生</ruby>.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace nz::ruby {

// A run of plain text (reading empty) or one base with its reading.
struct Piece {
  std::string base;
  std::string reading;
};

std::vector<Piece> Parse(std::string_view text);
// The text as the screen draws it (ruby groups as tags), and with the readings left out.
std::string ToRichText(std::string_view text);
std::string BaseText(std::string_view text);
// Pieces back into the tag form.
std::string ToRichText(const std::vector<Piece>& pieces);

// The steps text is typed in: one per character, a ruby group as one step with its base. Each
// entry is the tag form of the text shown after that step.
std::vector<std::string> TypingSteps(std::string_view text);
// Characters of the base text (a ruby group counts its base's characters).
int BaseLength(std::string_view text);

// Markup that does not close: 《 with no 》 on its line, ｜ with no 《…》 after it, an empty
// reading or base. Byte offsets into the text.
struct Problem {
  size_t offset;
  std::string message;
};
std::vector<Problem> Check(std::string_view text);

bool IsKanji(char32_t cp);

}  // namespace nz::ruby
