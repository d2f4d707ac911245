/*
 * Checks how Japanese text is cut into phrases. Sample lines are decoded from UTF-8, split, and
 * joined again with bars, so a whole split compares as one readable string. A second test runs the
 * boundary finder on growing prefixes of one sentence and compares the answers with those for the
 * full text.
 */
#include "engine/phrases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nz::phrases {
namespace {

// Decodes without validating, so the input must be well-formed UTF-8: the lead byte alone decides
// how many bytes are read.
std::u32string U32(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    // The mask strips the length bits from the lead byte. For あ (E3 81 82) it leaves 3, and the
    // continuation bytes then build 0x3042.
    char32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += cp;
    i += len;
  }
  return out;
}

std::string Joined(const std::string& text) {
  std::u32string out;
  for (auto& p : Split(U32(text))) {
    if (!out.empty()) out += U'|';
    out += p;
  }
  std::string utf8;
  for (char32_t cp : out) {
    if (cp < 0x80) {
      utf8 += static_cast<char>(cp);
    } else if (cp < 0x800) {
      utf8 += static_cast<char>(0xC0 | (cp >> 6));
      utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      utf8 += static_cast<char>(0xE0 | (cp >> 12));
      utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return utf8;
}

// The phrases the model's own reference parser gives for the sample story's lines: the words
// that used to split across lines (旦那様, カップ, コレクション) are inside one phrase each.
TEST(Phrases, SampleLinesSplitAsTheModelsReferenceDoes) {
  struct Case {
    const char* text;
    const char* phrases;
  };
  const Case cases[] = {
      {"わたくし、当家のメイドの小雪と申します。旦那様にお伝えしてまいりますね。",
       "わたくし、|当家の|メイドの|小雪と|申します。|旦那様に|お伝えして|まいりますね。"},
      {"このカップだけ、お茶が満杯のままだ。アヤネさんの部屋に置いたものですね？",
       "この|カップだけ、|お茶が|満杯の|ままだ。|アヤネさんの|部屋に|置いた|ものですね？"},
      {"桐生邸……だよね。時計のコレクションで有名な、あのお屋敷。",
       "桐生邸……だよね。|時計の|コレクションで|有名な、|あの|お屋敷。"},
      {"ここで旦那様のお夜食を作っておりました。オーブンの記録が残っているはずです。",
       "ここで|旦那様の|お夜食を|作って|おりました。|オーブンの|記録が|残っているはずです。"},
      {"誰かが、肖像画の間から写真を動かした……？", "誰かが、|肖像画の|間から|写真を|動かした……？"},
      {"I like 京都 very much.", "I like 京都 very much."},
      {"あ", "あ"},
  };
  for (const Case& c : cases) EXPECT_EQ(Joined(c.text), c.phrases) << c.text;
  // Checked on Split directly, since Joined gives an empty string both for no phrases and for one
  // empty phrase.
  EXPECT_TRUE(Split(U"").empty());
}

TEST(Phrases, AGapDependsOnlyOnTheCharactersNearIt) {
  // What comes four or more characters later never changes a gap's answer.
  const std::u32string whole = U32("旦那様にお伝えしてまいりますね。");
  const std::vector<bool> all = PhraseStarts(whole);
  for (size_t n = 1; n <= whole.size(); ++n) {
    const std::vector<bool> part = PhraseStarts(whole.substr(0, n));
    // Gap i is compared only once the prefix reaches character i + 3: n = 5 checks gaps 0 and 1.
    // Adding to i avoids unsigned wraparound when n is below 3.
    for (size_t i = 0; i + 3 < n; ++i) EXPECT_EQ(part[i], all[i]) << "prefix " << n << " gap " << i;
  }
}

}  // namespace
}  // namespace nz::phrases
