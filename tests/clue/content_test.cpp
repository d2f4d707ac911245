// The "clue" mark of a talk: how the reader takes it and what the writers' checker says of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/content_check.h"
#include "content/content_reader.h"

namespace nz {
namespace {

// Chapter 0, section 0 holds the given talks (a JSON list).
std::string Story(const std::string& talks) {
  // The talks land in data_android, so a reader error names a path such as
  // data_android[0].section[0].talk[0]. The closing string ends, in order, the section, its list,
  // the chapter, its list and the whole object.
  return R"({"status": {}, "status_android": {}, "data_android": [{"section": [{"talk": )" + talks +
         "}]}]}";
}

struct ReadRow {
  const char* name;
  std::string talks;
  // When false, clues is not looked at and the test checks where the error points instead.
  bool reads;
  std::vector<int32_t> clues;  // Clue of each talk when it reads
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name for its parameter
// rather than the bytes of the struct.
void PrintTo(const ReadRow& r, std::ostream* os) { *os << r.name; }

class ClueReading : public ::testing::TestWithParam<ReadRow> {};

TEST_P(ClueReading, KeepsTheMarkOnTheTalk) {
  const ReadRow& row = GetParam();
  RemoteData data;
  ContentError err;
  std::vector<std::string> unknown;
  ContentReadOptions opt;
  // Collects members the reader does not recognise, so a mark that was skipped as unknown fails
  // the test even where its value would be 0 anyway.
  opt.onUnknownMember = [&](const std::string& p) { unknown.push_back(p); };
  const bool ok = ReadRemoteData(Story(row.talks), data, &err, opt);
  ASSERT_EQ(ok, row.reads) << err.ToString();
  if (!ok) {
    // The path is fixed to the first talk, so a row that expects a refusal must put its bad value
    // there.
    EXPECT_EQ(err.path, "data_android[0].section[0].talk[0].clue") << err.ToString();
    return;
  }
  // The message after the macro is evaluated only on failure, when the list has an element, so
  // front() is never called on an empty list.
  EXPECT_TRUE(unknown.empty()) << unknown.front();
  const auto& talks = data.Chapters().at(0).Sections.at(0).Talks;
  // Must stop the test on a mismatch, since the loop below indexes row.clues by the talk's
  // position.
  ASSERT_EQ(talks.size(), row.clues.size());
  for (size_t i = 0; i < talks.size(); ++i) EXPECT_EQ(talks[i].Clue, row.clues[i]) << i;
}

const ReadRow kReadRows[] = {
    {"AbsentIsNoClue", R"([{"id": 1, "text": "a"}])", true, {0}},
    {"OneMarksIt", R"([{"id": 1, "text": "a", "clue": 1}, {"id": 2, "text": "b"}])", true, {1, 0}},
    {"ZeroIsNoClue", R"([{"id": 1, "text": "a", "clue": 0}])", true, {0}},
    {"KeyInAnyCase", R"([{"id": 1, "text": "a", "CLUE": 1}])", true, {1}},
    {"OtherNumbersAreKeptForTheChecker", R"([{"id": 1, "text": "a", "clue": 7}])", true, {7}},
    // An integer field never takes null: the file is refused, as for any other number.
    {"NullRefusesTheFile", R"([{"id": 1, "text": "a", "clue": null}])", false, {}},
};
// The name becomes part of the test's name, so it must be unique within the table and use only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Clue, ClueReading, ::testing::ValuesIn(kReadRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ClueReading, AFileWithoutMarksReadsTheSameAsBefore) {
  const std::string talks = R"([{"id": 4, "speaker": "x", "text": "a", "jump": 0}])";
  RemoteData plain, marked;
  ASSERT_TRUE(ReadRemoteData(Story(talks), plain));
  // Same talk with an explicit 0, so an absent mark and a zero one are compared.
  ASSERT_TRUE(ReadRemoteData(
      Story(R"([{"id": 4, "speaker": "x", "text": "a", "jump": 0, "clue": 0}])"), marked));
  const Talk& a = plain.Chapters()[0].Sections[0].Talks[0];
  const Talk& b = marked.Chapters()[0].Sections[0].Talks[0];
  EXPECT_EQ(a.TalkId, b.TalkId);
  EXPECT_EQ(a.Speaker, b.Speaker);
  EXPECT_EQ(a.Text, b.Text);
  EXPECT_EQ(a.Clue, 0);
}

struct CheckRow {
  const char* name;
  std::string talks;
  std::vector<std::string> expected;
};
void PrintTo(const CheckRow& r, std::ostream* os) { *os << r.name; }

class ClueChecking : public ::testing::TestWithParam<CheckRow> {};

TEST_P(ClueChecking, ReportsExactlyTheseProblems) {
  RemoteData data;
  ContentError err;
  ASSERT_TRUE(ReadRemoteData(Story(GetParam().talks), data, &err)) << err.ToString();
  std::vector<std::string> got;
  for (const auto& p : CheckContent(data, {})) got.push_back(p.ToString());
  // Compares the whole list, wording and order included, so an extra problem fails a row just as a
  // missing one does.
  EXPECT_EQ(got, GetParam().expected);
}

// Each row's talks must be free of other problems, which is why the puzzle row fills in its
// picture, question and answer area. Messages give the zero-based position and then the id: the
// second talk, with id 2, is "talk 1 (id 2)".
const CheckRow kCheckRows[] = {
    {"ZeroAndOneAreFine",
     R"([{"id": 1, "text": "a", "clue": 1}, {"id": 2, "text": "b", "clue": 0},
         {"id": 3, "text": "c"}])",
     {}},
    {"TwoIsNeitherYesNorNo", R"([{"id": 1, "text": "a", "clue": 2}])",
     {"chapter 0, section 0, talk 0 (id 1): clue is 2: a line is a clue (1) or not (0)"}},
    {"NegativeIsReported", R"([{"id": 1, "text": "a"}, {"id": 2, "text": "b", "clue": -1}])",
     {"chapter 0, section 0, talk 1 (id 2): clue is -1: a line is a clue (1) or not (0)"}},
    {"APuzzleIsNeverGathered",
     R"([{"id": 1, "type": "etoki", "illust": "p", "question": "q", "answer_w": 200,
          "answer_h": 200, "answer_x": 300, "answer_y": 300, "clue": 1}])",
     {"chapter 0, section 0, talk 0 (id 1): clue on a puzzle: a puzzle never enters the backlog, "
      "so no notebook gets it"}},
    {"ALineWithNoText", R"([{"id": 1, "speaker": "x", "text": "", "move": "shake", "clue": 1}])",
     {"chapter 0, section 0, talk 0 (id 1): clue on a line with no text: the notebook would show "
      "an empty clue"}},
};
INSTANTIATE_TEST_SUITE_P(Clue, ClueChecking, ::testing::ValuesIn(kCheckRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nz
