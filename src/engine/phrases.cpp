/*
 * Decides where text may be cut by adding up weights for the characters around each gap.
 * PhraseStarts slides windows of one, two and three characters over the gap, Score looks each one
 * up in the table for its position, and Split cuts where the sum is positive.
 */
#include "engine/phrases.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>

namespace nz::phrases {

namespace {

struct Feature {
  uint64_t key;  // up to three code points, 21 bits each, first one highest
  int score;
};

#include "engine/phrase_model.inc"

// The binary search needs the table sorted by ascending key; a window that is not listed adds 0.
int Score(std::span<const Feature> table, std::u32string_view text, std::ptrdiff_t from,
          std::ptrdiff_t count) {
  // A window reaching past either end of the text scores nothing.
  if (from < 0 || from + count > static_cast<std::ptrdiff_t>(text.size())) return 0;
  uint64_t key = 0;
  // A code point fits in 21 bits, so three take 63 and never overlap. For two characters a and b
  // the key is (a << 21) | b.
  for (std::ptrdiff_t k = 0; k < count; ++k) key = (key << 21) | text[from + k];
  auto it = std::lower_bound(table.begin(), table.end(), key,
                             [](const Feature& f, uint64_t k) { return f.key < k; });
  return it != table.end() && it->key == key ? it->score : 0;
}

}  // namespace

std::vector<bool> PhraseStarts(std::u32string_view text) {
  std::vector<bool> starts(text.size(), false);
  for (std::ptrdiff_t i = 1; i < static_cast<std::ptrdiff_t>(text.size()); ++i) {
    double score = kBaseScore;
    score += Score(kUW1, text, i - 3, 1);
    score += Score(kUW2, text, i - 2, 1);
    score += Score(kUW3, text, i - 1, 1);
    score += Score(kUW4, text, i, 1);
    score += Score(kUW5, text, i + 1, 1);
    score += Score(kUW6, text, i + 2, 1);
    score += Score(kBW1, text, i - 2, 2);
    score += Score(kBW2, text, i - 1, 2);
    score += Score(kBW3, text, i, 2);
    score += Score(kTW1, text, i - 3, 3);
    score += Score(kTW2, text, i - 2, 3);
    score += Score(kTW3, text, i - 1, 3);
    score += Score(kTW4, text, i, 3);
    // A sum of exactly 0 is no break.
    starts[i] = score > 0;
  }
  return starts;
}

std::vector<std::u32string> Split(std::u32string_view text) {
  std::vector<std::u32string> out;
  if (text.empty()) return out;
  const std::vector<bool> starts = PhraseStarts(text);
  size_t from = 0;
  // The extra round at i == size emits the last piece, and that test comes first because starts
  // has no such element. Seven characters with a start at 3 give [0, 3) and [3, 7).
  for (size_t i = 1; i <= text.size(); ++i)
    if (i == text.size() || starts[i]) {
      out.emplace_back(text.substr(from, i - from));
      from = i;
    }
  return out;
}

}  // namespace nz::phrases
