// The notebook's records against a story and the store: adding and taking out lines, the
// writers' marks, story order, and what becomes of a clue when the story is updated under it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/content.h"
#include "engine/prefs.h"
#include "state/pref_keys.h"
#include "story/clue_notebook.h"

namespace nz {
namespace {

Talk L(int32_t id, std::string speaker, std::string text, int32_t clue = 0) {
  Talk t;
  t.TalkId = id;
  t.Speaker = std::move(speaker);
  t.Text = std::move(text);
  t.Clue = clue;
  return t;
}
Section S(std::vector<Talk> talks) {
  Section s;
  s.Talks = std::move(talks);
  return s;
}
Chapter C(std::vector<Section> sections) {
  Chapter c;
  c.Sections = std::move(sections);
  return c;
}

// Chapter 0: two sections; chapter 1: one. Lines 2 and 11 carry the writers' mark.
std::vector<Chapter> Story() {
  return {C({S({L(1, "", "雨の夜。"), L(2, "ハヤト", "赤い傘だけ乾いている。", 1),
                L(3, "ミオ", "ほんとだ。"), L(4, "ハヤト", "時計が止まっている。")}),
             S({L(10, "", "第二節。"), L(11, "ミオ", "足跡が小さい。", 1)})}),
          C({S({L(1, "", "二章。"), L(2, "ハヤト", "傘が濡れている。", 1)})})};
}

TEST(ClueNotebook, AddRemoveAndTheWritersMarks) {
  const auto story = Story();
  Prefs prefs("");
  ClueNotebook book;
  // An unmarked line read: nothing. A marked one: in.
  EXPECT_FALSE(book.Read(story, {0, 0, 0}));
  EXPECT_TRUE(book.Read(story, {0, 0, 1}));
  EXPECT_FALSE(book.Read(story, {0, 0, 1})) << "read twice, written once";
  EXPECT_TRUE(book.Has(story, {0, 0, 1}));
  // The player's own line, then out again.
  EXPECT_TRUE(book.Add(story, {0, 0, 2}));
  EXPECT_TRUE(book.Has(story, {0, 0, 2}));
  EXPECT_TRUE(book.Remove(story, {0, 0, 2}));
  EXPECT_FALSE(book.Has(story, {0, 0, 2}));
  // A marked line the player took out stays out when it is read again (a replayed section).
  EXPECT_TRUE(book.Remove(story, {0, 0, 1}));
  EXPECT_FALSE(book.Read(story, {0, 0, 1}));
  EXPECT_FALSE(book.Has(story, {0, 0, 1}));
  // ... until the player puts it back.
  EXPECT_TRUE(book.Add(story, {0, 0, 1}));
  EXPECT_TRUE(book.Has(story, {0, 0, 1}));
  // Places that are no line are refused, and hold nothing.
  for (CluePlace p : {CluePlace{-1, 0, 0}, CluePlace{0, -1, 0}, CluePlace{0, 0, -1},
                      CluePlace{2, 0, 0}, CluePlace{0, 2, 0}, CluePlace{0, 0, 4}}) {
    EXPECT_FALSE(book.Add(story, p));
    EXPECT_FALSE(book.Remove(story, p));
    EXPECT_FALSE(book.Read(story, p));
    EXPECT_FALSE(book.Has(story, p));
  }
}

TEST(ClueNotebook, ChapterCluesInStoryOrderWhateverTheOrderTheyCameIn) {
  const auto story = Story();
  ClueNotebook book;
  book.Add(story, {0, 1, 1});
  book.Add(story, {1, 0, 1});
  book.Add(story, {0, 0, 3});
  book.Add(story, {0, 0, 0});
  book.Add(story, {0, 0, 2});
  book.Remove(story, {0, 0, 2});
  EXPECT_EQ(book.ChapterClues(story, 0), (std::vector<CluePlace>{{0, 0, 0}, {0, 0, 3}, {0, 1, 1}}));
  EXPECT_EQ(book.ChapterClues(story, 1), (std::vector<CluePlace>{{1, 0, 1}}));
  EXPECT_TRUE(book.ChapterClues(story, 2).empty());
  EXPECT_TRUE(book.ChapterClues(story, -1).empty());
}

TEST(ClueNotebook, KeptInTheStoreAcrossLoads) {
  const auto story = Story();
  Prefs prefs("");
  {
    ClueNotebook book;
    book.Read(story, {0, 0, 1});
    book.Add(story, {0, 1, 0});
    book.Add(story, {1, 0, 0});
    book.Remove(story, {1, 0, 0});
    book.Save(&prefs, story);
  }
  ClueNotebook again;
  again.Load(&prefs);
  EXPECT_EQ(again.ChapterClues(story, 0), (std::vector<CluePlace>{{0, 0, 1}, {0, 1, 0}}));
  EXPECT_TRUE(again.ChapterClues(story, 1).empty());
  // The line taken out is remembered as out: reading it does not bring it back.
  ASSERT_EQ(again.Records().size(), 3u);
  EXPECT_FALSE(again.Records()[2].on);
}

// A story update after the clues were written: which of them survive, and where they are now.
struct UpdateRow {
  const char* name;
  std::vector<Chapter> updated;
  std::vector<CluePlace> chapter0;  // the clues of chapter 0 afterwards
};
void PrintTo(const UpdateRow& r, std::ostream* os) { *os << r.name; }

std::vector<UpdateRow> Updates() {
  std::vector<UpdateRow> rows;
  auto story = Story();
  rows.push_back({"Unchanged", story, {{0, 0, 1}, {0, 0, 3}, {0, 1, 1}}});
  {
    auto s = Story();  // a line put in before them: they move down one
    s[0].Sections[0].Talks.insert(s[0].Sections[0].Talks.begin(), L(90, "", "新しい一行。"));
    rows.push_back({"LineInsertedBefore", s, {{0, 0, 2}, {0, 0, 4}, {0, 1, 1}}});
  }
  {
    auto s = Story();  // the talk with id 4 dropped
    s[0].Sections[0].Talks.erase(s[0].Sections[0].Talks.begin() + 3);
    rows.push_back({"TalkDropped", s, {{0, 0, 1}, {0, 1, 1}}});
  }
  {
    auto s = Story();  // the same id, the line rewritten: another line, the clue goes
    s[0].Sections[0].Talks[1].Text = "赤い傘が濡れている。";
    rows.push_back({"LineRewritten", s, {{0, 0, 3}, {0, 1, 1}}});
  }
  {
    auto s = Story();  // the same words given to another speaker
    s[0].Sections[0].Talks[3].Speaker = "ミオ";
    rows.push_back({"SpeakerChanged", s, {{0, 0, 1}, {0, 1, 1}}});
  }
  {
    auto s = Story();  // the talk with id 4 moved to the second section
    Talk moved = s[0].Sections[0].Talks[3];
    s[0].Sections[0].Talks.erase(s[0].Sections[0].Talks.begin() + 3);
    s[0].Sections[1].Talks.push_back(moved);
    rows.push_back({"MovedToAnotherSection", s, {{0, 0, 1}, {0, 1, 1}, {0, 1, 2}}});
  }
  {
    auto s = Story();  // the second section dropped whole
    s[0].Sections.pop_back();
    rows.push_back({"SectionDropped", s, {{0, 0, 1}, {0, 0, 3}}});
  }
  {
    std::vector<Chapter> s = {C({S({L(1, "", "別の物語。")})})};
    rows.push_back({"AnotherStory", s, {}});
  }
  return rows;
}

class StoryUpdate : public ::testing::TestWithParam<UpdateRow> {};

// The store after a player read chapter 0's two marked lines, added one of their own, and, with
// withChapter1, read chapter 1's marked line.
void WriteClues(Prefs* prefs, bool withChapter1) {
  const auto story = Story();
  ClueNotebook book;
  book.Read(story, {0, 0, 1});
  book.Add(story, {0, 0, 3});
  book.Read(story, {0, 1, 1});
  if (withChapter1) book.Read(story, {1, 0, 1});
  book.Save(prefs, story);
}

TEST_P(StoryUpdate, DropsTheCluesOfLinesThatAreGone) {
  Prefs prefs("");
  WriteClues(&prefs, false);

  const UpdateRow& row = GetParam();
  ClueNotebook after;
  after.Load(&prefs);
  EXPECT_EQ(after.ChapterClues(row.updated, 0), row.chapter0);
  // Written back against the new story, the gone ones leave the store too.
  after.Save(&prefs, row.updated);
  ClueNotebook again;
  again.Load(&prefs);
  EXPECT_EQ(again.Records().size(), row.chapter0.size());
  EXPECT_EQ(again.ChapterClues(row.updated, 0), row.chapter0);
}

INSTANTIATE_TEST_SUITE_P(Clue, StoryUpdate, ::testing::ValuesIn(Updates()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ClueNotebook, ChaptersMovedKeepTheirClues) {
  const auto story = Story();
  Prefs prefs("");
  WriteClues(&prefs, true);
  struct Case {
    const char* name;
    std::vector<Chapter> updated;
    int firstAt, secondAt;  // where the chapters that were first and second stand now (-1: gone)
  };
  const Chapter prologue = C({S({L(1, "", "序章。"), L(2, "ハヤト", "峠を越える。")})});
  const std::vector<CluePlace> wasFirst = {{0, 0, 1}, {0, 0, 3}, {0, 1, 1}};
  const Case cases[] = {
      {"Swapped", {story[1], story[0]}, 1, 0},
      {"ChapterPutInBefore", {prologue, story[0], story[1]}, 1, 2},
      {"FirstDropped", {story[1]}, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClueNotebook after;
    after.Load(&prefs);
    auto at = [](std::vector<CluePlace> places, int chapter) {
      for (CluePlace& p : places) p.chapter = chapter;
      return places;
    };
    if (c.firstAt >= 0) {
      EXPECT_EQ(after.ChapterClues(c.updated, c.firstAt), at(wasFirst, c.firstAt));
    }
    EXPECT_EQ(after.ChapterClues(c.updated, c.secondAt),
              (std::vector<CluePlace>{{c.secondAt, 0, 1}}));
    for (int ch = 0; ch < static_cast<int>(c.updated.size()); ++ch) {
      if (ch != c.firstAt && ch != c.secondAt) {
        EXPECT_TRUE(after.ChapterClues(c.updated, ch).empty());
      }
    }
    // Written back, the records name the chapters where the lines are now.
    Prefs moved("");
    after.Save(&moved, c.updated);
    ClueNotebook again;
    again.Load(&moved);
    EXPECT_EQ(again.Records().size(), c.firstAt >= 0 ? 4u : 1u);
    for (const auto& r : again.Records())
      EXPECT_TRUE(r.chapter == c.firstAt || r.chapter == c.secondAt) << r.chapter;
  }
}

TEST(ClueNotebook, BeforeTheStoryArrivesNothingIsDropped) {
  const auto story = Story();
  Prefs prefs("");
  ClueNotebook book;
  book.Add(story, {0, 0, 2});
  book.Save(&prefs, story);
  ClueNotebook early;
  early.Load(&prefs);
  early.Save(&prefs, {});  // no chapters yet
  ClueNotebook later;
  later.Load(&prefs);
  EXPECT_EQ(later.ChapterClues(story, 0), (std::vector<CluePlace>{{0, 0, 2}}));
}

// What a damaged or hand-edited store holds: the readable records are kept, the rest skipped.
struct StoreRow {
  const char* name;
  std::string text;
  size_t records;
};
void PrintTo(const StoreRow& r, std::ostream* os) { *os << r.name; }
class DamagedStore : public ::testing::TestWithParam<StoreRow> {};

TEST_P(DamagedStore, ReadsWhatItCanAndNeverFails) {
  Prefs prefs("");
  prefs.SetString(pref_key::CLUE_NOTEBOOK, GetParam().text);
  ClueNotebook book;
  book.Load(&prefs);
  EXPECT_EQ(book.Records().size(), GetParam().records);
  // Still a working notebook.
  const auto story = Story();
  EXPECT_TRUE(book.Add(story, {0, 0, 0}));
  book.Save(&prefs, story);
  ClueNotebook again;
  again.Load(&prefs);
  EXPECT_TRUE(again.Has(story, {0, 0, 0}));
}

const std::string kGood = R"({"c":0,"s":0,"id":2,"fp":")" +
                          ClueNotebook::Fingerprint(L(2, "ハヤト", "赤い傘だけ乾いている。")) +
                          R"(","on":1})";
const StoreRow kStores[] = {
    {"Empty", "", 0},
    {"NotJson", "{{{", 0},
    {"NotAList", R"({"c":0})", 0},
    {"WrongTypes", R"([1, "x", null, {"c":"0","s":0,"id":2,"fp":"a"}, {"c":0,"s":0,"id":2}])", 0},
    {"OutOfRange", R"([{"c":99999999999,"s":0,"id":2,"fp":"a"}, {"c":0,"s":0,"id":2.5,"fp":"a"}])",
     0},
    {"OneGoodAmongBad", "[7, " + kGood + R"(, {"c":0}])", 1},
    {"OnMissingMeansOn", R"([{"c":0,"s":0,"id":2,"fp":"x"}])", 1},
    {"DeeplyNested", std::string(100000, '[') + std::string(100000, ']'), 0},
    {"LargerThanAnyNotebook", "[" + std::string(2 << 20, ' ') + "]", 0},
};
INSTANTIATE_TEST_SUITE_P(Clue, DamagedStore, ::testing::ValuesIn(kStores),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ClueNotebook, AHugeStoreIsCutShort) {
  std::string text = "[";
  for (int i = 0; i < 10000; ++i) text += (i ? "," : "") + kGood;
  text += "]";
  Prefs prefs("");
  prefs.SetString(pref_key::CLUE_NOTEBOOK, text);
  ClueNotebook book;
  book.Load(&prefs);
  EXPECT_EQ(book.Records().size(), 4096u);
}

}  // namespace
}  // namespace nz
