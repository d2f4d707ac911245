// Ruby markup in story text: what is a reading and over which base, how it is typed, and what
// the writer's checker reports.
#include "engine/ruby.h"

#include <gtest/gtest.h>

namespace nz::ruby {
namespace {

struct MarkupCase {
  const char* text;
  const char* rich;  // what the screen is given
  const char* base;  // the text without readings
};

class Markup : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(Markup, ParsedIntoBaseAndReading) {
  const MarkupCase& c = GetParam();
  EXPECT_EQ(ToRichText(c.text), c.rich);
  EXPECT_EQ(BaseText(c.text), c.base);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Markup,
    ::testing::Values(
        // Explicit base, full-width and ASCII bar.
        MarkupCase{"｜桐生《きりゅう》です", "<ruby=きりゅう>桐生</ruby>です", "桐生です"},
        MarkupCase{"|Holmes《ホームズ》", "<ruby=ホームズ>Holmes</ruby>", "Holmes"},
        // Bare: the run of kanji just before 《, not the kana before it.
        MarkupCase{"あの桐生《きりゅう》さん", "あの<ruby=きりゅう>桐生</ruby>さん", "あの桐生さん"},
        MarkupCase{"佐々木《ささき》", "<ruby=ささき>佐々木</ruby>", "佐々木"},
        // The bar picks the base out of a longer kanji run.
        MarkupCase{"旧館｜書斎《しょさい》", "旧館<ruby=しょさい>書斎</ruby>", "旧館書斎"},
        // Two in one line.
        MarkupCase{"綾音《あやね》と隼人《はやと》", "<ruby=あやね>綾音</ruby>と<ruby=はやと>隼人</ruby>",
                   "綾音と隼人"},
        // Not ruby: no kanji before, an escaped bracket, no closing bracket, an empty reading.
        MarkupCase{"本の《題名》", "本の《題名》", "本の《題名》"},
        MarkupCase{"｜《か》", "《か》", "《か》"},
        MarkupCase{"桐生《きりゅう", "桐生《きりゅう", "桐生《きりゅう"},
        MarkupCase{"桐生《》", "桐生《》", "桐生《》"},
        MarkupCase{"桐生《きり\nゅう》", "桐生《きり\nゅう》", "桐生《きり\nゅう》"},
        MarkupCase{"ただの文", "ただの文", "ただの文"}, MarkupCase{"", "", ""}));

TEST(Ruby, AWordIsTypedWithItsReadingInOneStep) {
  std::vector<std::string> steps = TypingSteps("あ桐生《きりゅう》だ");
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0], "あ");
  EXPECT_EQ(steps[1], "あ<ruby=きりゅう>桐生</ruby>");
  EXPECT_EQ(steps[2], "あ<ruby=きりゅう>桐生</ruby>だ");
  EXPECT_EQ(BaseLength("あ桐生《きりゅう》だ"), 4);
  // Characters outside the 16-bit range are one step each.
  EXPECT_EQ(TypingSteps("𠮷😀").size(), 2u);
}

struct CheckCase {
  const char* text;
  std::vector<size_t> offsets;  // bytes where a problem is reported
};

class Unbalanced : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Unbalanced, ReportedWhereTheyStart) {
  const CheckCase& c = GetParam();
  std::vector<size_t> got;
  for (const Problem& p : Check(c.text)) got.push_back(p.offset);
  EXPECT_EQ(got, c.offsets) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Unbalanced,
    ::testing::Values(CheckCase{"｜桐生《きりゅう》", {}}, CheckCase{"桐生《きりゅう》", {}},
                      CheckCase{"｜《", {}},          // the escape
                      CheckCase{"桐生《きりゅう", {6}},  // never closed
                      CheckCase{"桐生《きり\nゅう》", {6, 22}},
                      CheckCase{"｜桐生", {0}},       // a bar opening nothing
                      CheckCase{"｜《》", {}},         // escape, then a bare 》
                      CheckCase{"a》", {1}}, CheckCase{"桐生《》", {6}},
                      CheckCase{"ただの文", {}}));

}  // namespace
}  // namespace nz::ruby
