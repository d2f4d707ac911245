// The content file's key and block rules, read through the game's reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "content/content_reader.h"

namespace nz {
namespace {

// A minimal content file: a "status" block plus the given members of the root.
std::string Doc(const std::string& members) {
  // The root object is left open here and closed on the last line, so members are bare key and
  // value pairs without braces. Doc("") gives {"status": {"version": "1"}}, a file that loads but
  // has no chapters.
  std::string s = R"({"status": {"version": "1"})";
  if (!members.empty()) s += ", " + members;
  return s + "}";
}

// One talk inside chapter 0 / section 0 of "data".
std::string TalkDoc(const std::string& talk) {
  // The text lands inside the talk list, so it may hold several objects parted by commas. The
  // second one is then named data[0].section[0].talk[1] in the reader's paths, which the fault
  // tables below rely on.
  return Doc(R"("data": [{"chapter_name": "c", "section": [{"talk": [)" + talk + "]}]}]");
}

// The map of rectangle weights as "name normal/trap, ..." in name order.
std::string Weights(const Status& s) {
  // An empty map gives an empty string, and a weight that was not given shows as 0, so one
  // comparison checks both which networks are present and all their weights.
  std::string out;
  for (const auto& [name, w] : s.RectangleWeights)
    out += (out.empty() ? "" : ", ") + name + " " + std::to_string(w.Normal) + "/" +
           std::to_string(w.Trap);
  return out;
}

// A document that must load, with what must hold afterwards. Every row is run twice, once with the
// default options and once with the parallel threshold at zero, so a check may not depend on how
// the reader split the work.
struct Row {
  const char* name;
  std::string json;
  // Called only after a successful read. A failed ASSERT inside it returns from the lambda alone,
  // which is why rows assert a list's size before they index it.
  std::function<void(const RemoteData&)> check;
};

// GoogleTest finds this by the argument's namespace. Without it a failing row would be printed as
// the raw bytes of the struct.
void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

// The fixture has no state of its own. It exists so that the two TEST_P bodies draw on the same
// rows through a single instantiation.
class KeyRules : public ::testing::TestWithParam<Row> {};

TEST_P(KeyRules, ReadsAsExpected) {
  const Row& row = GetParam();
  RemoteData data;
  ContentError err;
  // Stops here on failure, since the row's check would index into records that were never filled.
  ASSERT_TRUE(ReadRemoteData(row.json, data, &err)) << err.ToString();
  row.check(data);
}

// Goes through Chapters(), so a data_android list would be preferred over data. The at() calls
// throw when a list is shorter than expected, which GoogleTest reports as a failure of that row
// instead of reading out of bounds. The reference points into d and lasts only as long as it.
const Talk& FirstTalk(const RemoteData& d) { return d.Chapters().at(0).Sections.at(0).Talks.at(0); }

// Each name becomes part of a test name, so it must be unique and made of letters and digits only.
// The array has to be defined above the instantiation that copies its rows.
const Row kRows[] = {
    {"DataAndroidWinsOverData", Doc(R"("data": [{"chapter_name": "a"}, {"chapter_name": "b"}],
            "data_android": [{"chapter_name": "android"}])"),
     [](const RemoteData& d) {
       // Two chapters stand in data and one in data_android. The lists are not merged: Chapters()
       // gives the one android chapter, while Data still holds its own two.
       ASSERT_EQ(d.Chapters().size(), 1u);
       EXPECT_EQ(d.Chapters()[0].ChapterName, "android");
       EXPECT_EQ(d.Data.size(), 2u);
     }},
    {"DataAndroidAbsentUsesData", Doc(R"("data": [{"chapter_name": "a"}])"),
     [](const RemoteData& d) {
       // Data_a is optional, and its lack of a value is what makes Chapters() fall back to Data.
       EXPECT_FALSE(d.Data_a.has_value());
       ASSERT_EQ(d.Chapters().size(), 1u);
       EXPECT_EQ(d.Chapters()[0].ChapterName, "a");
     }},
    {"DataAndroidNullUsesData", Doc(R"("data": [{"chapter_name": "a"}], "data_android": null)"),
     [](const RemoteData& d) {
       // An explicit null counts as an absent key, so the fallback to data applies just as in the
       // row before.
       EXPECT_FALSE(d.Data_a.has_value());
       EXPECT_EQ(d.Chapters().size(), 1u);
     }},
    {"DataAndroidEmptyGivesNoChapters",
     Doc(R"("data": [{"chapter_name": "a"}], "data_android": [])"),
     [](const RemoteData& d) {
       // An empty list is a value, unlike null. It still takes precedence, so the chapter in data
       // is hidden and the story has no chapters at all.
       ASSERT_TRUE(d.Data_a.has_value());
       EXPECT_TRUE(d.Chapters().empty());
     }},
    {"ValueOnlyInGeneralBlockLeavesAndroidAtZero",
     R"({"status": {"trap_on": 1, "review_count": 7}, "status_android": {"trap_count": 3}})",
     [](const RemoteData& d) {
       // The two status blocks are read separately and nothing is carried from one to the other.
       // trap_on is 1 in the general block only, so the android block keeps 0 for it rather than
       // inheriting the 1.
       EXPECT_EQ(d.Status.TrapOn, 1);
       EXPECT_EQ(d.Status.ReviewCount, 7);
       EXPECT_EQ(d.StatusAndroid.TrapOn, 0);
       EXPECT_EQ(d.StatusAndroid.ReviewCount, 0);
       EXPECT_EQ(d.StatusAndroid.TrapCount, 3);
       EXPECT_TRUE(d.HasStatus);
       EXPECT_TRUE(d.HasStatusAndroid);
     }},
    {"RatioKeysWithoutSuffixFillSlotOne",
     Doc(R"("status_android": {"admob_ratio": 40, "admob_ratio_2": 30, "admob_ratio_3": 20,
            "trap_admob_ratio": 11, "trap_admob_ratio_2": 12, "trap_admob_ratio_3": 13,
            "adg_ratio": 10, "trap_adg_ratio": 14})"),
     [](const RemoteData& d) {
       // The keys with no number belong to admob1: admob_ratio 40 and trap_admob_ratio 11 give
       // "admob1 40/11". The suffixes _2 and _3 lead to admob2 and admob3, and the adg pair 10 and
       // 14 comes first because the output is in name order.
       EXPECT_EQ(Weights(d.StatusAndroid), "adg 10/14, admob1 40/11, admob2 30/12, admob3 20/13");
     }},
    {"TrapTimeTakesAFraction", Doc(R"("status_android": {"trap_time": 1.5})"),
     [](const RemoteData& d) { EXPECT_FLOAT_EQ(d.StatusAndroid.TrapTime, 1.5f); }},
    {"SixtyFourBitFields",
     Doc(R"("status_android": {"trap_count": 5000000000, "cpe_stage_id": -9000000000000000000})"),
     [](const RemoteData& d) {
       // 5000000000 is above the 32-bit limit of 2147483647, so a narrower field or an
       // intermediate int would show up here. The negative value lies near the lower end of the
       // 64-bit range and would also lose digits if it passed through a double.
       EXPECT_EQ(d.StatusAndroid.TrapCount, 5000000000LL);
       EXPECT_EQ(d.StatusAndroid.CpeStageId, -9000000000000000000LL);
     }},
    {"IntegralFloatInIntegerField", TalkDoc(R"({"id": 3.0})"),
     [](const RemoteData& d) { EXPECT_EQ(FirstTalk(d).TalkId, 3); }},
    {"TurnIDUnderItsFieldName",
     Doc(R"("data": [{"section": [{"TurnID": 9, "turn_id": 5, "section_id": 4}]}])"),
     [](const RemoteData& d) {
       // turn_id differs from TurnID by its underscore, and ignoring case does not bridge that. It
       // is therefore an unknown member and its 5 does not disturb the 9, although its neighbour
       // section_id does use the underscore form.
       EXPECT_EQ(d.Chapters()[0].Sections[0].TurnID, 9);
       EXPECT_EQ(d.Chapters()[0].Sections[0].SectionId, 4);
     }},
    {"CaseInsensitiveWhenNoExactMatch", TalkDoc(R"({"ID": 12, "Speaker": "A", "TEXT": "t"})"),
     [](const RemoteData& d) {
       // None of these keys is spelt exactly, so each falls back to a match that ignores case. The
       // rows after this one show that an exact spelling beats such a match whichever of them
       // comes first.
       EXPECT_EQ(FirstTalk(d).TalkId, 12);
       EXPECT_EQ(FirstTalk(d).Speaker, "A");
       EXPECT_EQ(FirstTalk(d).Text, "t");
     }},
    {"ExactWinsWhenItComesFirst", TalkDoc(R"({"id": 1, "ID": 2, "Id": 3})"),
     [](const RemoteData& d) { EXPECT_EQ(FirstTalk(d).TalkId, 1); }},
    {"ExactWinsWhenItComesLast", TalkDoc(R"({"ID": 2, "id": 1})"),
     [](const RemoteData& d) { EXPECT_EQ(FirstTalk(d).TalkId, 1); }},
    {"ExactListReplacesCaseInsensitiveList",
     Doc(R"("DATA": [{"chapter_name": "x"}, {"chapter_name": "y"}], "data": [{"chapter_name": "z"}])"),
     [](const RemoteData& d) {
       // The exact key starts the list afresh. Were its chapters appended to those of DATA there
       // would be three, and were they written over them in place the chapter y would remain
       // behind z.
       ASSERT_EQ(d.Data.size(), 1u);
       EXPECT_EQ(d.Data[0].ChapterName, "z");
     }},
    {"LaterExactDuplicateWins", TalkDoc(R"({"id": 1, "id": 5})"),
     [](const RemoteData& d) { EXPECT_EQ(FirstTalk(d).TalkId, 5); }},
    {"EscapedKeyMatches", TalkDoc(R"({"\u0069d": 7})"),
     [](const RemoteData& d) { EXPECT_EQ(FirstTalk(d).TalkId, 7); }},
    {"UnknownMembersIgnored",
     TalkDoc(R"({"id": 4, "extra": {"a": [1, 2, {"b": null}], "c": true}, "more": "x", "n": 1e5})"),
     [](const RemoteData& d) { EXPECT_EQ(FirstTalk(d).TalkId, 4); }},
    {"MissingMembersAtDefault", TalkDoc("{}"),
     [](const RemoteData& d) {
       // An empty talk object is valid. Numbers stay 0 and strings empty, while the optional
       // Illust has no value, so a caller can tell that the key was not there.
       const Talk& t = FirstTalk(d);
       EXPECT_EQ(t.TalkId, 0);
       EXPECT_EQ(t.Jump, 0);
       EXPECT_TRUE(t.Text.empty());
       EXPECT_FALSE(t.Illust.has_value());
       EXPECT_FALSE(d.HasStatusAndroid);
       // A list whose key is absent from the root reads as empty, not as a fault.
       EXPECT_TRUE(d.Trap.empty());
     }},
    {"NullStringIsAbsent", TalkDoc(R"({"text": null, "illust": null})"),
     [](const RemoteData& d) {
       // Null is accepted for strings, plain or optional, and leaves them as if the key were not
       // given. Integers differ: the table of unreadable documents has null refused there.
       EXPECT_TRUE(FirstTalk(d).Text.empty());
       EXPECT_FALSE(FirstTalk(d).Illust.has_value());
     }},
    {"EmptyIllustIsKeptApartFromAbsent", TalkDoc(R"({"illust": ""})"),
     [](const RemoteData& d) {
       // Asserted before the dereference below, since reading an optional without a value is
       // undefined. An empty string must count as given, unlike null or an absent key.
       ASSERT_TRUE(FirstTalk(d).Illust.has_value());
       EXPECT_EQ(*FirstTalk(d).Illust, "");
     }},
    {"NullStatusIsMissing", R"({"status": null, "status_android": {}})",
     [](const RemoteData& d) {
       // The read itself succeeds without a status block, and it is HasStatus that tells the
       // caller. The empty object beside it does count as a block, though it sets no field.
       EXPECT_FALSE(d.HasStatus);
       EXPECT_TRUE(d.HasStatusAndroid);
     }},
    {"NullListIsEmpty", Doc(R"("data": [{"section": null}], "trap": null)"),
     [](const RemoteData& d) {
       // Null where a list belongs gives an empty list, both inside a chapter and at the root.
       // Null as an element of a list is another matter and is refused.
       EXPECT_TRUE(d.Chapters()[0].Sections.empty());
       EXPECT_TRUE(d.Trap.empty());
     }},
    {"TrapPairs", Doc(R"("trap_android": [{"avarage": 2.5, "appear": 1}])"),
     [](const RemoteData& d) {
       // The key and the field share the spelling "avarage", and files depend on it, so a change
       // on one side alone would leave the value at its default. The integer 1 is also accepted
       // for a floating-point field.
       ASSERT_EQ(d.TrapAndroid.size(), 1u);
       EXPECT_DOUBLE_EQ(d.TrapAndroid[0].Avarage, 2.5);
       EXPECT_DOUBLE_EQ(d.TrapAndroid[0].Appear, 1.0);
     }},
    {"JapaneseTextAndEscapes",
     TalkDoc(R"({"text": "「時計が\n止まった」\u2026", "speaker": "朝霧 ハヤト"})"),
     [](const RemoteData& d) {
       EXPECT_EQ(FirstTalk(d).Text, "「時計が\n止まった」…");
       EXPECT_EQ(FirstTalk(d).Speaker, "朝霧 ハヤト");
     }},
    {"AllTalkFields",
     TalkDoc(R"({"id": 1, "back_image": "room1.png", "move": "shake", "bgm": "b.mp3", "se": "s",
        "character": "c", "speaker": "sp", "text": "t", "type": "choice_climax", "status": "end",
        "illust": "i", "question": "q", "answer": "a", "hint": "h", "answer_x": 10,
        "answer_y": 20, "answer_w": 30, "answer_h": 40, "answer_image": "ai", "jump": 5,
        "choice_a": "A", "choice_b": "B", "choice_c": "C", "choice_d": "D", "choice_e": "E",
        "choice_f": "F", "choice_a_id": 11, "choice_b_id": 12, "choice_c_id": 13,
        "choice_d_id": 14, "choice_e_id": 15, "choice_f_id": 16})"),
     [](const RemoteData& d) {
       const Talk& t = FirstTalk(d);
       EXPECT_EQ(t.BackImage, "room1.png");
       EXPECT_EQ(t.Move, "shake");
       EXPECT_EQ(t.BGM, "b.mp3");
       EXPECT_EQ(t.SoundEffect, "s");
       EXPECT_EQ(t.Character, "c");
       EXPECT_EQ(t.Type, "choice_climax");
       EXPECT_EQ(t.Status, "end");
       // Dereferenced without a check because the document of this row gives illust a value.
       EXPECT_EQ(*t.Illust, "i");
       EXPECT_EQ(t.Question, "q");
       EXPECT_EQ(t.Answer, "a");
       EXPECT_EQ(t.Hint, "h");
       // 10 + 20 + 30 + 40 = 100. The sum shows that all four keys were read but not that each
       // reached its own field.
       EXPECT_EQ(t.AnswerX + t.AnswerY + t.AnswerW + t.AnswerH, 100);
       EXPECT_EQ(t.AnswerImage, "ai");
       EXPECT_EQ(t.Jump, 5);
       // Joined in order, so two choices that were swapped would change the result, unlike in the
       // sums of numbers.
       EXPECT_EQ(t.ChoiceA + t.ChoiceB + t.ChoiceC + t.ChoiceD + t.ChoiceE + t.ChoiceF, "ABCDEF");
       // 11 + 12 + 13 + 14 + 15 = 65, with the sixth id checked apart on the next line.
       EXPECT_EQ(t.ChoiceAId + t.ChoiceBId + t.ChoiceCId + t.ChoiceDId + t.ChoiceEId, 65);
       EXPECT_EQ(t.ChoiceFId, 16);
     }},
    {"AllStatusFields",
     R"({"status": {"share_link": "L"}, "status_android": {"isReview": 1, "review_mode": 2,
        "version": "v", "share_link": "s", "share_msg": "m", "stage_count": 3, "hint_review": 1,
        "play_time": 4, "trap_count_2nd": 5, "interstitial_count": 6,
        "interstitial_count_2nd": 7, "reward_count": 8, "tenjin_stage_id": 9,
        "cpe_section_id": 10, "qa_trap_count": 11, "question_num": 12, "rectangle_on": 1,
        "admob_testAd_on": 1}})",
     [](const RemoteData& d) {
       const Status& s = d.StatusAndroid;
       // share_link is given in both blocks with different values, so a mix-up of the two blocks
       // shows here.
       EXPECT_EQ(d.Status.ShareLink, "L");
       EXPECT_EQ(s.ShareLink, "s");
       // 1 + 2 + 3 + 1 + 4 = 11. The key isReview is in camel case while the others use
       // underscores.
       EXPECT_EQ(s.IsReview + s.ReviewMode + s.StageCount + s.HintReview + s.PlayTime, 11);
       EXPECT_EQ(s.Version + s.ShareMsg, "vm");
       // The eight values run from 5 to 12 and add up to 68, so a key that is not recognised
       // lowers the total by its own value.
       EXPECT_EQ(s.TrapCount2nd + s.InterstitialCount + s.InterstitialCount2nd + s.RewardCount +
                     s.TenjinStageId + s.CpeSectionId + s.QaTrapCount + s.QuestionNum,
                 68);
       EXPECT_EQ(s.RectangleOn, 1);
       EXPECT_EQ(s.AdmobTestAdOn, 1);
     }},
};

