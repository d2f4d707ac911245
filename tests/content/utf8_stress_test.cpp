// The UTF-8 decoder stress cases (after Markus Kuhn's "UTF-8 decoder capability and stress
// test", its numbered sections) through the story's text: a talk's line read from the content
// file. Well-formed text comes through unchanged; every ill-formed sequence becomes U+FFFD, one
// for each maximal part of one as the Unicode standard recommends, and is counted and placed.
#include <gtest/gtest.h>

#include "content/content_reader.h"

namespace nz {
namespace {

// Runs each row of the table through a whole read: the raw bytes are spliced into a one-talk JSON
// document, read once in each threading mode, and the resulting text, the number of repairs and
// their positions are compared with the row. Ill-formed bytes are expected to be repaired, not
// refused, so the read itself must succeed for every row.
TEST(Utf8Stress, TheStoryTextReadsEachCaseAsTheStandardSays) {
  struct Case {
    const char* name;
    // A NUL-terminated string, so a row cannot hold a zero byte: the std::string built from it
    // would stop there.
    const char* raw;    // the bytes in the file
    // Without the angle brackets, which the check adds on both sides.
    const char* shown;  // the talk's text as read
    // Counts maximal parts, not bytes. EF BF is a valid beginning cut short and counts 1; E0 80
    // counts 2, because 80 may not follow E0; F7 BF BF counts 3, because F7 starts nothing valid.
    // The row for 3.4 adds these up: C0 1, E0 80 2, F0 80 80 3, DF 1, EF BF 1, F7 BF BF 3,
    // together 11.
    size_t replaced;
  } cases[] = {
      {"1 kosme", "\xCE\xBA\xE1\xBD\xB9\xCF\x83\xCE\xBC\xCE\xB5", "\xCE\xBA\xE1\xBD\xB9\xCF\x83\xCE\xBC\xCE\xB5", 0},
      {"2.1 first two-byte U+0080", "\xC2\x80", "\xC2\x80", 0},
      {"2.1 first three-byte U+0800", "\xE0\xA0\x80", "\xE0\xA0\x80", 0},
      {"2.1 first four-byte U+10000", "\xF0\x90\x80\x80", "\xF0\x90\x80\x80", 0},
      {"2.1 first five-byte", "\xF8\x88\x80\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 5},
      {"2.1 first six-byte", "\xFC\x84\x80\x80\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 6},
      {"2.2 last one-byte U+007F", "\x7F", "\x7F", 0},
      {"2.2 last two-byte U+07FF", "\xDF\xBF", "\xDF\xBF", 0},
      {"2.2 last three-byte U+FFFF", "\xEF\xBF\xBF", "\xEF\xBF\xBF", 0},
      {"2.2 last four-byte U+1FFFFF", "\xF7\xBF\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 4},
      {"2.3 U+D7FF", "\xED\x9F\xBF", "\xED\x9F\xBF", 0},
      {"2.3 U+E000", "\xEE\x80\x80", "\xEE\x80\x80", 0},
      {"2.3 U+FFFD", "\xEF\xBF\xBD", "\xEF\xBF\xBD", 0},  // itself, not a replacement
      {"2.3 U+10FFFF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", 0},
      {"2.3 U+110000", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 4},
      {"3.1 first continuation byte", "\x80", "\xEF\xBF\xBD", 1},
      {"3.1 last continuation byte", "\xBF", "\xEF\xBF\xBD", 1},
      {"3.1 two continuation bytes", "\x80\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD", 2},
      {"3.1 three continuation bytes", "\x80\xBF\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 3},
      {"3.2 lonely two-byte starts", "\xC0\x20\xC1\x20\xDF\x20", "\xEF\xBF\xBD\x20\xEF\xBF\xBD\x20\xEF\xBF\xBD\x20", 3},
      {"3.2 lonely three-byte starts", "\xE0\x20\xEF\x20", "\xEF\xBF\xBD\x20\xEF\xBF\xBD\x20", 2},
      {"3.2 lonely four-byte starts", "\xF0\x20\xF7\x20", "\xEF\xBF\xBD\x20\xEF\xBF\xBD\x20", 2},
      {"3.2 lonely five- and six-byte starts", "\xF8\x20\xFC\x20", "\xEF\xBF\xBD\x20\xEF\xBF\xBD\x20", 2},
      {"3.3 two-byte with last byte missing", "\xC0", "\xEF\xBF\xBD", 1},
      {"3.3 three-byte with last byte missing", "\xE0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD", 2},
      {"3.3 four-byte with last byte missing", "\xF0\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 3},
      {"3.3 last two-byte with last byte missing", "\xDF", "\xEF\xBF\xBD", 1},
      {"3.3 last three-byte with last byte missing", "\xEF\xBF", "\xEF\xBF\xBD", 1},
      {"3.3 last four-byte with last byte missing", "\xF7\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 3},
      {"3.4 concatenated incomplete sequences", "\xC0\xE0\x80\xF0\x80\x80\xDF\xEF\xBF\xF7\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 11},
      {"3.5 impossible bytes", "\xFE\xFF\xFE\xFE\xFF\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 6},
      {"4.1 overlong slash, two bytes", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", 2},
      {"4.1 overlong slash, three bytes", "\xE0\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 3},
      {"4.1 overlong slash, four bytes", "\xF0\x80\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 4},
      {"4.2 largest overlong two-byte", "\xC1\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD", 2},
      {"4.2 largest overlong three-byte", "\xE0\x9F\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 3},
      {"4.2 largest overlong four-byte", "\xF0\x8F\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 4},
      {"4.3 overlong NUL, two bytes", "\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD", 2},
      {"4.3 overlong NUL, three bytes", "\xE0\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 3},
      {"5.1 single high surrogate U+D800", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 3},
      {"5.1 single U+DB7F", "\xED\xAD\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 3},
      {"5.1 single low surrogate U+DC00", "\xED\xB0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 3},
      {"5.1 single U+DFFF", "\xED\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 3},
      {"5.2 paired surrogates U+D800 U+DC00", "\xED\xA0\x80\xED\xB0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 6},
      {"5.2 paired surrogates U+DBFF U+DFFF", "\xED\xAF\xBF\xED\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 6},
      {"5.3 noncharacter U+FFFE", "\xEF\xBF\xBE", "\xEF\xBF\xBE", 0},
      {"5.3 noncharacter U+FDD0", "\xEF\xB7\x90", "\xEF\xB7\x90", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string json = std::string("{\"status\": {}, \"data\": [{\"section\": [{\"talk\": "
                                         "[{\"id\": 1, \"text\": \"<") +
                             c.raw + ">\"}]}]}]}";
    // SIZE_MAX keeps the read on one thread and 0 brings in the helper threads; both must give the
    // same result. The zero is spelled size_t{0} because a braced list needs one element type.
    for (size_t parallel : {SIZE_MAX, size_t{0}}) {
      ContentReadOptions options;
      options.parallelBytes = parallel;
      // A new reader for each run, so the repairs counted below belong to this row and this mode
      // alone.
      ContentReader reader(options);
      RemoteData data;
      ContentError error;
      // An assertion that ends the test, since the checks below index into what was read.
      ASSERT_TRUE(reader.Read(json, data, &error)) << error.ToString();
      ASSERT_EQ(data.Data.size(), 1u);
      EXPECT_EQ(data.Data[0].Sections[0].Talks[0].Text, std::string("<") + c.shown + ">");
      // Zero matters too: the U+FFFD row shows the same character in its text, and only this count
      // tells it from a replacement.
      EXPECT_EQ(reader.RepairCount(), c.replaced);
      // Each one placed on the line, after the "<" that opens the text.
      for (const auto& r : reader.Repairs()) {
        // The JSON is built without a line break, so lines count from 1 here.
        EXPECT_EQ(r.line, 1);
        // Both bounds are strict byte positions in the whole document, not in the talk's text.
        // With "<" at p, the single byte 80 puts ">" at p+2, so p+1 is the one offset that passes;
        // longer rows leave a range.
        EXPECT_GT(r.offset, json.find('<'));
        EXPECT_LT(r.offset, json.find('>', json.find('<')));
      }
    }
  }
}

}  // namespace
}  // namespace nz