// The helpers that build a large file's chapters (here from the first byte on) read alike.
TEST_P(KeyRules, ReadsAlikeOnTheHelperThreads) {
  const Row& row = GetParam();
  ContentReadOptions opt;
  // With a threshold of zero bytes even these tiny documents take the threaded path, which by
  // default is kept for large files.
  opt.parallelBytes = 0;
  RemoteData data;
  ContentError err;
  ASSERT_TRUE(ReadRemoteData(row.json, data, &err, opt)) << err.ToString();
  row.check(data);
}

// The rows run under their own names instead of numbers, which keeps a test filter valid when rows
// are added or moved.
INSTANTIATE_TEST_SUITE_P(Content, KeyRules, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- documents that must not load, with where the reader says the fault is

struct Bad {
  // A document that must be refused, with the fault expected. The path is compared whole, while
  // the message only has to contain the text, so an empty message field accepts any wording.
  const char* name;
  std::string json;
  const char* path;     // expected error path ("" for none)
  const char* message;  // text the message contains
  int line;             // expected line (0: not checked)
};

void PrintTo(const Bad& b, std::ostream* os) { *os << b.name; }

class Unreadable : public ::testing::TestWithParam<Bad> {};

TEST_P(Unreadable, FailsWithPlace) {
  const Bad& b = GetParam();
  RemoteData data;
  // Gives the record something to lose. A reader that cleared or partly filled its output before
  // it met the fault would fail the checks at the end.
  data.Data.emplace_back().ChapterName = "kept";
  ContentError err;
  EXPECT_FALSE(ReadRemoteData(b.json, data, &err));
  EXPECT_EQ(err.path, b.path) << err.ToString();
  // Finding an empty string succeeds at position 0, so the syntax errors, which give no text, pass
  // this with any message.
  EXPECT_NE(err.message.find(b.message), std::string::npos) << err.ToString();
  if (b.line) {
    EXPECT_EQ(err.line, b.line) << err.ToString();
  }
  // A failed read leaves the record as it was.
  ASSERT_EQ(data.Data.size(), 1u);
  EXPECT_EQ(data.Data[0].ChapterName, "kept");
}

const Bad kBad[] = {
    {"NullInteger", TalkDoc(R"({"id": 1},
      {"id": null})"),
     "data[0].section[0].talk[1].id", "null where an integer belongs", 2},
    {"NullJump", TalkDoc(R"({"jump": null})"), "data[0].section[0].talk[0].jump", "null", 0},
    {"NullStatusInteger", R"({"status": {"trap_on": null}})", "status.trap_on", "null", 1},
    {"NullTrapTime", R"({"status": {"trap_time": null}})", "status.trap_time", "null", 0},
    {"StringInInteger", TalkDoc(R"({"answer_x": "12"})"), "data[0].section[0].talk[0].answer_x",
     "a string where an integer belongs", 0},
    {"FractionInInteger", TalkDoc(R"({"jump": 2.5})"), "data[0].section[0].talk[0].jump",
     "fraction", 0},
    {"ThirtyTwoBitOverflow", TalkDoc(R"({"answer_w": 3000000000})"),
     "data[0].section[0].talk[0].answer_w", "does not fit in 32 bits", 0},
    {"SixtyFourBitOverflow", R"({"status": {"trap_count": 18446744073709551615}})",
     "status.trap_count", "too large", 0},
    {"NumberInString", TalkDoc(R"({"text": 5})"), "data[0].section[0].talk[0].text",
     "a number where a string belongs", 0},
    {"ObjectWhereListBelongs", Doc(R"("data": {"chapter_name": "a"})"), "data",
     "an object where a list belongs", 0},
    {"NullChapter", Doc(R"("data": [null])"), "data[0]", "null where an object belongs", 0},
    {"NullTalkOfSection", Doc(R"("data_android": [{"section": [{"talk": [{}, null]}]}])"),
     "data_android[0].section[0].talk[1]", "null where an object belongs", 0},
    {"WeightMapNotAnObject", R"({"status": {"rectangle_weights": [1]}})",
     "status.rectangle_weights", "a list where an object belongs", 1},
    {"WeightEntryNotAnObject", R"({"status": {"rectangle_weights": {"admob1": 40}}})",
     "status.rectangle_weights.admob1", "a number where an object belongs", 0},
    {"NullWeight",
     R"({"status": {},
         "status_android": {"rectangle_weights": {"adg": {"normal": 1, "trap": null}}}})",
     "status_android.rectangle_weights.adg.trap", "null where an integer belongs", 2},
    {"FractionalWeight", R"({"status": {"rectangle_weights": {"adg": {"Normal": 12.5}}}})",
     "status.rectangle_weights.adg.Normal", "fraction", 0},
    {"RootNotObject", "[1, 2]", "", "not an object", 1},
    {"UnclosedObject", "{\"status\": {},\n  \"data\": [\n", "", "", 3},
    {"MissingComma", "{\"status\": {}\n \"data\": []}", "", "", 2},
    {"TrailingText", "{\"status\": {}} x", "", "", 1},
    {"Empty", "", "", "", 0},
    {"TooDeep", Doc(R"("extra": )" + std::string(200, '[') + std::string(200, ']')), "",
     "nested deeper than 64", 1},
};

TEST_P(Unreadable, FailsAlikeOnTheHelperThreads) {
  const Bad& b = GetParam();
  // SIZE_MAX is a threshold no text goes beyond, so that read stays on one thread, while zero
  // sends every text to the helpers.
  ContentReadOptions sequential, threaded;
  sequential.parallelBytes = SIZE_MAX;
  threaded.parallelBytes = 0;
  RemoteData data;
  ContentError one, other;
  EXPECT_FALSE(ReadRemoteData(b.json, data, &one, sequential));
  EXPECT_FALSE(ReadRemoteData(b.json, data, &other, threaded));
  // The whole text of the error is compared, and the offset separately, so helpers that count
  // positions from the start of their own piece would be caught.
  EXPECT_EQ(other.ToString(), one.ToString());
  EXPECT_EQ(other.offset, one.offset);
}

INSTANTIATE_TEST_SUITE_P(Content, Unreadable, ::testing::ValuesIn(kBad),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- bytes that are not UTF-8: replaced, placed, and the story read all the same

TEST(ContentReader, BadUtf8IsReplacedAndPlaced) {
  const std::string R = "\xEF\xBF\xBD";  // U+FFFD
  struct {
    const char* name;
    std::string raw;       // the chapter name's bytes in the file
    std::string decoded;   // what the chapter list shows
    std::vector<int> columns;  // of each replaced sequence, on line 2
  } cases[] = {
      {"lone byte", "a\xFF" "b", "a" + R + "b", {30}},
      {"cut sequence", "\xE3\x81", R, {29}},                       // あ without its last byte
      {"overlong", "\xC0\xAF", R + R, {29, 30}},                   // never a valid lead
      {"surrogate", "\xED\xA0\x80", R + R + R, {29, 30, 31}},      // ED takes 80..9F only
      {"past U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R, {29, 30, 31, 32}},
      {"Shift_JIS", "\x82\xA0\x93\xE4", R + R + R + R, {29, 30, 31, 32}},
      {"valid kept", "\xE8\xAC\x8E" "\xF0\x9F\x94\x8D", "\xE8\xAC\x8E\xF0\x9F\x94\x8D", {}},
      {"mixed", "\xE8\xAC\x8E\xFF\xE8\xAC", "\xE8\xAC\x8E" + R + R, {32, 33}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string json =
        "{\"status\": {},\n \"data\": [{\"chapter_name\": \"" + c.raw + "\"}]}";
    // The reader object is used here instead of the free function because the list of repairs is
    // kept on it. A new one for each case starts without repairs.
    ContentReader reader;
    RemoteData data;
    ContentError err;
    ASSERT_TRUE(reader.Read(std::string_view(json), data, &err)) << err.ToString();
    ASSERT_EQ(data.Data.size(), 1u);
    EXPECT_EQ(data.Data[0].ChapterName, c.decoded);
    EXPECT_EQ(reader.RepairCount(), c.columns.size());
    // Asserted, since the loop indexes Repairs() by the expected columns.
    ASSERT_EQ(reader.Repairs().size(), c.columns.size());
    for (size_t i = 0; i < c.columns.size(); ++i) {
      EXPECT_EQ(reader.Repairs()[i].line, 2);
      EXPECT_EQ(reader.Repairs()[i].column, c.columns[i]) << i;
      EXPECT_EQ(reader.Repairs()[i].ToString(),
                "line 2, column " + std::to_string(c.columns[i]) +
                    ": invalid UTF-8 replaced by U+FFFD");
    }
    // The names contain high bytes, but the file does not start with a mark, so none may be
    // reported.
    EXPECT_FALSE(reader.HadByteOrderMark());
  }
}

TEST(ContentReader, AnEscapedLoneSurrogateIsReplacedAndPlacedLikeABadByte) {
  const std::string R = "\xEF\xBF\xBD";  // U+FFFD
  // An escape is six characters long, so the second of two that start in column 29 is placed in
  // 35. In "with a bad byte" the escape is at 30, right after the one bad byte. Counted in the
  // mended text it would be at 32, as U+FFFD takes three bytes. In "escaped backslash" the file
  // holds a backslash pair followed by plain letters, which is no surrogate at all and needs no
  // repair.
  struct {
    const char* name;
    std::string raw;           // the chapter name as written in the file
    std::string decoded;       // what the chapter list shows
    std::vector<int> columns;  // of each replacement, on line 2
    // Null marks the case that mixes both kinds of repair, whose wording then depends on the
    // position in the list.
    const char* what;
  } cases[] = {
      {"high alone", "\\ud800", R, {29}, "an escaped lone surrogate"},
      {"low alone", "a\\uDC00b", "a" + R + "b", {30}, "an escaped lone surrogate"},
      {"high before a letter", "\\uD83Dx", R + "x", {29}, "an escaped lone surrogate"},
      {"two highs", "\\ud800\\ud800", R + R, {29, 35}, "an escaped lone surrogate"},
      {"reversed pair", "\\udc00\\ud800", R + R, {29, 35}, "an escaped lone surrogate"},
      {"whole pair kept", "\\ud83d\\udd0d", "\xF0\x9F\x94\x8D", {}, ""},
      {"escaped backslash", "\\\\ud800", "\\ud800", {}, ""},
      {"with a bad byte", "\xFF\\ud800", R + R, {29, 30}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string json = "{\"status\": {},\n \"data\": [{\"chapter_name\": \"" + c.raw + "\"}]}";
    // Both paths must place the repairs alike, so each case is read once on one thread and once
    // with the helpers.
    for (size_t parallel : {SIZE_MAX, size_t{0}}) {
      ContentReadOptions options;
      options.parallelBytes = parallel;
      ContentReader reader(options);
      RemoteData data;
      ContentError err;
      ASSERT_TRUE(reader.Read(std::string_view(json), data, &err)) << err.ToString();
      ASSERT_EQ(data.Data.size(), 1u);
      EXPECT_EQ(data.Data[0].ChapterName, c.decoded);
      EXPECT_EQ(reader.RepairCount(), c.columns.size());
      ASSERT_EQ(reader.Repairs().size(), c.columns.size());
      for (size_t i = 0; i < c.columns.size(); ++i) {
        EXPECT_EQ(reader.Repairs()[i].line, 2);
        EXPECT_EQ(reader.Repairs()[i].column, c.columns[i]) << i;
        // In the mixed case the first repair is the raw byte and the second the escape, so the
        // index selects the wording. This also fixes the order: repairs are listed as they stand
        // in the file, whatever their kind.
        const std::string what =
            c.what ? c.what : i == 0 ? "invalid UTF-8" : "an escaped lone surrogate";
        EXPECT_EQ(reader.Repairs()[i].ToString(), "line 2, column " +
                                                      std::to_string(c.columns[i]) + ": " +
                                                      what + " replaced by U+FFFD");
      }
    }
  }
  // Only a lone surrogate is mended: other string faults still refuse the file.
  RemoteData data;
  // ZZZZ is not hexadecimal, so there is no code to replace and the escape is a syntax error.
  EXPECT_FALSE(ReadRemoteData(R"({"status": {"version": "\uZZZZ"}})", data));
}

TEST(ContentReader, AByteOrderMarkIsSkippedAndFaultsArePlacedInTheTextAsGiven) {
  const std::string bom = "\xEF\xBB\xBF";
  // One reader serves the whole test on purpose. Its successful reads set the mark flag, and the
  // failed reads further down must clear it again.
  ContentReader reader;
  RemoteData data;
  ContentError err;
  std::string good = bom + R"({"status": {"version": "2"}})";
  ASSERT_TRUE(reader.Read(good, data, &err)) << err.ToString();
  EXPECT_TRUE(reader.HadByteOrderMark());
  EXPECT_EQ(data.Status.Version, "2");
  // Without padding spare in the string, and with it: the same.
  std::string padded = good;
  // Reserving adds at least 64 bytes of spare capacity and leaves the contents unchanged, so only
  // the way the reader gets its padding can differ from the read above.
  padded.reserve(padded.size() + 64);
  ASSERT_TRUE(reader.Read(padded, data, &err));
  EXPECT_TRUE(reader.HadByteOrderMark());

  // A fault after the mark, and one after a replaced byte on its line: columns of the file.
  struct {
    std::string json;
    int column;
  } faults[] = {
      {bom + R"({"status": {"trap_on": null}})", 27},
      {"{\"status\": {\"version\": \"\xFF\xFF\", \"trap_on\": null}}", 41},
      {bom + "{\"status\": {\"version\": \"\xFF\", \"trap_on\": null", 0},
  };
  for (const auto& f : faults) {
    RemoteData kept;
    EXPECT_FALSE(reader.Read(f.json, kept, &err));
    EXPECT_EQ(err.line, 1) << err.ToString();
    if (f.column) {
      EXPECT_EQ(err.column, f.column) << err.ToString();
      // The offset counts from 0 in the bytes as given, so cutting four characters there must give
      // the faulty null itself. This fails if the offset refers to the text after the mark or
      // after the repairs.
      EXPECT_EQ(f.json.substr(err.offset, 4), "null") << err.ToString();
    } else {
      EXPECT_GT(err.column, 0) << err.ToString();
    }
    // The state of a reader describes its last read only. The mark from the successful reads
    // above, or from this faulty text, must not linger.
    EXPECT_FALSE(reader.HadByteOrderMark()) << "nothing from a failed read";
    EXPECT_TRUE(reader.Repairs().empty());
  }
}

TEST(ContentReader, RepairsOfALargeFileAreCountedAndTheFirstKept) {
  // Over a megabyte (the threaded path), with a bad byte in every chapter's name.
  std::string json = R"({"status": {}, "data": [)";
  const int chapters = 4000;
  for (int i = 0; i < chapters; ++i) {
    // The break after each comma puts chapter i on line i + 1, which the line check at the end
    // counts on.
    if (i) json += ",\n";
    json += "{\"chapter_name\": \"\x93" + std::to_string(i) +
            R"(", "section": [{"talk": [{"id": 1, "text": ")" + std::string(300, 'x') + "\"}]}]}";
  }
  json += "]}";
  // Guards the premise of the test: should the text shrink to a megabyte or less, the reader might
  // not split it and the counts would prove nothing about the helpers.
  ASSERT_GT(json.size(), 1u << 20);
  ContentReader reader;
  RemoteData data;
  ContentError err;
  ASSERT_TRUE(reader.Read(json, data, &err)) << err.ToString();
  ASSERT_EQ(data.Data.size(), static_cast<size_t>(chapters));
  // The literal is split before the digits because a hex escape in C++ runs on through every
  // following hex digit.
  EXPECT_EQ(data.Data[3999].ChapterName, "\xEF\xBF\xBD" "3999");
  // The count goes on past the limit of the list: all 4000 repairs are counted, but only the first
  // kMaxRepairsKept are stored.
  EXPECT_EQ(reader.RepairCount(), static_cast<size_t>(chapters));
  ASSERT_EQ(reader.Repairs().size(), ContentReader::kMaxRepairsKept);
  EXPECT_EQ(reader.Repairs()[99].line, 100);
  EXPECT_EQ(reader.Repairs()[99].column, 19);
}

TEST(ContentReader, ReportsMembersGivenTwiceWhenAsked) {
  // The path uses the spelling of the later member, even when the earlier one is kept: for version
  // then VERSION it is status.VERSION, and the exact one stays. In the talk case the second text
  // comes before the second id, so it is told first. The text of the other talk is no repeat, as
  // members are compared within one object.
  struct {
    std::string json;
    std::vector<std::string> told;  // path and the member kept
  } cases[] = {
      {R"({"status": {"version": "1", "version": "2"}})", {"status.version: the last"}},
      {R"({"status": {"Version": "1", "version": "2"}})", {"status.version: the one spelt exactly"}},
      {R"({"status": {"version": "1", "VERSION": "2"}})", {"status.VERSION: the one spelt exactly"}},
      {TalkDoc(R"({"id": 1, "text": "a", "text": "b", "id": 2}, {"text": "c"})"),
       {"data[0].section[0].talk[0].text: the last", "data[0].section[0].talk[0].id: the last"}},
      {R"({"status": {}, "status": {"version": "3"}})", {"status: the last"}},
      {R"({"status": {"version": "1"}, "extra": 1, "extra": 2})", {}},  // unknown: ignored anyway
  };
  for (const auto& c : cases) {
    std::vector<std::string> told;
    ContentReadOptions opt;
    // The callback gets the path and a phrase saying which member is kept. It captures the local
    // list by reference, so the options must not outlive this pass of the loop.
    opt.onDuplicateMember = [&](const std::string& path, const char* kept) {
      told.push_back(path + ": " + kept);
    };
    RemoteData data;
    ContentError err;
    ASSERT_TRUE(ReadRemoteData(c.json, data, &err, opt)) << err.ToString();
    // Comparing whole lists checks the order and also that nothing more is told, which matters for
    // the repeated unknown member.
    EXPECT_EQ(told, c.told) << c.json;
  }
}

// The rectangle weights in either form land in one map by network name: the older fixed keys as
// they always read, the map beside them, the later member winning where both give one weight.
TEST(ContentReader, RectangleWeightsFromTheMapAndTheFixedKeys) {
  // Weights merge one by one and not network by network. With trap_admob_ratio 10 first and then a
  // map giving admob1 only normal 25, the result is 25/10. When the map is given twice, all that
  // the first one set is dropped, adg and the trap weight 2 of admob1 alike, but the 5 from the
  // fixed key between them remains: "admob1 5/0, admob2 3/0".
  struct {
    const char* name;
    std::string statusAndroid;  // the members of "status_android"
    std::string weights;        // name normal/trap, ...
  } cases[] = {
      {"fixed keys only", R"("admob_ratio": 40, "trap_adg_ratio": 60)", "adg 0/60, admob1 40/0"},
      {"map only",
       R"("rectangle_weights": {"admob2": {"normal": 30, "trap": 5}, "toy": {"trap": 7}})",
       "admob2 30/5, toy 0/7"},
      {"the map after a fixed key wins",
       R"("admob_ratio": 40, "rectangle_weights": {"admob1": {"normal": 25}})", "admob1 25/0"},
      {"a fixed key after the map wins",
       R"("rectangle_weights": {"admob1": {"normal": 25}}, "admob_ratio": 40)", "admob1 40/0"},
      {"a weight the map leaves out stays the fixed key's",
       R"("trap_admob_ratio": 10, "rectangle_weights": {"admob1": {"normal": 25}})",
       "admob1 25/10"},
      {"members matched ignoring case", R"("Rectangle_Weights": {"adg": {"NORMAL": 3, "Trap": 4}})",
       "adg 3/4"},
      {"a null map or entry gives nothing",
       R"("rectangle_weights": {"adg": null}, "admob_ratio_3": 9)", "admob3 9/0"},
      {"the map given again replaces the earlier map, not the fixed keys",
       R"("rectangle_weights": {"adg": {"normal": 1}, "admob1": {"trap": 2}}, "admob_ratio": 5,
          "rectangle_weights": {"admob2": {"normal": 3}})",
       "admob1 5/0, admob2 3/0"},
      {"negative weights are read (the checker refuses them)",
       R"("rectangle_weights": {"adg": {"normal": -5}})", "adg -5/0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string json = R"({"status": {}, "status_android": {)" + c.statusAndroid + "}}";
    for (size_t parallel : {SIZE_MAX, size_t{0}}) {
      ContentReadOptions opt;
      opt.parallelBytes = parallel;
      RemoteData d;
      ContentError err;
      ASSERT_TRUE(ReadRemoteData(json, d, &err, opt)) << err.ToString();
      EXPECT_EQ(Weights(d.StatusAndroid), c.weights);
      // The general block has no weights in these documents, so an entry here would mean the
      // android weights were stored in the wrong block.
      EXPECT_TRUE(d.Status.RectangleWeights.empty());
    }
  }
}

// A file in the older form and the same weights in the map read to the same weights.
TEST(ContentReader, EveryFixedWeightKeyHasItsPlaceInTheMap) {
  std::string fixed, map;
  // Each key gets its own number from 1 to 8, so two keys that are swapped in the table change the
  // weights.
  int64_t v = 1;
  // Builds the same weights in both forms from the reader's own table. The map form has one entry
  // per weight, so a network such as admob1 occurs twice in it, once with normal and once with
  // trap. The comparison below therefore also requires that a repeated network adds to its entry
  // instead of replacing it.
  for (const FixedWeightKey& k : FixedWeightKeys()) {
    fixed += (fixed.empty() ? "\"" : ", \"") + std::string(k.key) + "\": " + std::to_string(v);
    map += (map.empty() ? "\"" : ", \"") + std::string(k.network) + "\": {\"" +
           (k.trap ? "trap" : "normal") + "\": " + std::to_string(v) + "}";
    // The lookup by network and kind must lead back to the key it came from.
    EXPECT_STREQ(FixedWeightKeyOf(k.network, k.trap), k.key);
    ++v;
  }
  EXPECT_EQ(FixedWeightKeys().size(), 8u);
  // A network outside the table can only be given through the map, and the null result is how a
  // caller learns that.
  EXPECT_EQ(FixedWeightKeyOf("toy", false), nullptr);
  RemoteData a, b;
  ASSERT_TRUE(ReadRemoteData(R"({"status": {)" + fixed + "}}", a));
  ASSERT_TRUE(ReadRemoteData(R"({"status": {"rectangle_weights": {)" + map + "}}}", b));
  // The table runs through the four normal weights first and then the four trap weights: admob1
  // gets 1 and 5, adg gets 4 and 8.
  EXPECT_EQ(Weights(a.Status), "adg 4/8, admob1 1/5, admob2 2/6, admob3 3/7");
  EXPECT_EQ(Weights(b.Status), Weights(a.Status));
  for (const auto& [name, w] : a.Status.RectangleWeights) {
    // Equal weights still remember which form they came from, so the two records differ in this
    // field although their printed weights match.
    EXPECT_EQ(w.NormalGiven, WeightGiven::ByFixedKey) << name;
    EXPECT_EQ(b.Status.RectangleWeights.at(name).NormalGiven, WeightGiven::InMap) << name;
  }
}

// One weight given in both forms, or one network twice in the map, is told as given twice.
TEST(ContentReader, ReportsAWeightGivenInBothForms) {
  // What is told is the place of the later member, which is also the one that wins: the map's path
  // when the map follows the fixed key, the fixed key when it comes second. A network repeated
  // inside the map is told once, at its entry, and not again for the trap weight. In the last case
  // the two forms give different weights of admob1, so nothing is given twice.
  struct {
    std::string status;
    std::vector<std::string> told;
  } cases[] = {
      {R"("admob_ratio": 4, "rectangle_weights": {"admob1": {"normal": 5, "trap": 1}})",
       {"status.rectangle_weights.admob1.normal: the last"}},
      {R"("rectangle_weights": {"adg": {"trap": 5}}, "trap_adg_ratio": 4)",
       {"status.trap_adg_ratio: the last"}},
      {R"("rectangle_weights": {"adg": {"trap": 5}, "adg": {"trap": 6}})",
       {"status.rectangle_weights.adg: the last"}},
      {R"("admob_ratio": 4, "rectangle_weights": {"admob1": {"trap": 5}})", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> told;
    ContentReadOptions opt;
    opt.onDuplicateMember = [&](const std::string& path, const char* kept) {
      told.push_back(path + ": " + kept);
    };
    RemoteData data;
    ContentError err;
    ASSERT_TRUE(ReadRemoteData(R"({"status": {)" + c.status + "}}", data, &err, opt))
        << err.ToString();
    EXPECT_EQ(told, c.told) << c.status;
  }
}

TEST(ContentReader, AbsurdNestingIsRefusedWithoutExhaustingTheStack) {
  // Far deeper than any recursive reader's stack would survive.
  std::string deep = Doc("\"x\": " + std::string(2'000'000, '[') + std::string(2'000'000, ']'));
  RemoteData data;
  ContentError err;
  // The brackets are balanced, so the depth limit is the only reason to refuse this text.
  EXPECT_FALSE(ReadRemoteData(deep, data, &err));
  EXPECT_NE(err.message.find("nested deeper"), std::string::npos) << err.ToString();
  // Broken as well as deep: the position finder must not recurse either.
  std::string broken = "{\"x\": " + std::string(2'000'000, '{');
  // Only the refusal is checked, as the text is both too deep and unclosed. A recursive search for
  // the fault's position would crash the test program here instead of returning.
  EXPECT_FALSE(ReadRemoteData(broken, data, &err));
}

TEST(ContentReader, RefusesTextOverTheSizeLimit) {
  ContentReadOptions opt;
  // The padding alone is 200 bytes, so the document is over the limit though it is valid JSON. The
  // limit appears in the message as a number.
  opt.maxBytes = 100;
  RemoteData data;
  ContentError err;
  EXPECT_FALSE(ReadRemoteData(Doc(R"("pad": ")" + std::string(200, 'x') + "\""), data, &err, opt));
  EXPECT_NE(err.message.find("larger than 100"), std::string::npos);
}

TEST(ContentReader, LargeFileReadOnSeveralThreadsReportsTheFirstFaultyChapter) {
  // Over a megabyte, chapters are built in parallel: the records come out in story order and the
  // fault reported is the first one in story order, as a sequential read would report.
  std::string chapters;
  // A little over 1000 bytes each. With 20 talks in each of 60 chapters this gives about 1.2
  // million bytes, enough for the assertion on the size below.
  const std::string talk = R"({"id": 1, "text": ")" + std::string(1000, 'x') + R"("})";
  for (int c = 0; c < 60; ++c) {
    if (c) chapters += ",";
    chapters += R"({"chapter_name": "c)" + std::to_string(c) + R"(", "section": [{"talk": [)";
    for (int t = 0; t < 20; ++t) chapters += (t ? "," : "") + talk;
    chapters += "]}]}";
  }
  std::string good = Doc(R"("data_android": [)" + chapters + "]");
  ASSERT_GT(good.size(), 1u << 20);
  RemoteData data;
  ContentError err;
  ASSERT_TRUE(ReadRemoteData(good, data, &err)) << err.ToString();
  ASSERT_EQ(data.Chapters().size(), 60u);
  // Checks every name against its index, since helpers that finish out of turn must not change the
  // order of the story.
  for (int c = 0; c < 60; ++c) EXPECT_EQ(data.Chapters()[c].ChapterName, "c" + std::to_string(c));

  std::string bad = good;
  // The closing quote is part of the text searched for, so a shorter number can't match the start
  // of a longer one. Each name is replaced by the number 5, which is refused where a string
  // belongs.
  for (int c : {41, 17}) {  // two faults; chapter 17 comes first in the story
    std::string name = R"("chapter_name": "c)" + std::to_string(c) + R"(")";
    bad.replace(bad.find(name), name.size(), R"("chapter_name": 5)");
  }
  EXPECT_FALSE(ReadRemoteData(bad, data, &err));
  // Chapter 41 may well be found faulty first by another helper, yet the error must name chapter
  // 17.
  EXPECT_EQ(err.path, "data_android[17].chapter_name");
  EXPECT_GT(err.line, 0);
}

// count chapters named prefix0, prefix1, ... each with one talk whose id is its number; odd is
// added to the name of chapter 5.
std::string Chapters(const std::string& prefix, int count, const std::string& odd = "") {
  std::string s;
  for (int c = 0; c < count; ++c) {
    if (c) s += ",";
    // The same number c is in the name and in the talk's id, so a chapter that is out of place
    // shows in two fields. The odd text needs a count of at least 6 to appear at all.
    s += R"({"chapter_name": ")" + prefix + std::to_string(c) + (c == 5 ? odd : "") +
         R"(", "section": [{"talk": [{"id": )" + std::to_string(c) + R"(}]}]})";
  }
  return s;
}

// The same text read whole and read in pieces: both must succeed or fail alike, with the same
// fault, and give the same records. Gives the fault of the whole read.
ContentError ExpectReadAlike(const std::string& json, bool inPieces) {
  ContentReadOptions sequential, threaded;
  sequential.parallelBytes = SIZE_MAX;
  threaded.parallelBytes = 0;
  // Two separate readers, because ReadInPieces() and the repairs describe the last read of each
  // one.
  ContentReader one(sequential), other(threaded);
  RemoteData a, b;
  ContentError ea, eb;
  const bool okA = one.Read(std::string_view(json), a, &ea);
  // EXPECT is used throughout because the function returns a value, and the ASSERT macros can only
  // be used in functions returning void. After a mismatch the remaining checks still run and the
  // fault is still returned.
  EXPECT_EQ(other.Read(std::string_view(json), b, &eb), okA) << ea.ToString();
  EXPECT_EQ(eb.ToString(), ea.ToString());
  EXPECT_EQ(other.RepairCount(), one.RepairCount());
  EXPECT_FALSE(one.ReadInPieces());
  // A zero threshold does not ensure that the pieces were used: callers pass false for the
  // documents that fail. Without this check a reader that quietly did everything in one piece
  // would pass every comparison.
  EXPECT_EQ(other.ReadInPieces(), inPieces);
  // The records are compared only after success, as a failed read gives none.
  if (okA) {
    EXPECT_TRUE(b == a);
  }
  return ea;
}

TEST(ContentReader, BothChapterListsAndAMendedTextAreSharedOutAlike) {
  // Both lists of chapters are read in pieces, and so is a text once mended for bad UTF-8: the
  // records and the faults are those of a sequential read.
  struct Case {
    const char* name;
    std::string json;
    // Says both whether the document loads and whether it must have been read in pieces, for here
    // the two go together.
    bool read;
  } cases[] = {
      {"two lists",
       Doc(R"("data": [)" + Chapters("d", 9) + R"(], "data_android": [)" + Chapters("a", 12) + "]"),
       true},
      {"mended", Doc(R"("data_android": [)" + Chapters("a", 12, "ÿ") + "]"), true},
      {"fault in the second list",
       Doc(R"("data": [)" + Chapters("d", 9) + R"(], "data_android": [)" + Chapters("a", 12) +
           R"(, {"section": [{"talk": [{"id": "7"}]}]}])"),
       false},
      {"two chapters", Doc(R"("data": [)" + Chapters("d", 2) + "]"), true},
      {"a number among the chapters", Doc(R"("data": [)" + Chapters("d", 6) + ", 3]"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The flag serves as the expected ReadInPieces(), and the returned fault is the one from the
    // sequential read, already compared with the other.
    const ContentError e = ExpectReadAlike(c.json, c.read);
    if (!c.read) {
      EXPECT_FALSE(e.path.empty());  // the faulty member is named
    }
  }
}

TEST(ContentReader, SectionsReadInPiecesGiveWhatTheWholeTextGives) {
  // A large story's sections are found by a quick walk and parsed apart from the text around
  // them. Whatever that text holds, the outcome is the one-piece read's.
  auto list = [](const std::string& key, const std::string& chapters) {
    return "\"" + key + "\": [" + chapters + "]";
  };
  const std::string d3 = Chapters("d", 3), a2 = Chapters("a", 2);
  // A member nested this many lists down in chapter 1, or in its section. Root, chapter list
  // and chapter are the first three levels of the 64 allowed, section list and section the next
  // two.
  auto deep = [&](int levels, const std::string& in) {
    // Works on a copy of the three chapters. The position found is that of the opening brace, and
    // the + 1 places the new member just inside it, before the first key. The text must occur in
    // the copy, or the insertion would go to its very start.
    std::string s = d3;
    s.insert(s.find(in) + 1,
             R"("deep": )" + std::string(levels, '[') + std::string(levels, ']') + ", ");
    // In a chapter 3 + 61 levels make 64, which is allowed, and 62 lists make 65, which is not. In
    // a section 5 + 59 is the limit and 60 is one too many. A piece parsed on its own starts at a
    // lesser depth, so the levels above it have to be counted in.
    return Doc(list("data", s));
  };
  // Both must match what Chapters() writes, letter for letter. The section is found by its talk
  // id, which is 1 in chapter 1 only.
  const std::string chapter1 = R"({"chapter_name": "d1")", section1 = R"({"talk": [{"id": 1})";
  // Chapter 1 with its sections under these members.
  auto sections = [&](const std::string& members) {
    std::string s = d3;
    const std::string own = R"("section": [{"talk": [{"id": 1}]}])";
    // Replaces the section member of the middle chapter, so its neighbours on both sides must
    // still come out unchanged. If the text were not found, replace() would throw and fail the
    // test.
    s.replace(s.find(own), own.size(), members);
    return Doc(list("data", s));
  };
  const std::string two = R"([{"talk": [{"id": 1}]}, {"section_name": "s", "talk": []}])";
  // The walk must agree with the full parser on details such as a closing bracket inside a string,
  // as in "]}", an escaped letter in the key data, keys in capitals, and lists given twice. The
  // refused texts put faults inside a chapter, between chapters and in the text around them, since
  // each of these places may be parsed separately.
  struct Case {
    const char* name;
    std::string json;
    bool inPieces;  // and read
  } cases[] = {
      {"both lists", Doc(list("data", d3) + ", " + list("data_android", a2)), true},
      {"in capitals, then exactly", Doc(list("DATA", a2) + ", " + list("data", d3)), true},
      {"exactly, then in capitals", Doc(list("data", d3) + ", " + list("Data", a2)), true},
      {"given twice", Doc(list("data", a2) + ", " + list("data", d3)), true},
      {"an escaped key", Doc(list(R"(d\u0061ta)", d3)), true},
      {"a null list beside chapters", Doc(R"("data": null, )" + list("data_android", a2)), true},
      {"no chapters", Doc(list("data", "")), true},
      {"other members around the chapters",
       R"({"extra": {"x": [1, {"y": "]}"}]}, )" + list("data", d3) + R"(, "trap": []})", true},
      {"nested to the limit in a chapter", deep(61, chapter1), true},
      {"nested one level too deep in a chapter", deep(62, chapter1), false},
      {"nested to the limit in a section", deep(59, section1), true},
      {"nested one level too deep in a section", deep(60, section1), false},
      {"two sections", sections(R"("section": )" + two), true},
      {"sections in capitals, then exactly",
       sections(R"("SECTION": [{"talk": []}], "section": )" + two), true},
      {"sections given twice", sections(R"("section": )" + two + R"(, "section": [])"), true},
      {"a null section list", sections(R"("section": null)"), true},
      {"a section list that is a number", sections(R"("section": 3)"), false},
      {"a number among the sections", sections(R"("section": [{"talk": []}, 3])"), false},
      {"a chapter that is a string", Doc(list("data", d3 + R"(, "d3")")), false},
      {"no comma between chapters", Doc(list("data", Chapters("d", 1) + Chapters("e", 1))), false},
      {"a comma after the last chapter", Doc(list("data", d3 + ",")), false},
      {"no colon after the key", Doc(R"("data" [)" + d3 + "]"), false},
      {"text after the story", Doc(list("data", d3)) + " x", false},
      {"a second object after the story", Doc(list("data", d3)) + " {}", false},
      {"a broken escape in a key", Doc(R"("d\q": 1, )" + list("data", d3)), false},
      {"a broken list beside the chapters", Doc(R"("extra": [1 2], )" + list("data", d3)), false},
      {"a chapter list that is an object", Doc(R"("data": {"a": 1}, )" + list("data_android", a2)),
       false},
      {"a fault inside a chapter", Doc(list("data", d3 + R"(, {"section": 7})")), false},
      {"a string among the chapters", Doc(list("data", d3 + R"(, "x")")), false},
      {"an unclosed chapter", R"({"data": [{"chapter_name": "d0", )", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The returned fault is not used, because the agreement of the two reads is all that is asked.
    ExpectReadAlike(c.json, c.inPieces);
  }
}

TEST(ContentReader, TheSampleStoryReadInPiecesIsTheStoryReadWhole) {
  // The environment variable takes precedence over the directory compiled in, so the tests can run
  // where the source tree has been moved.
  const char* src = std::getenv("NZ_SOURCE_DIR");
  std::ifstream in(std::string(src ? src : NZ_SOURCE_DIR) + "/content/nazotoki.json",
                   std::ios::binary);
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  // The sample must really be split, not merely give equal records, so the flag is true.
  ExpectReadAlike(text.str(), true);
}

TEST(ContentReader, ReusedReaderAndPaddedStringGiveTheSameRecords) {
  ContentReader reader;
  std::string text = TalkDoc(R"({"id": 1, "text": "a"}, {"id": 2, "text": "b"})");
  RemoteData a, b, c;
  ASSERT_TRUE(reader.Read(std::string_view(text), a));
  std::string padded = text;
  // Equal text with spare room at its end, to compare with the read through a view, which carries
  // no capacity.
  padded.reserve(padded.size() + 64);
  ASSERT_TRUE(reader.Read(padded, b));
  // The document is a temporary that is gone after this statement, and the reader has been used
  // for three reads by then. The checks that follow thus also show that the earlier records do not
  // depend on the reader's later use.
  ASSERT_TRUE(reader.Read(std::string_view(Doc("")), c));
  EXPECT_EQ(b.Chapters()[0].Sections[0].Talks[1].Text, "b");
  EXPECT_EQ(a.Chapters()[0].Sections[0].Talks.size(), 2u);
  EXPECT_TRUE(c.Chapters().empty());
}

TEST(ContentReader, ReportsUnknownMembersWhenAsked) {
  ContentReadOptions opt;
  std::vector<std::string> unknown;
  opt.onUnknownMember = [&](const std::string& p) { unknown.push_back(p); };
  RemoteData data;
  // A null error pointer is allowed, and an unknown member is only told, not refused. The misspelt
  // key is in the second talk, so the path has index 1.
  ASSERT_TRUE(ReadRemoteData(TalkDoc(R"({"id": 1}, {"speeker": "x"})"), data, nullptr, opt));
  ASSERT_EQ(unknown.size(), 1u);
  EXPECT_EQ(unknown[0], "data[0].section[0].talk[1].speeker");
}

TEST(ContentReader, ReadsTheBundledSampleStory) {
  const char* src = std::getenv("NZ_SOURCE_DIR");
  std::string path = std::string(src ? src : NZ_SOURCE_DIR) + "/content/nazotoki.json";
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr) << "no sample story at " << path;
  std::string text;
  char buf[65536];
  // The count of bytes read is appended each time, so a short last block adds no leftover bytes
  // from the buffer.
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  RemoteData data;
  ContentError err;
  ASSERT_TRUE(ReadRemoteData(text, data, &err)) << err.ToString();
  // Only the presence of a status block and of chapters is asked for, so the sample story can be
  // edited without touching this test.
  EXPECT_TRUE(data.HasStatus);
  EXPECT_FALSE(data.Chapters().empty());
}

TEST(ContentReader, LineColumn) {
  int line = 0, col = 0;
  LineColumn("ab\ncd\nef", 4, line, col);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(col, 2);
  LineColumn("", 10, line, col);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(col, 1);
}

}  // namespace
}  // namespace nz
